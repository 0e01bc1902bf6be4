#!/usr/bin/env bash
# The tree installed as a desktop program, without the source tree:
#
#   bash tests/install/install_test.sh BUILD
#
# installs BUILD into a prefix of its own, moves the installed tree
# elsewhere (nothing in it may point back at the prefix), checks the
# desktop entry, its icon and the clock component's files, and starts the
# installed launcher as the desktop would, on a virtual display, until the
# login window shows.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "uso: bash tests/install/install_test.sh CARPETA_DE_COMPILACION" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
# shellcheck source=tests/support/xvfb_home.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb_home.sh"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-install-XXXXXX")
xvfb=
program=
cleanup() {
  for pid in $program $xvfb; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
fail() {
  echo "FALLO: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$scratch/prefijo" >"$scratch/install.log"
mv "$scratch/prefijo" "$scratch/movido"
prefix=$scratch/movido

entry=$prefix/share/applications/velmoralite.desktop
[ -f "$entry" ] || fail "no se instaló la entrada de escritorio"
desktop-file-validate "$entry" || fail "la entrada de escritorio no es válida"
command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[ -x "$prefix/bin/$command" ] || fail "Exec=$command no es un programa instalado"
icon=$(sed -n 's/^Icon=//p' "$entry")
pictures=0
for png in "$prefix"/share/icons/hicolor/*/apps/"$icon".png; do
  [ -f "$png" ] || continue
  # A PNG whose header gives the size of the folder it is in.
  size=$(basename "$(dirname "$(dirname "$png")")")
  width=$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png no es PNG"
  [ "$width" = "$size" ] || fail "$png mide $width"
  pictures=$((pictures + 1))
done
[ "$pictures" -gt 0 ] || fail "no se instaló el icono $icon"
for f in commpro comms plce tcpcomm usbcomm rscomm rscagent clockkeeper clocksdk; do
  cmp -s "$build/driver/$f.dll" "$prefix/share/velmoralite/driver/$f.dll" || fail "$f.dll no se instaló tal cual"
done

start_xvfb 1024x768x24 "$scratch/xvfb.log" || fail "el servidor X virtual no arrancó: $(cat "$scratch/xvfb.log")"

# No setting of the person running the tests reaches the program: only the
# launcher chooses folders.
use_scratch_home
for name in $(env | sed -n 's/^\(VELMORA_[A-Z_]*\)=.*/\1/p'); do
  unset "$name"
done
unset QT_QPA_PLATFORM
export VELMORA_ADMIN_PASSWORD=Instalado-7
# As the desktop starts it: the entry's command, from a search path that
# holds the installed programs, in a folder that is not the working one.
cd "$HOME"
PATH=$prefix/bin:$PATH "$command" >"$scratch/program.log" 2>&1 </dev/null &
program=$!

login=
for _ in $(seq 1200); do
  login=$(xdotool search --name 'BASICO' 2>/dev/null | head -n1 || true)
  if [ -n "$login" ] || ! kill -0 "$program" 2>/dev/null; then
    break
  fi
  sleep 0.1
done
[ -n "$login" ] || fail "la ventana de ingreso no apareció: $(cat "$scratch/program.log")"

work=$XDG_DATA_HOME/velmoralite/trabajo
for file in voperado.dbf user020.dat personal.dbf asiste.dbf; do
  [ -f "$work/$file" ] || fail "la carpeta de trabajo no tiene $file"
done
# The program runs in the working folder and from the installed tree.
[ "$(readlink -f "/proc/$program/cwd")" = "$(readlink -f "$work")" ] || fail "el programa no corre en $work"
case $(readlink -f "/proc/$program/exe") in
  "$(readlink -f "$prefix")"/*) ;;
  *) fail "corre $(readlink -f "/proc/$program/exe"), no el programa instalado" ;;
esac
if grep -q Instalado-7 "$scratch/program.log"; then
  fail "se mostró la contraseña dada"
fi
echo "instalado y en la ventana de ingreso"
