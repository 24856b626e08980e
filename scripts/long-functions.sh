#!/usr/bin/env bash
# Lists the C++ functions longer than LIMIT lines (default 100), signature to closing brace,
# longest first; exits 1 when there is one. Needs Universal Ctags.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
LIMIT="${1:-100}"
cd "$ROOT"
git ls-files '*.cpp' '*.h' |
  ctags -L - --languages=C++ --language-force=C++ --kinds-C++=f --fields=+ne -o - |
  awk -F'\t' -v limit="$LIMIT" '{
      line = ""; end = ""
      for (i = 4; i <= NF; i++) {
        if ($i ~ /^line:/) line = substr($i, 6)
        if ($i ~ /^end:/) end = substr($i, 5)
      }
      if (line != "" && end != "" && end - line + 1 > limit)
        printf "%d\t%s:%s\t%s\n", end - line + 1, $2, line, $1
    }' | sort -rn | { ! grep .; }
