#!/usr/bin/env bash
# Runs every libFuzzer target briefly, as a test: builds them with clang in
# BUILD_DIR and runs each for SECONDS on a copy of its seed corpus
# (platform/*/fuzz/corpus), so that the corpus in the tree is never written.
#   scripts/fuzz.sh BUILD_DIR [SECONDS]
# A crash, a leak or a sanitizer report fails it, and the reproducer is left in
# BUILD_DIR/artifacts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
seconds=${2:-30}
targets=(platform_http_request_fuzz:platform/http/fuzz/corpus
         templates_parser_fuzz:platform/templates/fuzz/corpus)

CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANTA_FUZZ=ON -DKORVANTA_TESTS=OFF >/dev/null
names=()
for t in "${targets[@]}"; do names+=("${t%%:*}"); done
cmake --build "$build" -j "${JOBS:-4}" --target "${names[@]}" >/dev/null

mkdir -p "$build/artifacts"
status=0
for t in "${targets[@]}"; do
  name=${t%%:*}
  corpus="$build/corpus/$name"
  rm -rf "$corpus" && mkdir -p "$corpus"
  cp "$root/${t#*:}"/* "$corpus/"
  if "$build/bin/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=0 -artifact_prefix="$build/artifacts/$name-" "$corpus" \
       >"$build/$name.log" 2>&1; then
    echo "$name: no crash in ${seconds} s ($(ls "$corpus" | wc -l) inputs)"
  else
    echo "$name: FAILED, see $build/$name.log"
    tail -40 "$build/$name.log"
    status=1
  fi
done
exit $status
