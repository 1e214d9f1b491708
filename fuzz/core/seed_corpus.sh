#!/bin/sh
# Writes the inline designs of the end-to-end cases into a seed directory,
# one file per case; a case's placement file follows its design after a
# line "%%", as the core fuzz target reads it, and the design asks for it
# with a COMMAND line. A design the case copies comes from FIXTURES_DIR.
# seed_corpus.sh CASES_DIR FIXTURES_DIR SEED_DIR
set -eu
cases=$1
fixtures=$2
seeds=$3
mkdir -p "$seeds"
for file in "$cases"/*.cases; do
  awk -v fixtures="$fixtures" -v out="$seeds/$(basename "$file" .cases)" '
    function flush() {
      if (pla != "") {
        name = out "-" ++n ".pla"
        if (plc != "") printf "#ZAQ COMMAND +p\n%s%%%%\n%s", pla, plc > name
        else printf "%s", pla > name
        close(name)
      }
      pla = ""; plc = ""
    }
    inside && $0 == "." { inside = 0; next }
    inside { line = $0 (crlf ? "\r\n" : "\n"); if (kind == "pla") pla = pla line; else plc = plc line; next }
    $1 == "case" { flush() }
    ($1 == "copy" || $1 == "copy-crlf") && tolower($2) ~ /\.pla$/ {
      if (pla != "") flush()
      path = fixtures "/" $2
      while ((getline line < path) > 0) pla = pla line ($1 == "copy-crlf" ? "\r\n" : "\n")
      close(path)
    }
    ($1 == "text" || $1 == "text-crlf") && tolower($2) ~ /\.(pla|plc)$/ {
      inside = 1; crlf = $1 == "text-crlf"; kind = tolower(substr($2, length($2) - 2))
      if (kind == "pla" && pla != "") flush()
    }
    END { flush() }
  ' "$file"
done
