#!/usr/bin/env bash
# Seeded random upgrades (upgrade_random.py) against a throwaway PostgreSQL 15 cluster: pairs of
# an old description (a golden fixture) and a mutated new one; the upgrade must keep every row
# and leave the schemas exactly as the new scripts create them.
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

mkdir "$work/cases"
PSQL=$psql_bin PGHOST=$cluster PGUSER=postgres \
    python3 "$(dirname "${BASH_SOURCE[0]}")/upgrade_random.py" "$codegen" "$fixtures" "$work/cases"
