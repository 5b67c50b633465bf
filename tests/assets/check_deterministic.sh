#!/usr/bin/env bash
# Runs every asset generator twice into fresh folders and requires identical bytes, both
# between the two runs and against the build's own copy.
# usage: check_deterministic.sh PYTHON ASSETS_SOURCE_DIR ICON_FONT COPYRIGHT BUILT_RES_DIR
set -euo pipefail
python=$1 src=$2 font=$3 copyright=$4 built=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

generate() {
  local out=$1
  "$python" "$src/make_iconfont.py" "$font" "$copyright" "$out"
  "$python" "$src/make_theme_css.py" "$src/theme.css.in" "$out"
  "$python" "$src/make_theme_images.py" "$out"
}

generate "$work/first"
generate "$work/second"

# Guards against two equally empty runs passing.
expected=(iconfont.ttf iconfont.LICENSE)
for theme in blue green pink; do
  expected+=("theme/$theme/index.css")
  for picture in logo theme shrink_bg extend_bg; do
    expected+=("theme/$theme/images/$picture.png")
  done
done
for file in "${expected[@]}"; do
  [ -s "$work/first/$file" ] || { echo "not generated: $file" >&2; exit 1; }
done

diff -r "$work/first" "$work/second"
diff -r "$work/first" "$built"
echo "assets: ${#expected[@]} files, identical bytes in both runs and in $built"
