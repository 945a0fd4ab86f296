#!/usr/bin/env bash
# Installs what is missing, builds Kestrune and launches it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
exec build/src/app/kestrune "$@"
