#!/usr/bin/env bash
# Runs Windows programs under Wine on a virtual X display, in a win32 prefix of their own, so that
# runs share nothing with each other or with the user's ~/.wine.
#   tools/wine-run.sh run COMMAND [ARGS...]       fresh prefix in a temporary folder, COMMAND in
#                                                 it, then the prefix is stopped and removed
#   tools/wine-run.sh prefix DIR                  make a fresh prefix in DIR (new or empty)
#   tools/wine-run.sh exec DIR COMMAND [ARGS...]  run COMMAND with the prefix DIR
#   tools/wine-run.sh stop DIR                    end every Wine process of the prefix DIR
# COMMAND runs with WINEPREFIX, WINEARCH, WINEDEBUG and DISPLAY set, so it may call wine, xdotool
# and tools/x11-shot.py; its exit status is the script's. Each exec ends by stopping the prefix's
# wineserver: the programs it still runs would lose their display anyway. So execs in one prefix
# must not overlap (in ctest: a RESOURCE_LOCK on the prefix). Only that prefix's processes are
# touched; other prefixes and other displays on the machine are left alone.
set -euo pipefail
self=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")

# Wine's debug lines would drown the programs' own output; winemenubuilder would write desktop
# entries into the user's home.
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
# Without a console Qt programs send their messages and test reports to the debugger, of which
# there is none; this sends them to standard error and output. Wine drops Unix variables named
# QT_*, and hands WINEQT_* to Windows programs without the WINE.
export WINEQT_FORCE_STDERR_LOGGING=1
screen="-screen 0 1280x800x24"

usage() {
  sed -n '2,13s/^# \{0,1\}//p' "$self" >&2
  exit 2
}

# Other runs on the machine take displays from :99 up; starting from a number of our own spares
# most of xvfb-run's retries on a display taken meanwhile.
on_display() {
  xvfb-run --server-num=$((100 + $$ % 800)) --auto-servernum --server-args="$screen" "$@"
}

use_prefix() {
  WINEPREFIX=$(cd "$1" && pwd)
  export WINEPREFIX
}

stop_prefix() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

# The steps below run on the virtual display.
inside_prefix() {
  use_prefix "$1"
  # No .NET or HTML engine: their installers would ask to download them.
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mscoree,mshtml=" wineboot -i
  # Without a window manager, hiding a managed window or the tray icon blocks 2 s each time.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null
  # Wine's own fonts, or the interface falls back to a wide serif font.
  cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
  stop_prefix
}

inside_exec() {
  use_prefix "$1"
  shift
  local status=0
  "$@" || status=$?
  stop_prefix
  return $status
}

cmd_prefix() {
  [ $# -eq 1 ] || usage
  mkdir -p "$1"
  [ -z "$(ls -A "$1")" ] || { echo "wine-run: $1 is not empty" >&2; exit 1; }
  on_display "$self" _prefix "$1"
}

cmd_exec() {
  [ $# -ge 2 ] || usage
  [ -f "$1/system.reg" ] || { echo "wine-run: $1 is no Wine prefix; make one with: $0 prefix $1" >&2; exit 1; }
  on_display "$self" _exec "$@"
}

cmd_stop() {
  [ $# -eq 1 ] || usage
  use_prefix "$1"
  stop_prefix
}

# The temporary prefix goes also when COMMAND fails or the run is interrupted.
remove_run_prefix() {
  WINEPREFIX=$run_prefix stop_prefix
  rm -rf "$run_prefix"
}

cmd_run() {
  [ $# -ge 1 ] || usage
  run_prefix=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX")
  trap remove_run_prefix EXIT
  cmd_prefix "$run_prefix"
  cmd_exec "$run_prefix" "$@"
}

case ${1:-} in
  run | prefix | exec | stop) cmd=$1; shift; "cmd_$cmd" "$@" ;;
  _prefix) shift; inside_prefix "$@" ;;
  _exec) shift; inside_exec "$@" ;;
  *) usage ;;
esac
