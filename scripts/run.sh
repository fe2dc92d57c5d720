#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program. Without arguments it runs the
# demo application on the embedded SQLite database; arguments replace that command line
# ("ApplicationPath=...$RegisterName=...$DataSource=...").
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF
if [ $# -eq 0 ]; then
  set -- "ApplicationPath=$PWD/demo\$RegisterName=KVDemo"
fi
exec build/bin/KV_Application "$@"
