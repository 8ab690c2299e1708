# Steps shared by the scripts that drive pennet's real window on a virtual display: the check for what a
# script needs, the move onto a display of its own, the wait for a process's window, and the text typed.
# Sourced; `script` names the script in messages.

# require FILE_OR_TOOL...: a path must be an executable built file, a bare name a tool on the PATH.
require() {
  local f
  for f in "$@"; do
    if [[ "$f" == */* ]]; then
      [ -x "$f" ] || { echo "$script: $f is missing; build the bench preset first" >&2; exit 1; }
    else
      command -v "$f" >/dev/null || { echo "$script: $f is missing" >&2; exit 1; }
    fi
  done
}

# on_own_display VAR SCRIPT ARGS...: runs the script again on a virtual display of its own, unless VAR says
# it already runs on one.
on_own_display() {
  local var=$1
  shift
  [ -n "${!var:-}" ] && return 0
  exec env "$var=1" "$(dirname "$1")/../scripts/virtual-display" -s "-screen 0 1600x1000x24" bash "$@"
}

# window_of PID [SECONDS]: prints the process's first visible window, waiting for it up to SECONDS (30).
window_of() {
  local i w
  for i in $(seq 1 $((${2:-30} * 10))); do
    w=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1)
    if [ -n "$w" ]; then
      echo "$w"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# scratch: makes the folder `tmp`; on exit, `cleanup` stops the process `pid` (when one is set) and removes
# the folder. A script that starts more may define its own `cleanup` after calling this.
scratch() {
  tmp=$(mktemp -d)
  pid=
  trap cleanup EXIT
}
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  rm -rf "$tmp"
}

# typed_text N: N characters of five-letter words and spaces.
typed_text() { printf 'xxxxx %.0s' $(seq 1 $((($1 + 5) / 6))) | cut -c1-"$1"; }
