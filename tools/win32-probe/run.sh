#!/usr/bin/env bash
# The Windows chain end to end on the probe: dependencies, cross-build, PE checks, then a fresh
# Wine prefix in which the probe and the console probe are checked. Prints how long each step took.
#   tools/win32-probe/run.sh [BUILD_DIR]      (default: build-win32-probe/)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build-win32-probe}
tools=$root/tools

timed() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "run: $name took $((SECONDS - start)) s" >&2
}

build_probe() {
  local prefix
  prefix=$("$tools/win32-deps.sh")
  cmake -S "$root/tools/win32-probe" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DRIGDOCK_WIN32_PREFIX="$prefix" >/dev/null
  cmake --build "$build" -j 8 >/dev/null
  "$tools/pe-check.sh" --admin "$build/win32probe.exe"
  "$tools/pe-check.sh" --console "$build/win32console.exe"
}

wine_prefix=$(mktemp -d "${TMPDIR:-/tmp}/win32-probe.XXXXXX")
trap '"$tools/wine-run.sh" stop "$wine_prefix"; rm -rf "$wine_prefix"' EXIT
timed "dependencies and cross-build" build_probe
timed "prefix creation" "$tools/wine-run.sh" prefix "$wine_prefix"
timed "checks under Wine" "$tools/wine-run.sh" exec "$wine_prefix" \
  "$root/tools/win32-probe/check-under-wine.sh" "$build" "$build/win32probe.png"
