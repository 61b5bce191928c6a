#!/usr/bin/env bash
# Fuzzes the whole pipeline (read, build, generateData, the scripts of both schemas) with
# libFuzzer under the address and undefined-behaviour sanitizers:
#     fuzz/run.sh [--no-build] [seconds] [jobs]
# seconds defaults to 180 and jobs to 1; a long run on every core is, for example,
#     fuzz/run.sh 1800 "$(nproc)"
# Builds with clang++ in build-fuzz/ (CODEGEN_FUZZ_BUILD_DIR overrides it; --no-build takes the
# build as it is). The corpus grows in <build>/fuzz-corpus, seeded from the descriptions under
# tests/data and examples. Whatever libFuzzer finds (crash-*, leak-*, timeout-*, oom-*) lands
# in <build>/fuzz-findings and makes the script exit non-zero; replay a finding with
# <build>/fuzz/fuzz_service <file>, and once it is fixed keep it as tests/data/fuzz/<name>.xml,
# where codegen.fuzz.replay runs it in every build. CODEGEN_FUZZ_ARGS adds libFuzzer options,
# for example -ignore_crashes=1 to go on after a finding when jobs > 1.
#
# libFuzzer's own output goes to a log file (CODEGEN_FUZZ_LOG, by default
# <build>/fuzz-logs/<date>.log); the script prints one line when it starts, the latest figures in
# place of it while it runs on a terminal, and a summary at the end: executions, corpus size,
# coverage and findings. On a finding it also prints the end of the log, where the report is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CODEGEN_FUZZ_BUILD_DIR:-$root/build-fuzz}
build_it=1
if [ "${1:-}" = --no-build ]; then
    build_it=0
    shift
fi
seconds=${1:-180}
jobs=${2:-1}
# libFuzzer takes 0 for no limit at all; a run of no time is no run.
if ! [[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]]; then
    echo "fuzz/run.sh: not fuzzing: '$seconds' is no positive number of seconds" >&2
    exit 2
fi

if [ $build_it -eq 1 ]; then
    CXX=${CODEGEN_FUZZ_CXX:-clang++} cmake -S "$root" -B "$build" -DCODEGEN_FUZZ=ON \
        -DCODEGEN_BUILD_TESTS=OFF -DCODEGEN_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" -j "${CODEGEN_JOBS:-8}" --target fuzz_service >/dev/null
fi

corpus=$build/fuzz-corpus
seeds=$build/fuzz-seeds
findings=$build/fuzz-findings
mkdir -p "$corpus" "$findings"
rm -rf "$seeds"
mkdir -p "$seeds"
find "$root/tests/data" "$root/examples" -name '*.xml' -type f 2>/dev/null | while read -r f; do
    rel=${f#"$root"/}
    cp "$f" "$seeds/${rel//\//_}"
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}

args=(-dict="$root/fuzz/service.dict" -max_total_time="$seconds" -timeout=30
      -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$findings/" -print_final_stats=1)
if [ "$jobs" -gt 1 ]; then
    args+=(-fork="$jobs")
fi
read -r -a extra <<<"${CODEGEN_FUZZ_ARGS:-}"
args+=("${extra[@]}")
log=${CODEGEN_FUZZ_LOG:-$build/fuzz-logs/$(date -u +%Y%m%d-%H%M%S).log}
mkdir -p "$(dirname "$log")"
: >"$log"

# The figures of libFuzzer's latest status line ("#N ... cov: C ft: F corp: K ..."), as
# "executions N, coverage C edges / F features"; empty before the first one.
figures() {
    local line
    line=$(grep -aE '^#[0-9]+' "$log" 2>/dev/null | tail -n 1) || true
    [ -n "$line" ] || return 0
    local execs cov ft
    execs=$(sed -E 's/^#([0-9]+).*/\1/' <<<"$line")
    cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$line")
    ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$line")
    printf 'executions %s, coverage %s edges / %s features' "$execs" "${cov:-?}" "${ft:-?}"
}

# What libFuzzer writes for a failure: a crash, a leak, a hang (-timeout) or too much memory.
count_findings() {
    find "$findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
        -o -name 'oom-*' \) | wc -l
}
findings_before=$(count_findings)
touch "$log.start"
echo "fuzz/run.sh: fuzzing for ${seconds}s with $jobs job(s); libFuzzer's log: $log" >&2
progress=
if [ -t 2 ]; then
    (
        start=$(date +%s)
        while sleep 10; do
            printf '\r\033[Kfuzz/run.sh: %ss: %s' "$(($(date +%s) - start))" "$(figures)" >&2
        done
    ) &
    progress=$!
fi
status=0
(cd "$build" && "$build/fuzz/fuzz_service" "${args[@]}" "$corpus" "$seeds") >>"$log" 2>&1 || status=$?
if [ -n "$progress" ]; then
    kill "$progress" 2>/dev/null || true
    wait "$progress" 2>/dev/null || true
    printf '\r\033[K' >&2
fi
findings_after=$(count_findings)
new_findings=$((findings_after - findings_before))
summary="$(figures); corpus $(find "$corpus" -type f | wc -l) inputs; findings $new_findings"
# A slow unit is no finding: its time is the machine's as much as the input's (-timeout is the
# check for a hang); it is named so that it can be looked at.
slow=$(find "$findings" -type f -name 'slow-unit-*' -newer "$log.start" | wc -l)
if [ "$slow" -gt 0 ]; then
    summary="$summary; slow inputs (over 10 s, kept as $findings/slow-unit-*) $slow"
fi
# The inputs run: the final statistics, or (forked jobs) the latest status line.
executed=$(sed -nE 's/^stat::number_of_executed_units: ([0-9]+).*/\1/p' "$log" | tail -n 1)
[ -n "$executed" ] || executed=$(grep -aoE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#') || true
if [ $status -eq 0 ] && [ "$new_findings" -eq 0 ] && [ "${executed:-0}" -eq 0 ]; then
    echo "fuzz/run.sh: libFuzzer ran no input in ${seconds}s (exit $status); the end of $log:" >&2
    tail -n 20 "$log" >&2
    exit 1
fi
if [ $status -ne 0 ] || [ "$new_findings" -gt 0 ]; then
    echo "fuzz/run.sh: libFuzzer found something (exit $status) in ${seconds}s: $summary" >&2
    echo "fuzz/run.sh: findings in $findings; the end of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
fi
echo "fuzz/run.sh: no findings in ${seconds}s: $summary" >&2
