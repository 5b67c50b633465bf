# backup.bat DIR APP: packs the folder APP into DIR/app_<yyyymmddhhmmss>.tar.gz.
# Run through cmd, which hands the text to /bin/sh.
set -e; mkdir -p "$1"; tar -czf "$1/app_$(date +%Y%m%d%H%M%S).tar.gz" -C "$2" .
