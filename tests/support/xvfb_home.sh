# shellcheck shell=bash
# Shell pieces of the tests that start the program on a virtual display of
# their own. Sourced, not run: the functions set the caller's variables.
#
# Both expect `scratch` to name the test's scratch folder.

# start_xvfb SCREEN LOG
#
# Starts Xvfb with SCREEN (e.g. 1024x768x24), its messages going to LOG, and
# exports DISPLAY once the server takes connections. The server's process id
# is left in `xvfb` as soon as it starts, for the caller's clean-up. Returns 1
# when the server ends or does not answer in 30 s; the caller says so in its
# own words.
start_xvfb() {
  local screen=$1 log=$2
  : "${scratch:?start_xvfb needs the scratch folder}"
  # The server picks a free display itself and tells its number once it
  # takes connections, so runs side by side never meet.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$scratch/display" 2>"$log" &
  xvfb=$!
  for _ in $(seq 300); do
    if [ -s "$scratch/display" ] || ! kill -0 "$xvfb" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  [ -s "$scratch/display" ] || return 1
  DISPLAY=:$(head -n1 "$scratch/display")
  export DISPLAY
}

# use_scratch_home
#
# Nothing of the person running the tests is read or written: the home and
# the desktop's folders become the scratch folder's own.
use_scratch_home() {
  : "${scratch:?use_scratch_home needs the scratch folder}"
  export HOME=$scratch/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
  export XDG_RUNTIME_DIR=$scratch/run
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}
