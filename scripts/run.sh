#!/usr/bin/env bash
# Installs what is missing, builds, puts a ready Data.mdb beside the program if there is none,
# and starts the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh" halvenor make-database
bin="$root/build/bin"
[ -f "$bin/Data.mdb" ] || "$bin/make-database" "$bin/Data.mdb"
exec "$bin/halvenor"
