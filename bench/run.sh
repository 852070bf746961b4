#!/usr/bin/env bash
# Builds the benchmarks in Release (build-release/) and runs them; extra arguments go to each.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
build="$root/build-release"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release
fi
targets=(bench_recordset bench_mainwindow bench_firstscreen bench_search bench_export bench_import bench_workbook_limits bench_statistics bench_print bench_changelog bench_pinyin bench_server)
cmake --build "$build" --target "${targets[@]}" --parallel "$(nproc)"
# bench_server measures on a PostgreSQL server: a throwaway cluster unless HALVENOR_TEST_PG names one.
if [ -z "${HALVENOR_TEST_PG:-}" ]; then
  eval "$(bash "$root/scripts/test-server.sh" start)"
  trap 'bash "$root/scripts/test-server.sh" stop "$HALVENOR_TEST_PG_DIR"' EXIT
fi
export HALVENOR_TEST_PG
for t in "${targets[@]}"; do
  echo "== $t"
  QT_QPA_PLATFORM=offscreen "$build/bin/$t" "$@"
done
