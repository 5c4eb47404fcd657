#!/usr/bin/env bash
# Builds the reply-parser fuzz targets with clang in build-fuzz and runs each of them
# for a bounded time (ORV_FUZZ_SECONDS, 20 by default), all at once. Exits non-zero
# when a target finds a crash or a broken promise.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORV_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${ORV_FUZZ_SECONDS:-20}

mkdir -p "$build"
cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
ninja -C "$build" > "$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }

pids=()
names=()
for target in "$build"/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    # New inputs go to the build's corpus; the seeds in the sources stay as they are.
    ASAN_OPTIONS=detect_leaks=1 "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -dict="$root/fuzz/replies.dict" -artifact_prefix="$build/$name-" \
        "$corpus" "$root/fuzz/corpus/${name#fuzz_}" > "$build/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
done

status=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        echo "ok    ${names[$i]}"
    else
        echo "FAIL  ${names[$i]} (log: $build/${names[$i]}.log)"
        tail -n 40 "$build/${names[$i]}.log"
        status=1
    fi
done
exit $status
