#!/usr/bin/env bash
# Runs every benchmark against a release build (make bench).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build dir}" && pwd)
for b in "$build"/bench/*/; do
  for exe in "$b"*_bench; do
    [[ -x "$exe" ]] && { echo "== $(basename "$exe")"; "$exe"; }
  done
done
[[ -x "$here/http/run.sh" ]] && { echo "== http: framework route vs nginx"; "$here/http/run.sh" "$build"; }
echo "== pages: cached pages vs nginx"
"$here/pages/run.sh" "$build"
