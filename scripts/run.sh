#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program on the embedded database.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF
exec build/bin/KV_Application "$@"
