# Rendered by the panel once per PATH folder, with ENV_PATH holding the folder,
# and run through cmd, which hands the text to /bin/sh with this file as $0.
# It appends one export line to tmp/env/path.sh, a file a user may source; the
# panel's own environment is left alone.
set -e
folder=$(tr '\\' '/' <<'END'
%ENV_PATH%
END
)
# An unset ENV_PATH leaves its reference, and "%" is no character of a valid tree.
case $folder in
    '' | *%*) echo "add_path.bat: no folder given" >&2; exit 1 ;;
esac
list="$(dirname -- "$0")/path.sh"
line="export PATH=\"\$PATH:$folder\""
touch -- "$list"
grep -qxF -e "$line" -- "$list" || echo "$line" >> "$list"
