#!/usr/bin/env bash
# Builds and installs the library and codegen-sql, then writes the PostgreSQL scripts of the
# bundled example services (examples/xml/) and says where they are and in which order they apply.
#
#   CODEGEN_PREFIX    install prefix (default: out/install)
#   CODEGEN_EXERCISE  exercise number of the exercise scripts (default: 1)
#   CODEGEN_JOBS      parallel build jobs (default: 8)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

codegen_ensure_packages
codegen_build build "${CODEGEN_BUILD_OPTIONS[@]}"
prefix=${CODEGEN_PREFIX:-$PWD/out/install}
cmake --install build --prefix "$prefix" >/dev/null
codegen_log "installed into $prefix"

# The installed program, so that the example also shows the installation works.
cli=$prefix/bin/codegen-sql
if [ ! -x "$cli" ]; then
    codegen_log "$cli was not installed"
    exit 1
fi
codegen_log "codegen-sql: $cli (the same program as build/tools/codegen-sql)"

exercise=${CODEGEN_EXERCISE:-1}
output=out/example
rm -rf "$output"
shopt -s nullglob
services=(examples/xml/*.xml)
if [ ${#services[@]} -eq 0 ]; then
    codegen_log "no service description under examples/xml/"
    exit 1
fi
# Each description file is one service; the services it refers to are found through the
# configuration directory's xml folder (--config-dir examples).
for service in "${services[@]}"; do
    "$cli" --exercise "$exercise" --config-dir examples --output-dir "$output" "$service"
done

# A global script names the services it depends on in "-- DEPENDS: <abbreviation>" lines; those
# services' scripts go first.
order=$(
    for global in "$output"/*.sql; do
        abbr=$(basename "$global" .sql)
        [[ $abbr == *_ex_* ]] && continue
        echo "$abbr $abbr"
        sed -n 's/^-- DEPENDS: \(.*\)$/\1/p' "$global" | while read -r dep; do
            echo "$dep $abbr"
        done
    done | tsort
)

echo
echo "PostgreSQL scripts of the example services (exercise $exercise) in $output/:"
step=1
for abbr in $order; do
    for script in "$output/$abbr.sql" "$output/${abbr}_ex_$exercise.sql"; do
        [ -f "$script" ] || continue
        if [ -s "$script" ]; then
            printf '  %d. %s\n' "$step" "$script"
            step=$((step + 1))
        else
            printf '     %s (empty: %s has nothing in this schema)\n' "$script" "$abbr"
        fi
    done
done
roles=$(if [ "$exercise" -gt 0 ]; then echo kor_ex_00; else printf 'kor_%s ' $order; fi)
cat <<EOF

Apply them in that order, each all or nothing: psql -1 -v ON_ERROR_STOP=1 -f <script>.
They create neither schemas nor roles: first create the schemas $(echo $order | sed 's/ /, /g'), ex_$exercise
and the roles $(echo $roles | sed 's/ /, /g'), kor_ro, and grant the roles USAGE on the schemas
(README.md, "The example services and codegen-sql", gives the statements).
EOF
