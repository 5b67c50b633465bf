#!/usr/bin/env bash
# Prepares the Windows cross-build on Debian 12: installs the mingw-w64 compilers and Wine, then
# builds static Qt 5 (qtbase) and yaml-cpp for i686-w64-mingw32 from Debian's own source packages.
# The libraries go into a cache outside the repository, one folder per pair of source versions;
# a finished folder is reused as it is. Prints that folder (the install prefix) on standard output,
# everything else on standard error. WIN32_DEPS_JOBS sets the parallel jobs (default 8).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${WIN32_DEPS_JOBS:-8}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/rigdock-win32
triple=i686-w64-mingw32
packages=(g++ g++-mingw-w64-i686 mingw-w64-tools dpkg-dev cmake make wine wine32:i386
  xvfb xauth xdotool xclip fonts-wqy-microhei python3-pil)
src_list=/etc/apt/sources.list.d/rigdock-deb-src

say() { echo "win32-deps: $*" >&2; }
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
# Other builds on the machine may hold apt's lock; wait for it instead of failing.
apt() { as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -qq "$@"; }

missing_packages() {
  local pkg
  for pkg in "${packages[@]}"; do
    dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2>/dev/null | grep -q '^ii' || echo "$pkg"
  done
}

has_deb_src() {
  grep -qsE '^\s*(deb-src\s|Types:.*\sdeb-src(\s|$))' /etc/apt/sources.list \
    /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources
}

# Source entries that mirror the machine's Debian binary entries, so that apt-get source fetches
# the sources of the versions this machine runs. Entries of other archives are left out.
deb822_sources() {
  awk 'BEGIN { RS = ""; FS = "\n" }
    {
      deb = debian = 0
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^Types:/ && ($i " ") ~ /[: ]deb /) deb = 1
        if ($i ~ /^URIs:.*debian/) debian = 1
      }
      if (!deb || !debian) next
      for (i = 1; i <= NF; i++) if ($i !~ /^#/) print ($i ~ /^Types:/ ? "Types: deb-src" : $i)
      print ""
    }' /etc/apt/sources.list.d/*.sources
}

one_line_sources() {
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list | grep -E '^\s*deb\s.*debian' |
    sed -E 's/^\s*deb\s/deb-src /'
}

write_deb_src() {
  local entries
  shopt -s nullglob
  entries=$(deb822_sources </dev/null 2>/dev/null || true)
  [ -z "$entries" ] || echo "$entries" | as_root tee "$src_list.sources" >/dev/null
  entries=$(one_line_sources </dev/null 2>/dev/null || true)
  [ -z "$entries" ] || echo "$entries" | as_root tee "$src_list.list" >/dev/null
  shopt -u nullglob
}

