#!/usr/bin/env bash
# Checks that a cross-built program runs on a bare Windows: a 32-bit x86 PE file of the expected
# subsystem that imports only the system's own DLLs. With --admin, also that it carries a manifest
# asking for administrator rights.
#   tools/pe-check.sh [--console] [--admin] PROGRAM.exe
set -euo pipefail
# DLLs that every Windows from 7 on has. A compiler, Qt or yaml-cpp DLL among the imports means
# the program was not linked statically and would not start on a machine without them.
system_dlls=(advapi32 bcrypt comctl32 comdlg32 crypt32 dbghelp dnsapi dwmapi gdi32 imm32 iphlpapi
  kernel32 mpr msvcrt ncrypt netapi32 ole32 oleaut32 psapi secur32 setupapi shell32 shlwapi user32
  userenv uxtheme version winmm winspool ws2_32 wtsapi32)
subsystem="Windows GUI"
admin=0
while [ $# -gt 1 ]; do
  case $1 in
    --console) subsystem="Windows CUI" ;;
    --admin) admin=1 ;;
    *) break ;;
  esac
  shift
done
[ $# -eq 1 ] || { sed -n '2,6s/^# \{0,1\}//p' "$0" >&2; exit 2; }
exe=$1
headers=$(i686-w64-mingw32-objdump -p "$exe")
status=0
fail() { echo "pe-check: $exe: $*" >&2; status=1; }

grep -q 'file format pei-i386' <<<"$headers" || fail "not a 32-bit x86 PE file"
grep -q "^Subsystem.*($subsystem)" <<<"$headers" || fail "subsystem is not $subsystem"
while read -r dll; do
  [[ " ${system_dlls[*]} " == *" ${dll%.*} "* ]] || fail "imports $dll, which is no system DLL"
done < <(awk '/DLL Name:/ { print tolower($3) }' <<<"$headers" | sort -u)
if [ $admin -eq 1 ]; then
  # Resource type 24 is the application manifest; its text is stored as is.
  grep -q 'Entry: ID: 0x000018' <<<"$headers" || fail "has no manifest"
  grep -aq 'level="requireAdministrator"' "$exe" || fail "manifest does not ask for administrator rights"
fi
[ $status -ne 0 ] || echo "pe-check: $exe: PE32 $subsystem, i386, system DLLs only$([ $admin -eq 0 ] || echo ", requires administrator")"
exit $status
