#!/usr/bin/env bash
# Runs the given command in a German locale (a comma before the decimals), made into a folder of
# its own with localedef; exits 77 (skipped) where the locale cannot be made.
set -u
command -v localedef >/dev/null || { echo "no localedef"; exit 77; }
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
localedef -i de_DE -f UTF-8 "$dir/de_DE.UTF-8" >/dev/null 2>&1 || { echo "no de_DE locale source"; exit 77; }
LOCPATH="$dir" LC_ALL=de_DE.UTF-8 "$@"
