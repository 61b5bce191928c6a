#!/usr/bin/env bash
# Proves that a change leaves the generated scripts byte for byte as they were:
#     bench/compare-output.sh save    # before the change: keep the scripts as the reference
#     bench/compare-output.sh check   # after it: generate again and compare
# Sizes default to 1000,4000,16000 (BENCH_SIZES overrides, comma-separated). Uses the build of
# bench/run.sh (build-bench/, or CODEGEN_BENCH_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CODEGEN_BENCH_BUILD_DIR:-$root/build-bench}
sizes=${BENCH_SIZES:-1000,4000,16000}
work=$build/bench-compare
mode=${1:-}
case "$mode" in
save | check) ;;
*)
    echo "usage: $0 save|check" >&2
    exit 2
    ;;
esac

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCODEGEN_BUILD_TESTS=OFF \
    -DCODEGEN_BUILD_BENCH=ON -DCODEGEN_SANITIZE=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target bench_pipeline >/dev/null
rm -rf "$work/out"
"$build/bench/bench_pipeline" --no-baseline --runs 1 --sizes "$sizes" --work "$work" >/dev/null

if [ "$mode" = save ]; then
    rm -rf "$work/reference"
    cp -r "$work/out" "$work/reference"
    echo "saved reference scripts:"
    (cd "$work/reference" && find . -name '*.sql' -printf '  %p %s bytes\n' | sort)
    exit 0
fi

if [ ! -d "$work/reference" ]; then
    echo "$0: no reference yet; run '$0 save' before the change" >&2
    exit 2
fi
status=0
for size in ${sizes//,/ }; do
    if [ ! -d "$work/reference/$size" ]; then
        echo "MISSING  reference for $size tables (run '$0 save' with the same sizes)"
        status=1
        continue
    fi
    for ref in "$work/reference/$size"/*.sql; do
        out="$work/out/$size/$(basename "$ref")"
        if [ ! -f "$out" ]; then
            echo "MISSING  $out"
            status=1
        elif cmp -s "$ref" "$out"; then
            echo "same     $size/$(basename "$ref") ($(stat -c %s "$out") bytes)"
        else
            echo "DIFFERS  $size/$(basename "$ref")"
            diff -u "$ref" "$out" | head -20
            status=1
        fi
    done
done
exit $status
