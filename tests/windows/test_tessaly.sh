#!/usr/bin/env bash
# tessaly.exe from the Windows tree under Wine, driven from outside as a user would: the mouse
# and keys through xdotool, the screen through tools/x11-shot.py, the clipboard through xclip.
#   test_tessaly.sh window BUILD_DIR SCREENS_DIR   every theme: start, screenshots, log, tray quit;
#                                                  once: a second start raises the hidden window
#   test_tessaly.sh bad-path BUILD_DIR             a tree whose path breaks the install-path rule
# Runs inside a prefix (wine-fixture.sh exec).
set -euo pipefail
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools" && pwd)
bound=10   # seconds for each thing to happen
# The window at scale 1 (96 dpi): 570 high, as wide with the log hidden and twice as wide with it.
base=570
panel=
output=$(mktemp)
trap 'rm -f "$output"; [ -z "$panel" ] || kill "$panel" 2>/dev/null || true' EXIT

fail() {
  echo "test_tessaly: $*" >&2
  sed 's/^/tessaly: /' "$output" >&2
  exit 1
}

ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

# Lays the tree out in C:\<name>.
install_tree() {
  tree=$WINEPREFIX/drive_c/$1
  rm -rf "$tree"
  cmake --install "$build" --prefix "$tree" --strip >/dev/null
  "$tools/pe-check.sh" --admin "$tree/tessaly.exe" >/dev/null
}

# Starts C:\<name>\tessaly.exe and waits for its first visible window: $panel, $window.
start_panel() {
  local started
  started=$(date +%s%N)
  wine "C:\\$1\\tessaly.exe" >>"$output" 2>&1 &
  panel=$!
  window=$(timeout $bound xdotool search --sync --onlyvisible --pid "$panel" | head -n 1) ||
    fail "no window within $bound s"
  echo "window of C:\\$1\\tessaly.exe after $(ms_since "$started") ms"
}

visible_windows() { xdotool search --onlyvisible --pid "$panel" 2>/dev/null || true; }

# X Y WIDTH HEIGHT of a window.
geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; }

# A click at a point given relative to the window's top left corner.
click() {
  geometry "$window"
  xdotool mousemove $((X + $1)) $((Y + $2)) click "${3:-1}"
}

# Saves the window into SCREENS_DIR/NAME.png once it is drawn, and checks its size.
screenshot() {
  local file=$screens/$1.png deadline=$((SECONDS + bound))
  until /usr/bin/python3 "$tools/x11-shot.py" "$file" "$window" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "$file stays blank"
    sleep 0.2
  done
  geometry "$window"
  [ "${WIDTH}x$HEIGHT" = "$2" ] || fail "$file: window is ${WIDTH}x$HEIGHT, not $2"
  /usr/bin/python3 "$tools/x11-shot.py" "$file" "$window"
}

wait_until() {
  local deadline=$((SECONDS + bound))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

# Waits for the panel to end; its exit status must be 0.
expect_exit_0() {
  wait_until bash -c "! kill -0 $panel 2>/dev/null" || fail "still running $bound s after $1"
  local status=0
  wait "$panel" || status=$?
  panel=
  [ $status -eq 0 ] || fail "exit status $status after $1"
}

# The log view lists the about information: the panel's version, a line per service with its
# title and version, the product's version, and the installation folder.
check_about() {
  click 530 284   # the log toggle, right of the service area
  wait_until bash -c "xdotool getwindowgeometry $window | grep -q 'Geometry: $((2 * base))x$base'" ||
    fail "the log does not open"
  screenshot "tessaly-$1-log" "$((2 * base))x$base"
  click $((3 * base / 2)) $((base / 2))
  xdotool key ctrl+a ctrl+c
  local about
  wait_until bash -c "timeout 2 xclip -o -selection clipboard -t UTF8_STRING >/dev/null 2>&1" ||
    fail "nothing copied from the log"
  about=$(timeout 2 xclip -o -selection clipboard -t UTF8_STRING | tr -d '\r')
  [ "$(wc -l <<<"$about")" -eq 6 ] || fail "the log holds more than the about lines: $about"
  sed -n 1p <<<"$about" | grep -q '1\.0\.0' || fail "no panel version: $about"
  sed -n 2p <<<"$about" | grep -q 'Apache.*2\.4' || fail "no web-server version: $about"
  sed -n 3p <<<"$about" | grep -q 'MySQL.*8\.0' || fail "no database version: $about"
  sed -n 4p <<<"$about" | grep -q 'Pondera.*6\.1' || fail "no machine version: $about"
  sed -n 5p <<<"$about" | grep -q '1\.0\.0' || fail "no product version: $about"
  sed -n 6p <<<"$about" | grep -q 'C:/tessaly_test/$' || fail "no installation folder: $about"
}

# Hidden by its close button, the window comes back when the panel is started again.
check_second_start() {
  click 50 270
  wait_until bash -c "[ -z \"\$(xdotool search --onlyvisible --pid $panel 2>/dev/null)\" ]" ||
    fail "the close button does not hide the window"
  timeout 30 wine 'C:\tessaly_test\tessaly.exe' >>"$output" 2>&1 || fail "second start ended with $?"
  timeout $bound xdotool search --sync --onlyvisible --pid "$panel" >/dev/null ||
    fail "the second start did not bring the window back"
}

# The tray's menu: show, then quit. Wine shows the icon in a window of its own, first at the
# left below the caption.
quit_from_tray() {
  local tray menu
  tray=$(xdotool search --onlyvisible --name '^Wine System Tray$' | head -n 1) || fail "no tray icon"
  geometry "$tray"
  xdotool mousemove $((X + 13)) $((Y + 31)) click 3
  wait_until bash -c "[ \$(xdotool search --onlyvisible --pid $panel | wc -l) -ge 2 ]" || fail "no tray menu"
  menu=$(visible_windows | grep -vx "$window" | head -n 1)
  geometry "$menu"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT * 3 / 4)) click 1
  expect_exit_0 "the tray's quit"
}

window_case() {
  screens=$1
  mkdir -p "$screens"
  install_tree tessaly_test
  local theme
  for theme in blue green pink; do
    # No close question: the close button hides the window at once.
    printf 'theme: %s\nhideCloseTip: true\n' "$theme" >"$tree/tmp/rigdock.yml"
    start_panel tessaly_test
    screenshot "tessaly-$theme" "${base}x$base"
    [ "$theme" != blue ] || check_second_start
    check_about "$theme"
    quit_from_tray
  done
}

bad_path_case() {
  install_tree tessaly-bad
  start_panel tessaly-bad
  [ "$(visible_windows | wc -l)" -eq 1 ] || fail "more than the message window: $(visible_windows)"
  [ "$(xdotool getwindowname "$window")" = "错误提示" ] || fail "not the message window: $(xdotool getwindowname "$window")"
  ! xdotool search --onlyvisible --name '^Wine System Tray$' >/dev/null || fail "a tray icon without a main window"
  geometry "$window"
  click $((WIDTH / 2)) $((HEIGHT - 26))   # its one button
  expect_exit_0 "the message window's button"
  for written in tmp/rigdock.yml tmp/env/p0.bat bin/apache/conf/httpd.conf; do
    [ ! -e "$tree/$written" ] || fail "the refused tree was written to: $written"
  done
}

mode=$1
build=$2
case $mode in
  window) window_case "$3" ;;
  bad-path) bad_path_case ;;
  *) sed -n '2,8s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
esac
echo "test_tessaly: $mode passed"
