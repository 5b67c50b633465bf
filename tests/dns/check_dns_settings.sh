#!/usr/bin/env bash
# The build's dynamic-DNS settings: values that break the rule stop the configuration, and the
# header of an earlier accepted configuration keeps its value.
# Usage: check_dns_settings.sh <cmake> <folder of the cmake modules> <settings check project>
set -uo pipefail
cmake=$1 modules=$2 project=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# configure <build folder> <base URL> <XOR constant>: the exit status of the configuration.
configure() {
  "$cmake" -S "$project" -B "$1" -DRIGDOCK_CMAKE_DIR="$modules" \
    "-DRIGDOCK_DNS_BASE_URL=$2" "-DRIGDOCK_DNS_KEY_XOR=$3" >"$work/log" 2>&1
}

expect() {  # expect accepted|refused <base URL> <XOR constant>
  local want=$1 url=$2 constant=$3 dir="$work/build$RANDOM$RANDOM" got=refused
  configure "$dir" "$url" "$constant" && got=accepted
  if [ "$got" != "$want" ]; then
    echo "FAIL: '$url' with '$constant' was $got, expected $want"; sed 's/^/  /' "$work/log"
    failures=$((failures + 1))
  elif [ "$got" = accepted ] && ! grep -qF "kBuildDnsBaseUrl[] = \"$url\";" "$dir/dnssettings.h"; then
    echo "FAIL: the header of '$url' does not hold it"; failures=$((failures + 1))
  fi
}

xor=0x7A3C95E1
expect accepted "https://ddns.example.invalid" $xor
expect accepted "https://localhost:1" $xor
expect accepted "https://127.0.0.1:65535" $xor
expect refused "http://localhost:1" $xor
expect refused "https://localhost:1/" $xor
expect refused "https://localhost:1/x" $xor
expect refused "https://u@localhost" $xor
expect refused "https://" $xor
expect refused "" $xor
expect refused "HTTPS://localhost" $xor
expect refused "https://localhost:" $xor
expect refused "https://localhost:0" $xor
expect refused "https://localhost:65536" $xor
expect refused "https://localhost?q" $xor
expect refused "https://localhost#f" $xor
expect refused 'https://a"b' $xor
expect refused 'https://a\b' $xor
expect refused "https://ddns.example.invalid" 7A3C95E1
expect refused "https://ddns.example.invalid" 0x17A3C95E1
expect refused "https://ddns.example.invalid" 0xZZ

# A refused value does not reach the header an earlier configuration made.
dir="$work/kept"
configure "$dir" "https://kept.example.invalid" $xor || { echo "FAIL: first configuration"; failures=$((failures + 1)); }
if configure "$dir" "http://other.example.invalid" $xor; then
  echo "FAIL: the second configuration was accepted"; failures=$((failures + 1))
fi
grep -qF '"https://kept.example.invalid"' "$dir/dnssettings.h" || { echo "FAIL: the header changed"; failures=$((failures + 1)); }

[ $failures -eq 0 ] && echo "all settings cases passed"
exit $((failures > 0))
