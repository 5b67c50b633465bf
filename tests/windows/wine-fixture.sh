#!/usr/bin/env bash
# The one Wine prefix that the Windows tests share: made fresh in a temporary folder by the
# set-up test and removed by the clean-up test. RECORD, a file in the build folder, holds its path.
#   wine-fixture.sh setup RECORD           make the prefix, write its folder into RECORD
#   wine-fixture.sh exec RECORD CMD [ARGS]  run CMD in it on a virtual display
#   wine-fixture.sh cleanup RECORD         stop what runs in the prefix, remove it and RECORD
set -euo pipefail
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools" && pwd)

cleanup() {
  [ -f "$1" ] || return 0
  local prefix
  prefix=$(cat "$1")
  if [ -d "$prefix" ]; then
    "$tools/wine-run.sh" stop "$prefix"
    rm -rf "$prefix"
  fi
  rm -f "$1"
}

case ${1:-} in
  setup)
    # A prefix left by an interrupted run goes first.
    cleanup "$2"
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/rigdock-wine.XXXXXX")
    echo "$prefix" >"$2"
    "$tools/wine-run.sh" prefix "$prefix"
    ;;
  exec)
    record=$2
    shift 2
    "$tools/wine-run.sh" exec "$(cat "$record")" "$@"
    ;;
  cleanup) cleanup "$2" ;;
  *) sed -n '2,7s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
esac
