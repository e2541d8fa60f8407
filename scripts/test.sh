#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds Tallyra and runs every test. GUI tests
# run on a virtual display; scanner tests use SANE's test backend alone.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh RelWithDebInfo build
export SANE_CONFIG_DIR="$PWD/tests/support/sane"
cd build
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure -j "$(nproc)" --timeout 300
