#!/usr/bin/env bash
# Applies the expected scripts of every SqlGenerator golden case to a throwaway PostgreSQL 15
# cluster, twice (the second time with standard_conforming_strings off), each case in a
# database of its own: the global script before the exercise script. The golden test makes sure
# the generator writes exactly these files, so a script that PostgreSQL rejects is caught here
# even when no example service produces it.
#
# Usage: apply-goldens.sh GOLDEN_DIR   (tests/data/sql: one directory per case, scripts in expected/)
# PG_BINDIR selects the server binaries (default /usr/lib/postgresql/15/bin).
# A case may hold check.sql, run after the scripts: statements that fail on rows the scripts'
# objects get wrong (a view that joins by the wrong key).
# The scripts create neither schemas nor roles: they are made from the scripts' own SET SEARCH_PATH
# and GRANT lines. A table of another schema that a foreign key references gets a stand-in with
# that column as integer primary key. The cluster listens on a Unix socket in its own temporary
# directory only and is stopped and removed whatever happens; a server that can not be started
# fails the test.
set -euo pipefail

golden=${1:?usage: apply-goldens.sh GOLDEN_DIR}
source "$(dirname "${BASH_SOURCE[0]}")/cluster.sh"
pg_cluster_init codegen-pgg
pg_cluster_start

psql_run() { "$psql_bin" -X -q -v ON_ERROR_STOP=1 -h "$cluster" -U postgres "$@"; }

failures=0
cases=0
for case_dir in "$golden"/*/; do
    case_name=$(basename "$case_dir")
    # The global script first: an exercise script may select from the global schema.
    scripts=()
    for f in "$case_dir"expected/*.sql; do
        if [[ $f != *_ex_*.sql ]]; then scripts+=("$f"); fi
    done
    for f in "$case_dir"expected/*_ex_*.sql; do
        if [[ -e $f ]]; then scripts+=("$f"); fi
    done
    [[ ${#scripts[@]} -gt 0 ]] || die "$case_name: no expected scripts"
    cases=$((cases + 1))

    db=golden_$(echo "$case_name" | tr -c 'a-z0-9\n' '_')
    setup=$work/$db.setup.sql
    {
        echo "CREATE DATABASE $db;"
        echo "\\connect $db"
        # Roles are cluster-wide: create each only once.
        { grep -ho 'TO kor_[a-z0-9_]*;' "${scripts[@]}" || true; } | sed 's/^TO \(.*\);$/\1/' | sort -u |
            while read -r role; do
                echo "SELECT 'CREATE ROLE $role' WHERE NOT EXISTS"
                echo "    (SELECT 1 FROM pg_roles WHERE rolname = '$role') \\gexec"
            done
        own=$({ grep -ho '^SET SEARCH_PATH TO [a-z0-9_]*' "${scripts[@]}" || true; } | sed 's/.* //' | sort -u)
        for schema in $own; do echo "CREATE SCHEMA $schema;"; done
        { grep -ho 'REFERENCES [a-z0-9_]*\.[a-z0-9_]* ([a-z0-9_]*)' "${scripts[@]}" || true; } |
            sort -u |
            while read -r _ qualified column; do
                schema=${qualified%%.*}
                grep -qx "$schema" <<<"$own" && continue
                echo "CREATE SCHEMA IF NOT EXISTS $schema;"
                echo "CREATE TABLE IF NOT EXISTS $qualified (${column//[()]/} integer PRIMARY KEY);"
            done
    } >"$setup"
    if ! out=$(psql_run -d postgres -f "$setup" 2>&1); then
        echo "FAIL: $case_name: setting up the database failed: $out" >&2
        failures=$((failures + 1))
        continue
    fi
    # The second run where standard_conforming_strings is off, as a server, database or role
    # may set it: every literal must read the same.
    for round in 1 2; do
        options=
        [[ $round -eq 2 ]] && options='-c standard_conforming_strings=off'
        for f in "${scripts[@]}"; do
            if ! out=$(PGOPTIONS=$options psql_run -d "$db" -f "$f" 2>&1); then
                echo "FAIL: $case_name: $(basename "$f") (run $round):"$'\n'"$out" >&2
                failures=$((failures + 1))
            fi
        done
    done
    # A case's check.sql reads rows back through what the scripts made, failing on a wrong one.
    if [[ -e ${case_dir}check.sql ]] && ! out=$(psql_run -d "$db" -f "${case_dir}check.sql" 2>&1); then
        echo "FAIL: $case_name: check.sql:"$'\n'"$out" >&2
        failures=$((failures + 1))
    fi
done

[[ $cases -gt 0 ]] || die "no golden cases under $golden"
if [[ $failures -gt 0 ]]; then
    echo "$failures script run(s) failed" >&2
    exit 1
fi
echo "The expected scripts of $cases golden cases applied twice on" \
    "$("$pg_bindir/postgres" --version)."
