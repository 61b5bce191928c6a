#!/usr/bin/env bash
# Checks the sources' format, then builds and runs every test twice: in the normal build
# (warnings are errors) and in the address/undefined-behaviour sanitizer build, then fuzzes for
# three minutes. Exits non-zero when anything fails.
#
#   CODEGEN_TEST_FILTER  ctest -R regular expression, e.g. 'codegen\.platform' (default: all)
#   CODEGEN_JOBS         parallel build and test jobs (default: 8)
#   CODEGEN_FUZZ_SECONDS length of the fuzzing run (default: 180; 0 skips it)
#
# The last line says "all tests passed in both builds" only when everything ran and passed. What
# did not run (a test ctest reports as skipped, the fuzzing run left out) is named there instead;
# skips alone do not make the exit status non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

# The suite compares with the golden files; it never rewrites them.
unset CODEGEN_UPDATE_GOLDEN

codegen_ensure_packages

ctest_args=(--output-on-failure --no-tests=error -j "$CODEGEN_JOBS")
if [ -n "${CODEGEN_TEST_FILTER:-}" ]; then
    ctest_args+=(-R "$CODEGEN_TEST_FILTER")
fi

status=0
not_run=()

# run_ctest <build dir> [environment assignments...]: ctest there; the tests it reports as not run
# and the cases a QTest program skipped (QSKIP, found in the tests' output) go into not_run.
run_ctest() {
    local dir=$1 rc=0 test
    shift
    rm -f "$dir/ctest-junit.xml"
    (cd "$dir" && env "$@" ctest "${ctest_args[@]}" --output-junit "$PWD/ctest-junit.xml") 2>&1 |
        tee "$dir/ctest.log" || rc=$?
    while read -r test; do
        not_run+=("$test in $dir")
    done < <(sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \((Skipped|Not Run|Disabled)\)$/\1/p' \
                 "$dir/ctest.log"
             sed -nE 's/^SKIP   : (.*)$/\1/p' "$dir/ctest-junit.xml" 2>/dev/null)
    return $rc
}

# Every C++ file as .clang-format writes it.
if [ -z "${CODEGEN_TEST_FILTER:-}" ] || [[ codegen.format.sources =~ $CODEGEN_TEST_FILTER ]]; then
    ./scripts/check-format.sh || status=1
fi

# The same build as run-example.sh's: what it built is not built again.
codegen_build build "${CODEGEN_BUILD_OPTIONS[@]}"
run_ctest build || status=1

codegen_build build-asan -DCODEGEN_SANITIZE=ON -DCODEGEN_WERROR=ON
run_ctest build-asan \
    "ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1}" \
    "UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}" \
    "LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}" \
    || status=1

# --- Fuzzing -----------------------------------------------------------------------------
# A short libFuzzer run over the whole pipeline (fuzz/run.sh, clang, build in build-fuzz). It
# prints a line when it starts and a summary; libFuzzer's output goes to build-fuzz/fuzz.log.
# CODEGEN_FUZZ_SECONDS sets its length (default 180, 0 skips it); a CODEGEN_TEST_FILTER that
# does not match codegen.fuzz skips it too.
fuzz_seconds=${CODEGEN_FUZZ_SECONDS:-180}
if ! [[ $fuzz_seconds =~ ^[0-9]+$ ]]; then
    codegen_log "CODEGEN_FUZZ_SECONDS is no number of seconds: '$fuzz_seconds'"
    status=1
    not_run+=("fuzzing (CODEGEN_FUZZ_SECONDS=$fuzz_seconds)")
elif [ -n "${CODEGEN_TEST_FILTER:-}" ] && ! [[ codegen.fuzz.short =~ $CODEGEN_TEST_FILTER ]]; then
    codegen_log "no fuzzing: CODEGEN_TEST_FILTER does not match codegen.fuzz.short"
    not_run+=("fuzzing (CODEGEN_TEST_FILTER=$CODEGEN_TEST_FILTER)")
elif [ "$fuzz_seconds" -eq 0 ]; then
    codegen_log "no fuzzing: CODEGEN_FUZZ_SECONDS=0"
    not_run+=("fuzzing (CODEGEN_FUZZ_SECONDS=0)")
else
    CODEGEN_FUZZ_BUILD_DIR=$PWD/build-fuzz CODEGEN_FUZZ_LOG=$PWD/build-fuzz/fuzz.log \
        ./fuzz/run.sh "$fuzz_seconds" || status=1
fi
# -------------------------------------------------------------------------------------------

not_run_text=
if [ ${#not_run[@]} -gt 0 ]; then
    not_run_text=$(printf '%s, ' "${not_run[@]}")
    not_run_text=${not_run_text%, }
fi
if [ $status -ne 0 ]; then
    codegen_log "FAILED${not_run_text:+; not run: $not_run_text}"
elif [ -n "$not_run_text" ]; then
    codegen_log "NOT EVERYTHING RAN: $not_run_text; the tests that ran passed"
else
    codegen_log "all tests passed in both builds"
fi
exit $status
