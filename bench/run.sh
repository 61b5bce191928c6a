#!/usr/bin/env bash
# Builds and runs the pipeline benchmark against the DOM baseline at 1,000, 4,000 and 16,000
# tables (five runs each, medians). Options go to bench_pipeline, for example:
#     bench/run.sh --sizes 1000,16000 --runs 3
# The build lives in build-bench/ (CODEGEN_BENCH_BUILD_DIR overrides it); the generated
# descriptions and the scripts of the last run are kept under build-bench/bench-work/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CODEGEN_BENCH_BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCODEGEN_BUILD_TESTS=OFF \
    -DCODEGEN_BUILD_BENCH=ON -DCODEGEN_SANITIZE=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target bench_pipeline >/dev/null
exec "$build/bench/bench_pipeline" --work "$build/bench-work" "$@"
