#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (FUZZ_SECONDS, default 60) starting from its corpus in tests/fuzz/corpus.
set -euo pipefail
export LC_ALL=C.UTF-8  # UTF-8 names and texts (window titles, paths) whatever the caller's locale
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
build="$root/build-fuzz"
CXX=clang++ cmake -S "$root/tests/fuzz" -B "$build" -G Ninja >/dev/null
cmake --build "$build"
status=0
for target in instance_message status_text; do
  scratch=$(mktemp -d)
  echo "fuzz: $target for ${seconds}s"
  if ! (cd "$scratch" && "$build/fuzz_$target" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
        "$scratch" "$root/tests/fuzz/corpus/$target" > "$scratch/log" 2>&1); then
    status=1
    tail -n 40 "$scratch/log"
    cp "$scratch"/crash-* "$root/build-fuzz/" 2>/dev/null || true
    echo "fuzz: $target FAILED (reproducer copied to build-fuzz/)"
  else
    grep -E 'stat::number_of_executed_units' "$scratch/log" || true
  fi
  rm -rf "$scratch"
done
exit $status
