#!/usr/bin/env bash
# codegen-sql as a user runs it, against one pass of Qt's XML parser and against SQLAlchemy's
# DDL compiler, at 1,000 and 16,000 tables (three runs each, medians), with the goals met or
# not. Options go to limits.py, for example:
#     bench/limits.sh --sizes 1000,4000,16000 --runs 5 --report out/limits.md
# Builds in build-bench/ (CODEGEN_BENCH_BUILD_DIR overrides it; CODEGEN_JOBS sets the build
# jobs) as bench/run.sh does. Exits 1 when a goal is not met.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CODEGEN_BENCH_BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCODEGEN_BUILD_TESTS=OFF \
    -DCODEGEN_BUILD_BENCH=ON -DCODEGEN_SANITIZE=OFF >/dev/null
cmake --build "$build" -j"${CODEGEN_JOBS:-$(nproc)}" --target codegen-sql bench_gen bench_scan >/dev/null
exec python3 "$root/bench/limits.py" --build "$build" --work "$build/limits-work" "$@"
