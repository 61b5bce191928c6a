#!/usr/bin/env bash
# Builds and installs the library and codegen-sql, then writes the PostgreSQL scripts of the
# bundled example services.
#
#   CODEGEN_PREFIX   install prefix (default: out/install)
#   CODEGEN_JOBS     parallel build jobs (default: 8)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

codegen_ensure_packages
codegen_build build
prefix=${CODEGEN_PREFIX:-$PWD/out/install}
cmake --install build --prefix "$prefix"
codegen_log "installed into $prefix"

cli=build/tools/codegen-sql
if [ ! -x "$cli" ]; then
    codegen_log "no $cli in this build; nothing to run"
    exit 0
fi

# Each description file of examples/xml/ is one service; the others are found through the
# configuration directory's xml folder.
output=out/example
mkdir -p "$output"
shopt -s nullglob
services=(examples/xml/*.xml)
if [ ${#services[@]} -eq 0 ]; then
    codegen_log "no service description under examples/xml/"
    exit 1
fi
for service in "${services[@]}"; do
    "$cli" --exercise 1 --config-dir examples --output-dir "$output" "$service"
done
codegen_log "scripts written to $output:"
ls -1 "$output" >&2
