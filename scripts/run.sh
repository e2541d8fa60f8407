#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds Tallyra (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh Release build-release
exec build-release/bin/tallyra "$@"
