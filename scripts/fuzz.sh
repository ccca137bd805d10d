#!/usr/bin/env bash
# scripts/fuzz.sh SECONDS [NAME...]: runs every libFuzzer target (or the named ones) in
# parallel for SECONDS each, on the clang ASan/UBSan build (the one scripts/test.sh
# makes, outside the tree: scripts/build_dirs.sh; built first).
# Each target works on its own copy of its seed corpus in build/fuzz/NAME/corpus and
# keeps what it finds (crashes, slow inputs, leaks) in build/fuzz/NAME/findings; its log
# is build/fuzz/NAME/log.  Exits non-zero if any target found something.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: bash scripts/fuzz.sh SECONDS [NAME...]" >&2
  exit 2
fi
seconds=$1; shift
source scripts/build_dirs.sh
bash scripts/setup.sh || exit 1
bash scripts/build.sh "$asan_dir" -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON -DVORN_FUZZ=ON \
  -DVORN_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null || exit 1

manifest=$asan_dir/fuzz-targets
if [ $# -gt 0 ]; then names=("$@"); else mapfile -t names < <(ls "$manifest"); fi
pids=()
for name in "${names[@]}"; do
  if [ ! -f "$manifest/$name" ]; then
    echo "no fuzz target named $name (see $manifest)" >&2
    exit 2
  fi
  { read -r binary; read -r seeds; } < "$manifest/$name"
  work=build/fuzz/$name
  rm -rf "$work/corpus"
  mkdir -p "$work/corpus" "$work/findings"
  if [ -n "$seeds" ] && [ -d "$seeds" ]; then
    cp -r "$seeds"/. "$work/corpus/" 2>/dev/null
  fi
  "$binary" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -timeout=10 -artifact_prefix="$work/findings/" -print_final_stats=1 "$work/corpus" \
    > "$work/log" 2>&1 &
  pids+=("$!:$name")
done
status=0
for entry in "${pids[@]}"; do
  pid=${entry%%:*}; name=${entry#*:}
  if wait "$pid"; then
    echo "$name: nothing found"
  else
    echo "$name: FOUND something, see build/fuzz/$name/findings and build/fuzz/$name/log"
    status=1
  fi
done
exit $status
