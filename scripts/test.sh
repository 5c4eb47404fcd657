#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal build and
# one with AddressSanitizer and UndefinedBehaviorSanitizer. Any sanitizer report fails.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
bash scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:suppressions=$top/scripts/asan.supp"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
jobs="$(nproc)"
status=0

run_variant() {
    local name="$1"; shift
    local dir="$top/build-test-$name"
    echo "=== $name build ==="
    cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null
    ninja -C "$dir"
    echo "=== $name tests ==="
    local rc=0
    (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300) 2>&1 | tee "$dir/ctest.log" || rc=$?
    if grep -Eq "ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: (Address|Undefined)" "$dir/ctest.log" \
        "$dir"/Testing/Temporary/LastTest.log 2>/dev/null; then
        echo "Sanitizer report in the $name run"
        rc=1
    fi
    return $rc
}

run_variant normal || status=1
run_variant sanitize -DORV_SANITIZE=ON || status=1

if [ -x scripts/run-fuzz.sh ] || [ -f scripts/run-fuzz.sh ]; then
    echo "=== fuzz ==="
    bash scripts/run-fuzz.sh || status=1
fi
exit $status
