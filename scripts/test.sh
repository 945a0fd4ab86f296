#!/usr/bin/env bash
# Installs what is missing, builds Kestrune with its tests and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
cd build
ctest --output-on-failure --parallel "$(nproc)" "$@"