# Step 1: packages. wine32 is an i386 package, so apt must know that architecture first.
install_packages() {
  local update=0 missing
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
    update=1
  fi
  if ! has_deb_src; then
    say "adding deb-src entries for the Debian archives in use"
    write_deb_src
    update=1
  fi
  mapfile -t missing < <(missing_packages)
  if [ ${#missing[@]} -gt 0 ] || [ $update -eq 1 ]; then apt update; fi
  if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    apt install -y "${missing[@]}" >/dev/null
  fi
}

# Names the cache folder after the versions apt-get source would fetch, read from the names of the
# .dsc files it plans to download (one call: each reads all of apt's lists).
cache_key() {
  apt-get source --print-uris -qq qtbase-opensource-src yaml-cpp 2>/dev/null |
    awk '$2 ~ /\.dsc$/ {
        split($2, part, "_"); sub(/-opensource-src$/, "", part[1]); sub(/\.dsc$/, "", part[2])
        key = key (n++ ? "_" : "") part[1] "-" part[2]
      }
      END { if (n == 2) print key }'
}

# Step 2: a folder of tools with one prefix, as Qt's CROSS_COMPILE wants, pointing at the posix
# thread model compilers (the win32 model has no std::thread or std::mutex) and the binutils.
make_toolchain() {
  local dir=$cache/toolchain tool
  mkdir -p "$dir"
  for tool in gcc g++ c++ cpp gcc-ar gcc-nm gcc-ranlib; do
    ln -sfn "/usr/bin/$triple-$tool-posix" "$dir/$triple-$tool"
  done
  for tool in ar as ld nm objcopy objdump ranlib readelf strip strings windres windmc dlltool; do
    ln -sfn "/usr/bin/$triple-$tool" "$dir/$triple-$tool"
  done
}

# Runs a build step with its output in a log file; on failure shows the log's end.
logged() {
  local log=$1; shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    say "failed: $* (whole log: $log)"
    return 1
  fi
}

# Step 3: Debian's sources, with all of Debian's patches applied by dpkg-source.
fetch_sources() {
  mkdir -p "$work/src"
  (cd "$work/src" && logged ../fetch.log apt-get source -qq qtbase-opensource-src yaml-cpp)
  qt_src=$(echo "$work"/src/qtbase-opensource-src-*/)
  yaml_src=$(echo "$work"/src/yaml-cpp-*/)
}

# Step 4: mingw's import libraries are lower case, Qt names two with capitals; that only links on
# a case-insensitive file system, so every application's link would fail here.
fix_sources() {
  sed -i 's/-lSecur32/-lsecur32/; s/-lCrypt32/-lcrypt32/' "$qt_src/src/network/ssl/ssl.pri"
  ! grep -q -- '-lSecur32\|-lCrypt32' "$qt_src/src/network/ssl/ssl.pri"
}

# Step 5: static qtbase with the Windows TLS backend (Schannel) instead of OpenSSL. Debian's repack
# lacks the tablet headers, hence no tabletevent.
build_qtbase() {
  mkdir -p "$work/build/qtbase"
  cd "$work/build/qtbase"
  say "configuring qtbase"
  # configure builds qmake with a plain make, which alone takes minutes on one core.
  logged "$work/qtbase-configure.log" env MAKEFLAGS=-j"$jobs" "$qt_src/configure" -xplatform win32-g++ \
    -device-option CROSS_COMPILE="$cache/toolchain/$triple-" -platform linux-g++ \
    -prefix "$prefix" -opensource -confirm-license -release -static -static-runtime \
    -nomake examples -nomake tests -no-opengl -schannel -no-openssl -no-dbus -no-icu \
    -no-sql-sqlite -no-sql-odbc -no-sql-psql -no-sql-mysql -qt-zlib -qt-libpng -qt-libjpeg \
    -qt-pcre -qt-harfbuzz -qt-freetype -no-feature-tabletevent -no-pch
  say "building qtbase with $jobs jobs (some minutes)"
  logged "$work/qtbase-build.log" make -j"$jobs"
  logged "$work/qtbase-install.log" make install
  cd "$root"
}

# Step 6: static yaml-cpp, with the same toolchain file the programs use.
build_yaml_cpp() {
  say "building yaml-cpp"
  logged "$work/yaml-cpp-configure.log" cmake -S "$yaml_src" -B "$work/build/yaml-cpp" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DYAML_BUILD_SHARED_LIBS=OFF \
    -DYAML_CPP_BUILD_TESTS=OFF -DYAML_CPP_BUILD_TOOLS=OFF -DYAML_CPP_BUILD_CONTRIB=ON
  logged "$work/yaml-cpp-build.log" cmake --build "$work/build/yaml-cpp" -j "$jobs" --target install
}

main() {
  install_packages
  local key
  key=$(cache_key)
  [ -n "$key" ] || { say "apt-get source finds no qtbase-opensource-src or yaml-cpp; no deb-src entry?"; exit 1; }
  work=$cache/${key//:/_}
  prefix=$work/prefix
  # One build at a time per machine; a second caller waits and then finds the stamp.
  mkdir -p "$cache"
  exec 9>"$cache/lock"
  flock 9
  make_toolchain
  if [ ! -f "$work/done" ]; then
    say "building into $work"
    rm -rf "$work"
    mkdir -p "$work"
    fetch_sources
    fix_sources
    build_qtbase
    build_yaml_cpp
    # The build trees and sources take gigabytes; the prefix is all the programs need.
    rm -rf "$work/build" "$work/src"
    echo "$key" >"$work/done"
  fi
  echo "$prefix"
}

main "$@"; exit
