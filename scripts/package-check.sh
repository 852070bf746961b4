#!/usr/bin/env bash
# Builds the package (scripts/package.sh) and checks it as an installed program would be used:
# its file list, desktop-file-validate, appstreamcli, lintian (no errors), both programs'
# --version, and the unpacked program started under Xvfb for a user who never ran it (HOME in a
# temporary folder): the login window shows, Data.mdb appears in the XDG data folder with mode
# 0600 (folder 0700), and the initial login reaches the main window.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deb="${HALVENOR_DEB:-$(bash "$root/scripts/package.sh" | tail -n 1)}"
id=org.halvenor.Halvenor

work="$(mktemp -d "${TMPDIR:-/tmp}/halvenor-package.XXXXXX")"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "package-check: $*" >&2
  # What the screen showed, for the failure's report.
  [ -n "${DISPLAY:-}" ] && import -window root "$root/build-package/package-check-failure.png" 2>/dev/null || true
  exit 1
}

echo "== dpkg-deb -c $(basename "$deb")"
dpkg-deb -c "$deb"
dpkg-deb -x "$deb" "$work/root"
usr="$work/root/usr"
for f in bin/halvenor bin/halvenor-make-database share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/icons/hicolor/scalable/apps/halvenor.svg share/icons/hicolor/48x48/apps/halvenor.png \
         share/icons/hicolor/128x128/apps/halvenor.png share/icons/hicolor/256x256/apps/halvenor.png \
         share/man/man1/halvenor.1.gz share/man/man1/halvenor-make-database.1.gz \
         share/halvenor/screenshots/main-window.png; do
  [ -e "$usr/$f" ] || fail "the package lacks /usr/$f"
done

desktop-file-validate "$usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml"
lintian_out="$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)"
[ -z "$lintian_out" ] || echo "$lintian_out"
if grep -q '^E:' <<<"$lintian_out"; then fail "lintian reports errors"; fi

version="$("$usr/bin/halvenor" --version)"
tool="$("$usr/bin/halvenor-make-database" --version)"
[ "${version#halvenor }" = "${tool#halvenor-make-database }" ] || fail "versions differ: '$version', '$tool'"
echo "$version / $tool"

# A user who never ran the program: empty HOME, the XDG folders at their defaults.
home="$work/home"
mkdir -p "$home" && mkdir -m 0700 "$work/run"
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
exec 3>&-
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
run() { env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u HALVENOR_DATA_DIR HOME="$home" XDG_RUNTIME_DIR="$work/run" "$@"; }
run openbox >/dev/null 2>&1 &
pids+=($!)
run "$usr/bin/halvenor" >"$work/halvenor.log" 2>&1 &
app=$!
pids+=("$app")

# The first visible window of the program at least $1 pixels wide, waited for up to 30 s.
window() {
  local w _ WIDTH
  for _ in $(seq 150); do
    for w in $(xdotool search --onlyvisible --class halvenor 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | grep '^WIDTH=')"
      [ "${WIDTH:-0}" -ge "$1" ] && { echo "$w"; return 0; }
    done
    kill -0 "$app" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
login="$(window 100)" || fail "no login window ($(cat "$work/halvenor.log"))"
data="$home/.local/share/Halvenor"
[ -f "$data/Data.mdb" ] || fail "no Data.mdb in $data"
[ "$(stat -c %a "$data/Data.mdb")" = 600 ] || fail "Data.mdb has mode $(stat -c %a "$data/Data.mdb")"
[ "$(stat -c %a "$data")" = 700 ] || fail "$data has mode $(stat -c %a "$data")"
echo "login window shown; $data/Data.mdb made with mode 0600"

sleep 1
xdotool windowactivate --sync "$login" 2>/dev/null || xdotool windowfocus --sync "$login"
xdotool type --delay 30 pelko
xdotool key Return
window 1000 >/dev/null || fail "the login did not reach the main window ($(cat "$work/halvenor.log"))"
echo "logged in as admin"
