#!/usr/bin/env bash
# Runs every benchmark against a release build (make bench).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build dir}" && pwd)
for exe in "$build"/bin/*_bench "$build"/bench/*/*_bench; do
  [[ -x "$exe" ]] && { echo "== $(basename "$exe")"; "$exe"; }
done
[[ -x "$here/http/run.sh" ]] && { echo "== http: framework route vs nginx"; "$here/http/run.sh" "$build/bin/http_bench_server"; }
echo "== pages: cached pages vs nginx"
"$here/pages/run.sh" "$build"
echo "== attack: the cached main page under hostile clients"
"$here/attack/run.sh" "$build"
echo "== search: full-text against LIKE at 1,000 and 100,000 articles"
"$here/search/run.sh" "$build"
