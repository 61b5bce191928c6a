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
before=$(find "$findings" -type f | wc -l)
status=0
(cd "$build" && "$build/fuzz/fuzz_service" "${args[@]}" "$corpus" "$seeds") || status=$?
after=$(find "$findings" -type f | wc -l)
if [ $status -ne 0 ] || [ "$after" -gt "$before" ]; then
    echo "fuzz/run.sh: libFuzzer found something (exit $status); see $findings" >&2
    exit 1
fi
echo "fuzz/run.sh: no findings in ${seconds}s; corpus: $(find "$corpus" -type f | wc -l) inputs"
