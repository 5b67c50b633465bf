#!/usr/bin/env bash
# The shipped Windows batch files under Wine's command interpreter: add_path.bat rendered as the
# panel renders it, and backup.bat called with "/" separators as the panel calls it.
# Runs in a prefix of its own (tools/wine-run.sh): test_batchfiles.sh BUILD_DIR
set -euo pipefail
build=$1
tree=$WINEPREFIX/drive_c/batch_test
env_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'

fail() { echo "test_batchfiles: $*" >&2; exit 1; }

machine_path() { wine reg query "$env_key" /v Path | tr -d '\r' | awk '$1 == "Path" { print $3 }'; }

# How often the folder occurs in the machine's PATH, without regard to case or a final "\".
occurrences() {
  machine_path | tr ';' '\n' | sed 's/\\$//' | grep -cixF -- "$1" || true
}

# The panel writes the template with ENV_PATH replaced, then runs the result.
add_path() {
  local batch=$tree/tmp/env/p$2.bat
  sed "s/%ENV_PATH%/$(sed 's/[\\&/]/\\&/g' <<<"$1")/g" "$tree/rigdock/add_path.bat" >"$batch"
  wine cmd /c "C:\\batch_test\\tmp\\env\\p$2.bat"
}

rm -rf "$tree"
cmake --install "$build" --prefix "$tree" --component tree >/dev/null

add_path 'C:\batch_test\bin\apache\bin' 0 || fail "add_path.bat failed"
add_path 'C:\batch_test\bin\apache\bin' 1 || fail "add_path.bat failed the second time"
add_path 'c:\BATCH_TEST\bin\apache\bin\' 2 || fail "add_path.bat failed on another spelling"
[ "$(occurrences 'C:\batch_test\bin\apache\bin')" = 1 ] || fail "folder not once in PATH: $(machine_path)"
add_path 'C:\batch_test\bin\mysql\bin' 3 || fail "add_path.bat failed on a second folder"
[ "$(occurrences 'C:\batch_test\bin\mysql\bin')" = 1 ] || fail "second folder not in PATH: $(machine_path)"
[ "$(occurrences 'C:\batch_test\bin\apache\bin')" = 1 ] || fail "first folder lost: $(machine_path)"

before=$(machine_path)
cp "$tree/rigdock/add_path.bat" "$tree/tmp/env/unrendered.bat"
if wine cmd /c 'C:\batch_test\tmp\env\unrendered.bat' 2>/dev/null; then fail "unrendered add_path.bat succeeded"; fi
[ "$(machine_path)" = "$before" ] || fail "unrendered add_path.bat changed PATH"

backup() { wine cmd /c 'C:/batch_test/rigdock/backup.bat' C:/batch_test/backup/ "$1"; }
backups() { find "$tree/backup" -mindepth 1 -maxdepth 1 -type d -name 'app_*' | sort; }
backup C:/batch_test/app/ || fail "backup.bat failed"
backup C:/batch_test/app/ || fail "backup.bat failed the second time"
[ "$(backups | wc -l)" = 2 ] || fail "two backups should give two folders: $(backups)"
for copy in $(backups); do
  diff -r "$tree/app" "$copy" || fail "$copy differs from app/"
done
if backup C:/batch_test/missing/ 2>/dev/null; then fail "backup.bat of a missing folder succeeded"; fi
[ "$(backups | wc -l)" = 2 ] || fail "backup.bat of a missing folder made a folder"
rm -rf "$tree"
echo "test_batchfiles: add_path.bat and backup.bat behave"
