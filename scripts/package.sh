#!/usr/bin/env bash
# Builds the Debian package of the program, the tools and the demo into dist/ (or
# $KV_PACKAGE_DIR) and checks it with lintian. Arguments go to the configure step, e.g.
# -DCMAKE_BUILD_TYPE=Release for a build folder of its own:
#
#   KV_BUILD_DIR=build-release bash scripts/package.sh -DCMAKE_BUILD_TYPE=Release
#   sudo apt install ./dist/kv-framework_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build_dir=${KV_BUILD_DIR:-build}
out=${KV_PACKAGE_DIR:-dist}
if [ ! -f "$build_dir/CMakeCache.txt" ] && [ $# -eq 0 ]; then
  set -- -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF
fi
bash scripts/build.sh "$@"
cpack --config "$build_dir/CPackConfig.cmake" -B "$out"
rm -rf "$out/_CPack_Packages"
for deb in "$out"/*.deb; do
  lintian --fail-on error "$deb"
  echo "package: $deb"
done
