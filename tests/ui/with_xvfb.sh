#!/usr/bin/env bash
# Runs a program on an Xvfb of its own: Xvfb picks a free display and reports it on a pipe, so
# parallel runs never share one. The server is ended by its pid, whatever the program does.
# Usage: with_xvfb.sh PROGRAM [ARGS...]
set -euo pipefail

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
# Xvfb writes the display number once it accepts clients; EOF means it ended first.
display=
read -r -t 20 display <"$work/display" || true
if [ -z "$display" ]; then
  echo "with_xvfb.sh: Xvfb took no display:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

status=0
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$@" || status=$?
exit "$status"
