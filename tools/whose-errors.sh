#!/usr/bin/env bash
# Says whose each line is of what dorvi-check wrote to standard error, and fails if it wrote any:
# lines that begin with "dorvi-check" are the checking program's own (its messages, and its host
# layer's log, which it marks "dorvi-check (host):"); every other line came from the plug-in it
# loaded, or from a library the plug-in brought with it.
#   tools/whose-errors.sh FILE
set -euo pipefail
file=$1
[ -s "$file" ] || exit 0

if grep -q '^dorvi-check' "$file"; then
    echo "dorvi-check, the checking host (not the plug-in), wrote to standard error:"
    grep '^dorvi-check' "$file" | sed 's/^/    /'
fi
if grep -vq '^dorvi-check' "$file"; then
    echo "the plug-in dorvi-check loaded wrote to standard error:"
    grep -v '^dorvi-check' "$file" | sed 's/^/    /'
fi
exit 1
