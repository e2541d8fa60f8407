#!/usr/bin/env bash
# Configures and builds Tallyra. Usage: scripts/build.sh [BuildType] [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
TYPE="${1:-RelWithDebInfo}"
DIR="${2:-build}"
cmake -S . -B "$DIR" -DCMAKE_BUILD_TYPE="$TYPE" >/dev/null
cmake --build "$DIR" -j "$(nproc)"
