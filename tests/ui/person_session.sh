#!/usr/bin/env bash
# A person's session with the demonstration, on a virtual display of its own:
#
#   bash tests/ui/person_session.sh BUILD OUT
#
# BUILD is the build folder whose programs are used, OUT the folder that
# receives the screenshots of every step (emptied first). The display
# carries a window manager and a session bus with the accessibility bus,
# which the driver asks where each control sits before it moves the
# pointer there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/support/xvfb_home.sh
source "$here/../support/xvfb_home.sh"
if [ $# -ne 2 ]; then
  echo "uso: bash tests/ui/person_session.sh CARPETA_DE_COMPILACION CARPETA_DE_CAPTURAS" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
out=$2
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-ui-XXXXXX")
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

if ! start_xvfb 1280x1024x24 "$out/xvfb.log"; then
  echo "El servidor X virtual no arrancó:" >&2
  cat "$out/xvfb.log" >&2
  exit 1
fi
use_scratch_home
export LANG=C.UTF-8
unset LC_ALL LANGUAGE

dbus-run-session -- /usr/bin/python3 "$here/person_session.py" --build "$build" --source "$(dirname "$(dirname "$here")")" \
  --out "$out" --scratch "$scratch"
