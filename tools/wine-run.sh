#!/usr/bin/env bash
# Runs a command with Windows programs under Wine, on an X server and in a win32 prefix of its
# own, both made fresh in a temporary folder, so that runs in parallel share nothing with each
# other or with the user's ~/.wine and display.
#   tools/wine-run.sh [--timeout SECONDS] COMMAND [ARGS...]
# COMMAND runs with WINEPREFIX, WINEARCH, WINEDEBUG and DISPLAY set, so it may call wine, xdotool
# and tools/x11-shot.py; its exit status is the script's, 124 when it ran out of time (default
# 300 s). Afterwards, also on failure or interruption, the prefix's Wine processes are ended
# (wineserver -k of that prefix alone), the X server by its pid, and the folder is removed.
set -euo pipefail

# Wine's debug lines would drown the programs' own output; winemenubuilder would write desktop
# entries into the user's home.
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
# Without a console Qt programs send their messages and test reports to the debugger, of which
# there is none; this sends them to standard error and output. Wine drops Unix variables named
# QT_*, and hands WINEQT_* to Windows programs without the WINE.
export WINEQT_FORCE_STDERR_LOGGING=1
# Wine takes its code page from the Unix locale: the same one for every caller.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset WINESERVER WINELOADER
kBootBound=180   # seconds for the prefix's first start; it takes 7 to 20 s
kStopBound=30

usage() {
  sed -n '2,9s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

bound=300
while [ $# -gt 0 ]; do
  case $1 in
    --timeout) [ $# -ge 2 ] || usage; bound=$2; shift 2 ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || usage
[[ $bound =~ ^[0-9]+$ ]] || usage

work=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX")
xvfb_pid=

# shellcheck disable=SC2317  # reached through the EXIT trap
cleanup() {
  if [ -d "$work/prefix" ]; then
    WINEPREFIX=$work/prefix timeout $kStopBound wineserver -k 2>/dev/null || true
    WINEPREFIX=$work/prefix timeout $kStopBound wineserver -w 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb picks a free display itself and reports it on a pipe once it accepts clients, so parallel
# runs never race for a number as xvfb-run's search does.
start_display() {
  mkfifo "$work/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  local number=
  read -r -t 20 number <"$work/display" || true
  if [ -z "$number" ]; then
    echo "wine-run: Xvfb took no display:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=:$number
}

make_prefix() {
  export WINEPREFIX=$work/prefix
  # No .NET or HTML engine: their installers would ask to download them.
  if ! WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mscoree,mshtml=" timeout $kBootBound wineboot -i \
      >"$work/wineboot.log" 2>&1; then
    echo "wine-run: wineboot failed or took over $kBootBound s:" >&2
    cat "$work/wineboot.log" >&2
    exit 1
  fi
  # Without a window manager, hiding a managed window or the tray icon blocks 2 s each time.
  timeout $kBootBound wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null
  # Wine's own fonts, or the interface falls back to a wide serif font.
  cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
  # Just after wineboot a second service manager is still starting, and a program started then
  # waits 10 s for the RPC service in vain. So the new prefix winds down once, and then runs on a
  # server that stays: otherwise, each time the last program ends, the server winds down the
  # services and the desktop, and a program started meanwhile meets the same half-ended state.
  if ! timeout $kStopBound wineserver -w; then
    echo "wine-run: the new prefix did not wind down within $kStopBound s" >&2
    exit 1
  fi
  wineserver -p
}

start_display
make_prefix
status=0
timeout "$bound" "$@" || status=$?
[ $status -ne 124 ] || echo "wine-run: $1 ran out of its $bound s" >&2
exit $status
