#!/bin/sh
# Writes the inline design texts of the end-to-end cases into a seed
# directory, one file per text: seed_corpus.sh CASES_DIR SEED_DIR
set -eu
cases=$1
seeds=$2
mkdir -p "$seeds"
for file in "$cases"/*.cases; do
  awk -v out="$seeds/$(basename "$file" .cases)" '
    inside && $0 == "." { inside = 0; close(name); next }
    inside { printf "%s%s", $0, crlf ? "\r\n" : "\n" > name; next }
    ($1 == "text" || $1 == "text-crlf") && $2 ~ /\.[Pp][Ll][Aa]$/ {
      inside = 1; crlf = $1 == "text-crlf"; name = out "-" ++n ".pla"; printf "" > name
    }
  ' "$file"
done
