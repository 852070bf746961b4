#!/usr/bin/env bash
# Builds the Debian package halvenor_<version>_amd64.deb in the source folder, from the same CMake
# project in a build folder of its own (build-package/, Release, data in the user's XDG folders).
# Installs what it needs first (the build's packages and the checking tools).
#   ./scripts/package.sh                 then: sudo apt install ./halvenor_*.deb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
build="$root/build-package"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
launcher=()
[ -n "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER")
# Debian's own compiler and linker flags, hardening included.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags=(-DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
       -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)")
cmake -S "$root" -B "$build" "${generator[@]}" "${launcher[@]}" "${flags[@]}" -DCMAKE_BUILD_TYPE=Release -DHALVENOR_USER_FOLDERS=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$build" --target halvenor make-database halvenor-docs --parallel "${HALVENOR_JOBS:-$(nproc)}"
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -C Release >/dev/null)
deb="$(ls "$build"/package/halvenor_*_amd64.deb)"
cp "$deb" "$root/"
echo "$root/$(basename "$deb")"
