#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds Tallyra and runs every test. GUI tests
# run on a virtual display; scanner tests use SANE's test backend alone.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh RelWithDebInfo build
export SANE_CONFIG_DIR="$PWD/tests/support/sane"
cd build
# Tests that drive windows with simulated keys or mouse (names containing
# ByKeyboard or ByMouse) need the display to themselves: they run one at a time
# after the rest.
SERIAL='ByKeyboard|ByMouse'
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure -j "$(nproc)" --timeout 300 -E "$SERIAL"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure --timeout 300 -R "$SERIAL" --no-tests=ignore
# The window benchmarks once each as a quick smoke run: they must work, their
# figures are not looked at here (bench/scan_to_file and bench/viewer without
# --quick give the real measures). Each fails rather than hangs.
timeout --kill-after=10 300 xvfb-run -a -s "-screen 0 1280x1024x24" bench/scan_to_file --quick
timeout --kill-after=10 300 xvfb-run -a -s "-screen 0 1280x1024x24" bench/viewer --quick
cd ..
# Once more under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets.
scripts/sanitize.sh build-san
