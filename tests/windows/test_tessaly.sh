#!/usr/bin/env bash
# tessaly.exe from the Windows tree under Wine, driven from outside as a user would: the mouse
# and keys through xdotool, the screen through tools/x11-shot.py, the clipboard through xclip.
#   test_tessaly.sh window BUILD_DIR SCREENS_DIR   every theme: start, screenshots, log, tray quit;
#                                                  once: a second start raises the hidden window
#   test_tessaly.sh bad-path BUILD_DIR             a tree whose path breaks the install-path rule
# Runs in a prefix of its own (tools/wine-run.sh).
set -euo pipefail
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools" && pwd)
# Seconds for each thing to happen, and for a start to show its window: a loaded machine under
# Wine has taken more than 8 s for a start.
bound=20
start_bound=60
# The window at scale 1 (96 dpi): 570 high, as wide with the log hidden and twice as wide with it.
base=570
panel=
screens=
output=$(mktemp)
trap 'rm -f "$output"; [ -z "$panel" ] || kill "$panel" 2>/dev/null || true' EXIT

# The screen at the failure goes beside the screenshots, for whoever reads the failure.
fail() {
  echo "test_tessaly: $*" >&2
  if [ -n "$screens" ]; then
    /usr/bin/python3 "$tools/x11-shot.py" "$screens/failure-$mode.png" >&2 || true
  fi
  sed 's/^/tessaly: /' "$output" >&2
  exit 1
}

ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

# Lays the tree out in C:\<name>: $tree, $tree_name.
install_tree() {
  tree_name=$1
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
  window=$(timeout $start_bound xdotool search --sync --onlyvisible --pid "$panel" | head -n 1) ||
    fail "no window within $start_bound s"
  echo "window of C:\\$1\\tessaly.exe after $(ms_since "$started") ms"
}

visible_windows() { xdotool search --onlyvisible --pid "$panel" 2>/dev/null || true; }
window_is_hidden() { [ -z "$(visible_windows)" ]; }
has_menu() { [ "$(visible_windows | wc -l)" -ge 2 ]; }
panel_ended() { ! kill -0 "$panel" 2>/dev/null; }
log_is_open() { geometry "$window"; [ "${WIDTH}x$HEIGHT" = "$((2 * base))x$base" ]; }

# X Y WIDTH HEIGHT of a window.
geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; }

# A click at a point given relative to the window's top left corner.
click() {
  geometry "$window"
  xdotool mousemove $((X + $1)) $((Y + $2)) click "${3:-1}"
}

# Saves the window into SCREENS_DIR/NAME.png once it is drawn, and checks its size.
screenshot() {
  local file=$screens/$1.png deadline=$((SECONDS + bound)) reason
  until reason=$(/usr/bin/python3 "$tools/x11-shot.py" "$file" "$window" 2>&1); do
    [ $SECONDS -lt $deadline ] || fail "no picture of the window within $bound s: $reason"
    sleep 0.2
  done
  geometry "$window"
  [ "${WIDTH}x$HEIGHT" = "$2" ] || fail "$file: window is ${WIDTH}x$HEIGHT, not $2"
  echo "$reason"
}

# wait_until COMMAND [SECONDS]: polls COMMAND until it succeeds, for at most SECONDS (the bound).
wait_until() {
  local deadline=$((SECONDS + ${2:-$bound}))
  until $1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

# Waits for the panel to end; its exit status must be 0.
expect_exit_0() {
  wait_until panel_ended || fail "still running $bound s after $1"
  local status=0
  wait "$panel" || status=$?
  panel=
  [ $status -eq 0 ] || fail "exit status $status after $1"
}

# The log view's whole text, copied as a user would: a click into it, select all, copy. Without
# a window manager a click gives no window the keyboard focus, and after the second start it
# stays elsewhere, so the test gives it as a window manager would. Each try clicks again, as the
# keys may come before the click has reached the log. The clipboard may still hold an earlier
# run's text: only one that names this tree counts.
copied_log() {
  xdotool windowfocus "$window"
  click $((3 * base / 2)) $((base / 2))
  xdotool key ctrl+a ctrl+c
  about=$(timeout 2 xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null | tr -d '\r') || return 1
  grep -qF "C:/$tree_name/" <<<"$about"
}

# The log view lists the about information: the panel's version, a line per service with its
# title and version, the product's version, and the installation folder.
check_about() {
  click 530 284   # the log toggle, right of the service area
  wait_until log_is_open ||
    fail "the log does not open"
  screenshot "tessaly-$1-log" "$((2 * base))x$base"
  about=
  wait_until copied_log || fail "the log's text naming C:/$tree_name/ could not be copied; last copy: $about"
  [ "$(wc -l <<<"$about")" -eq 6 ] || fail "the log holds more than the about lines: $about"
  sed -n 1p <<<"$about" | grep -q '1\.0\.0$' || fail "no panel version: $about"
  sed -n 2p <<<"$about" | grep -q '^Apache.*2\.4$' || fail "no web-server version: $about"
  sed -n 3p <<<"$about" | grep -q '^MySQL.*8\.0$' || fail "no database version: $about"
  sed -n 4p <<<"$about" | grep -q '^Pondera.*6\.1$' || fail "no machine version: $about"
  sed -n 5p <<<"$about" | grep -q '1\.0\.0$' || fail "no product version: $about"
  sed -n 6p <<<"$about" | grep -qF "C:/$tree_name/" || fail "no installation folder: $about"
}

# Hidden by its close button, the window comes back when the panel is started again.
check_second_start() {
  click 50 270
  wait_until window_is_hidden ||
    fail "the close button does not hide the window"
  local status=0
  timeout 30 wine "C:\\$tree_name\\tessaly.exe" >>"$output" 2>&1 || status=$?
  [ $status -eq 0 ] || fail "the second start ended with $status"
  timeout $bound xdotool search --sync --onlyvisible --pid "$panel" >/dev/null ||
    fail "the second start did not bring the window back"
}

# The tray's menu: show, then quit. Wine shows the icon in a window of its own, first at the
# left below the caption. A right click there may activate that window just after the menu has
# opened, which closes the menu again: the click is repeated until the menu stays.
quit_from_tray() {
  local tray menu tries
  tray=$(xdotool search --onlyvisible --name '^Wine System Tray$' | head -n 1) || fail "no tray icon"
  geometry "$tray"
  for tries in 1 2 3 4 5; do
    xdotool mousemove $((X + 13)) $((Y + 31)) click 3
    ! wait_until has_menu 2 || break
  done
  has_menu || fail "no tray menu after $tries right clicks"
  [ "$tries" -eq 1 ] || echo "tray menu after $tries right clicks"
  menu=$(visible_windows | grep -vx "$window" | head -n 1)
  geometry "$menu"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT * 3 / 4)) click 1
  expect_exit_0 "the tray's quit"
}

# A tree of its own per theme, so that each run's about lines name their own folder.
window_case() {
  screens=$1
  mkdir -p "$screens"
  local theme
  for theme in blue green pink; do
    install_tree "tessaly_$theme"
    # No close question: the close button hides the window at once.
    printf 'theme: %s\nhideCloseTip: true\n' "$theme" >"$tree/tmp/rigdock.yml"
    start_panel "$tree_name"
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
  bad-path) screens=$build/screens; mkdir -p "$screens"; bad_path_case ;;
  *) sed -n '2,8s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
esac
echo "test_tessaly: $mode passed"
