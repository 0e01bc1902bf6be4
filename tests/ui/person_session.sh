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

# The server picks a free display itself and tells its number once it
# takes connections, so sessions run side by side never meet.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" 2>"$out/xvfb.log" &
xvfb=$!
for _ in $(seq 300); do
  if [ -s "$scratch/display" ] || ! kill -0 "$xvfb" 2>/dev/null; then
    break
  fi
  sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
  echo "El servidor X virtual no arrancó:" >&2
  cat "$out/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$(head -n1 "$scratch/display")

# Nothing of the person running the tests is read or written: the home and
# the desktop's folders are the session's own.
export HOME=$scratch/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$scratch/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export LANG=C.UTF-8
unset LC_ALL LANGUAGE

dbus-run-session -- /usr/bin/python3 "$here/person_session.py" --build "$build" --source "$(dirname "$(dirname "$here")")" \
  --out "$out" --scratch "$scratch"
