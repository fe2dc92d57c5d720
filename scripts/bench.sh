#!/usr/bin/env bash
# Builds the benchmarks in Release, runs every one and prints one table: each measure, its
# goal and its figure in processor and in wall-clock time (medians over repetitions).
#
#   scripts/bench.sh [benchmark options, e.g. --benchmark_repetitions=3]
#
# KV_BENCH_BUILD_DIR picks the build folder (build-release); KV_BENCH_NO_BUILD=1 runs what
# is built there. Each program's own output is kept in <build folder>/bench-logs. The
# PostgreSQL half needs the server binaries (KV_REQUIRE_POSTGRES=1 makes their absence
# a failure); without them its rows read "not measured".
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${KV_BENCH_BUILD_DIR:-build-release}
programs=(kv_bench_collection kv_bench_metadata kv_bench_dataservice kv_bench_listcontrol
          kv_bench_crypto kv_bench_startup kv_bench_objectedit)

if [ -z "${KV_BENCH_NO_BUILD:-}" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_BENCH=ON \
        -DKV_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build_dir" --target "${programs[@]}"
fi

logs="$build_dir/bench-logs"
mkdir -p "$logs"
rm -f "$logs"/*.json
failed=()
for program in "${programs[@]}"; do
  echo "running $program ..."
  if ! QT_QPA_PLATFORM=offscreen "$build_dir/bin/$program" \
         --benchmark_out="$logs/$program.json" --benchmark_out_format=json "$@" \
         >"$logs/$program.log" 2>&1; then
    failed+=("$program")
  fi
  # The program's own ratios and notes (a missing server, a failed component).
  grep -E ':.*[0-9.]+x|not measured|failed' "$logs/$program.log" | sed 's/^/  /' || true
done

echo
python3 bench/bench_table.py "$logs"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]} (see $logs)" >&2
  exit 1
fi
