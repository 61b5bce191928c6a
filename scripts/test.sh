#!/usr/bin/env bash
# Builds and runs every test twice: in the normal build (warnings are errors) and in the
# address/undefined-behaviour sanitizer build. Exits non-zero when anything fails.
#
#   CODEGEN_TEST_FILTER  ctest -R regular expression, e.g. 'codegen\.platform' (default: all)
#   CODEGEN_JOBS         parallel build and test jobs (default: 8)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

codegen_ensure_packages

ctest_args=(--output-on-failure --no-tests=error -j "$CODEGEN_JOBS")
if [ -n "${CODEGEN_TEST_FILTER:-}" ]; then
    ctest_args+=(-R "$CODEGEN_TEST_FILTER")
fi

status=0

codegen_build build -DCODEGEN_WERROR=ON
(cd build && ctest "${ctest_args[@]}") || status=1

codegen_build build-asan -DCODEGEN_SANITIZE=ON -DCODEGEN_WERROR=ON
(
    cd build-asan
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/../scripts/lsan.supp:print_suppressions=0}
    ctest "${ctest_args[@]}"
) || status=1

if [ $status -ne 0 ]; then
    codegen_log "FAILED"
else
    codegen_log "all tests passed in both builds"
fi
exit $status
