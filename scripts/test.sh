#!/usr/bin/env bash
# Installs what is missing, builds, checks the Debian package, and runs the whole test suite with CTest.
# A throwaway PostgreSQL cluster (scripts/test-server.sh) runs for the length of the tests; they
# find it through HALVENOR_TEST_PG, a libpq conninfo of a superuser role on the cluster's socket.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh"
# The Debian package: built, unpacked, started for a new user, validated (scripts/package-check.sh).
bash "$root/scripts/package-check.sh"
server="$(bash "$root/scripts/test-server.sh" start)"
eval "$server"
# Stopped however the tests end; the script's status stays ctest's.
trap 'bash "$root/scripts/test-server.sh" stop "$HALVENOR_TEST_PG_DIR"' EXIT
cd "$root/build"
QT_QPA_PLATFORM=offscreen HALVENOR_TEST_PG="$HALVENOR_TEST_PG" ctest --output-on-failure --parallel "$(nproc)"
