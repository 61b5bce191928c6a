#!/usr/bin/env bash
# Seeded random upgrades (upgrade_random.py) against a throwaway PostgreSQL 15 cluster: pairs of
# an old description (a golden fixture) and a mutated new one; the upgrade must keep every row
# and leave the schemas exactly as the new scripts create them.
#
# First the README's example: examples/upgrade/fleet.xml upgrades examples/xml/fleet.xml in a
# database with rows, keeps the renamed column's values, and refuses to run a second time.
#
# Usage: apply-upgrades.sh CODEGEN_SQL FIXTURE_DIR
# CODEGEN_UPGRADE_SEED (default 22), CODEGEN_UPGRADE_CASES (default 220) and CODEGEN_UPGRADE_JOBS
# (default 3) choose the run; the same seed gives the same cases.
set -euo pipefail

codegen=${1:?usage: apply-upgrades.sh CODEGEN_SQL FIXTURE_DIR}
fixtures=${2:?usage: apply-upgrades.sh CODEGEN_SQL FIXTURE_DIR}
source "$(dirname "${BASH_SOURCE[0]}")/cluster.sh"
pg_cluster_init codegen-pgu
pg_cluster_start

psql_run() { PGOPTIONS="-c client_min_messages=warning" "$psql_bin" -X -q -At -v ON_ERROR_STOP=1 -h "$cluster" -U postgres "$@"; }
examples=$(dirname "${BASH_SOURCE[0]}")/../../examples
out=$work/example
for f in depot fleet; do
    "$codegen" -q -c "$examples" -e 1 -o "$out/v1" "$examples/xml/$f.xml"
done
"$codegen" -q -c "$examples" -e 1 --upgrade-from "$examples/xml/fleet.xml" -o "$out/v2" \
    "$examples/upgrade/fleet.xml"
psql_run -d postgres -c "CREATE DATABASE example;"
psql_run -d example -c "CREATE ROLE kor_ex_00; CREATE ROLE kor_ro;
    CREATE SCHEMA depot; CREATE SCHEMA fleet; CREATE SCHEMA ex_1;"
for f in depot.sql depot_ex_1.sql fleet.sql fleet_ex_1.sql; do
    psql_run -1 -d example -f "$out/v1/$f" >/dev/null
done
psql_run -d example -c "INSERT INTO fleet.vehicle (registration) VALUES ('HH-X 1');"
for f in fleet_upgrade.sql fleet_ex_1_upgrade.sql; do
    psql_run -1 -d example -f "$out/v2/$f" >/dev/null
done
got=$(psql_run -d example -c "SELECT id, plate, mileage_km FROM fleet.vehicle;")
[[ $got == "1|HH-X 1|0" ]] || die "the example upgrade kept '$got' of the vehicle row"
if psql_run -1 -d example -f "$out/v2/fleet_upgrade.sql" >"$out/again.log" 2>&1 ||
    ! grep -q 'upgrade refused: table fleet.vehicle has the columns' "$out/again.log"; then
    cat "$out/again.log" >&2
    die "the example upgrade applied a second time"
fi
echo "The README's upgrade example applied on $("$pg_bindir/postgres" --version)."

mkdir "$work/cases"
PSQL=$psql_bin PGHOST=$cluster PGUSER=postgres \
    python3 "$(dirname "${BASH_SOURCE[0]}")/upgrade_random.py" "$codegen" "$fixtures" "$work/cases"
