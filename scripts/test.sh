#!/usr/bin/env bash
# Checks the sources' format, then builds and runs every test twice: in the normal build
# (warnings are errors) and in the address/undefined-behaviour sanitizer build, then fuzzes for
# three minutes. Exits non-zero when anything fails.
#
#   CODEGEN_TEST_FILTER  ctest -R regular expression, e.g. 'codegen\.platform' (default: all)
#   CODEGEN_JOBS         parallel build and test jobs (default: 8)
#   CODEGEN_FUZZ_SECONDS length of the fuzzing run (default: 180; 0 skips it)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

codegen_ensure_packages

ctest_args=(--output-on-failure --no-tests=error -j "$CODEGEN_JOBS")
if [ -n "${CODEGEN_TEST_FILTER:-}" ]; then
    ctest_args+=(-R "$CODEGEN_TEST_FILTER")
fi

status=0

# Every C++ file as .clang-format writes it.
if [ -z "${CODEGEN_TEST_FILTER:-}" ] || [[ codegen.format.sources =~ $CODEGEN_TEST_FILTER ]]; then
    ./scripts/check-format.sh || status=1
fi

# The same build as run-example.sh's: what it built is not built again.
codegen_build build "${CODEGEN_BUILD_OPTIONS[@]}"
(cd build && ctest "${ctest_args[@]}") || status=1

codegen_build build-asan -DCODEGEN_SANITIZE=ON -DCODEGEN_WERROR=ON
(
    cd build-asan
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/../scripts/lsan.supp:print_suppressions=0}
    ctest "${ctest_args[@]}"
) || status=1

# --- Fuzzing -----------------------------------------------------------------------------
# A short libFuzzer run over the whole pipeline (fuzz/run.sh, clang, build in build-fuzz). It
# prints a line when it starts and a summary; libFuzzer's output goes to build-fuzz/fuzz.log.
# CODEGEN_FUZZ_SECONDS sets its length (default 180, 0 skips it); a CODEGEN_TEST_FILTER that
# does not match codegen.fuzz skips it too.
fuzz_seconds=${CODEGEN_FUZZ_SECONDS:-180}
if [ -n "${CODEGEN_TEST_FILTER:-}" ] && ! [[ codegen.fuzz.short =~ $CODEGEN_TEST_FILTER ]]; then
    fuzz_seconds=0
fi
if [ "$fuzz_seconds" -gt 0 ]; then
    CODEGEN_FUZZ_BUILD_DIR=$PWD/build-fuzz CODEGEN_FUZZ_LOG=$PWD/build-fuzz/fuzz.log \
        ./fuzz/run.sh "$fuzz_seconds" || status=1
fi
# -------------------------------------------------------------------------------------------

if [ $status -ne 0 ]; then
    codegen_log "FAILED"
else
    codegen_log "all tests passed in both builds"
fi
exit $status
