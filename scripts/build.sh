#!/usr/bin/env bash
# Installs what is missing and builds into build/ (program directory: build/bin).
# With target names as arguments builds only those (run.sh: the program and make-database);
# without, builds everything, tests and benchmarks included.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$root/build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$root/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
cmake --build "$root/build" "${targets[@]}" --parallel "$(nproc)"
