#!/usr/bin/env bash
# Checks the probes under Wine: the console probe's output and status; the probe's window within
# 10 s, a screenshot that is not blank, every check line "ok", a second start that hands over and
# ends the first, status 0.
# Needs the prefix and display of tools/wine-run.sh:
#   tools/wine-run.sh run tools/win32-probe/check-under-wine.sh BUILD_DIR [SCREENSHOT.png]
set -euo pipefail
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exe=$1/win32probe.exe
shot=${2:-$1/win32probe.png}
# One report per copy: both write at once, and appends from two processes may overwrite each other.
report=$(mktemp)
second_report=$(mktemp)
trap 'rm -f "$report" "$second_report"' EXIT

ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
fail() { echo "win32probe: $*" >&2; cat "$report" >&2; exit 1; }

# Console programs: standard output reaches us (with Windows line ends), so does the status.
status=0
wine "$1/win32console.exe" 3 >"$report" || status=$?
if [ $status -ne 3 ] || [ "$(tr -d '\r' <"$report")" != "threads: 10" ]; then
  fail "console probe: status $status"
fi
: >"$report"

start=$(date +%s%N)
wine "$exe" --report "$report" &
first=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --name '^win32probe$' | head -n 1) ||
  fail "no window within 10 s"
echo "window found after $(ms_since "$start") ms"

# The checks run once the window is shown; the tray check is the last.
timeout 10 bash -c "until grep -q ': tray' '$report'; do sleep 0.1; done" || fail "checks did not finish"
/usr/bin/python3 "$tools/x11-shot.py" "$shot" "$window"
/usr/bin/python3 "$tools/x11-shot.py" "${shot%.png}-screen.png"

wine "$exe" --report "$second_report" --quit || fail "second start ended with $?"
timeout 10 tail --pid="$first" -f /dev/null || fail "first copy did not end"
wait "$first" || fail "first copy ended with $?"
cat "$report" "$second_report"
! grep -q FAILED "$report" || fail "a check failed"
grep -q 'ok: handed over' "$second_report" || fail "second start did not hand over"
grep -q 'ok: received quit' "$report" || fail "first copy got no hand-over"
grep -q 'ok: exit status 0' "$report" || fail "no clean exit"
