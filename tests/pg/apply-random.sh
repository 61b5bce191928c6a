#!/usr/bin/env bash
# Seeded random service descriptions against a throwaway PostgreSQL 15 cluster: a case meant to
# be valid must be accepted, and its scripts (the second service's, then the main service's,
# each global before exercise, each all or nothing) must apply twice in a database of its own,
# leave exactly the tables its descriptions name in the schemas they belong to, and take one
# INSERT into every table, which must fire the notifications on insert; a case with a mistake
# must be refused with the message its mistake calls for.
#
# Usage: apply-random.sh GENERATOR FIXTURE_DIR KEEP_DIR
#   GENERATOR    the codegen_random_cases program
#   FIXTURE_DIR  kept failing cases (tests/data/random/<name>/), replayed in every run
#   KEEP_DIR     where a failing case is copied, to be kept as a fixture
# CODEGEN_RANDOM_SEEDS (default "1 2 3": every run of a commit tests the same cases) and
# CODEGEN_RANDOM_CASES (default 100 per seed) choose the run; the seed "clock" stands for the
# current time, for a longer run that tries new cases, e.g.
#     CODEGEN_RANDOM_SEEDS=clock CODEGEN_RANDOM_CASES=2000
# CODEGEN_RANDOM_SEED=S runs seed S alone. Every seed is printed, and a failure names the
# setting that repeats it. CODEGEN_RANDOM_JOBS (default 4) sets the psql processes at a time.
# CODEGEN_RANDOM_KEEP_WORK=DIR keeps all cases, scripts and psql output there.
set -euo pipefail

generator=${1:?usage: apply-random.sh GENERATOR FIXTURE_DIR KEEP_DIR}
fixture_dir=${2:?usage: apply-random.sh GENERATOR FIXTURE_DIR KEEP_DIR}
keep_dir=${3:?usage: apply-random.sh GENERATOR FIXTURE_DIR KEEP_DIR}
seeds=()
for seed in ${CODEGEN_RANDOM_SEED:-${CODEGEN_RANDOM_SEEDS:-1 2 3}}; do
    [[ $seed == clock ]] && seed=$(date +%s)
    [[ $seed =~ ^[0-9]+$ ]] || { echo "ERROR: '$seed' is no seed" >&2; exit 1; }
    seeds+=("$seed")
done
[[ ${#seeds[@]} -gt 0 ]] || { echo "ERROR: no seed" >&2; exit 1; }
cases=${CODEGEN_RANDOM_CASES:-100}
jobs=${CODEGEN_RANDOM_JOBS:-4}
echo "random cases: seeds ${seeds[*]}, $cases cases each"

source "$(dirname "${BASH_SOURCE[0]}")/cluster.sh"
pg_cluster_init codegen-pgr
pg_cluster_start

# The reserved words the library refuses are the server's own.
words_file=$(dirname "${BASH_SOURCE[0]}")/../../Common/CodeGen/sql/postgres-reserved-words.txt
server_words=$("$psql_bin" -X -q -At -F $'\t' -h "$cluster" -U postgres -d postgres -c \
    "SELECT word, catcode FROM pg_get_keywords() WHERE catcode IN ('R', 'T') ORDER BY word")
if [[ $server_words != "$(grep -v '^#' "$words_file")" ]]; then
    diff <(echo "$server_words") <(grep -v '^#' "$words_file") >&2 || true
    die "$words_file differs from the server's pg_get_keywords() (left: the server)"
fi

out=$work/cases
fixtures=()
if [[ -d $fixture_dir ]]; then
    for f in "$fixture_dir"/*/; do
        [[ -e $f/main.xml ]] && fixtures+=("${f%/}")
    done
fi
seed_list=$(IFS=,; echo "${seeds[*]}")
"$generator" "$out" "$seed_list" "$cases" "${fixtures[@]}" \
    || die "the case generator failed (seeds $seed_list)"

psql_run() { PGOPTIONS="-c client_min_messages=warning" "$psql_bin" -X -q -v ON_ERROR_STOP=1 -h "$cluster" -U postgres "$@"; }

# Roles are cluster-wide: made once, before the cases run side by side.
while read -r role; do
    [[ -n $role ]] && printf 'CREATE ROLE "%s";\n' "$role"
done <"$out/roles.txt" | psql_run -d postgres >/dev/null

export -f psql_run
export psql_bin cluster
# Every other case where standard_conforming_strings is off, as a server, database or role may
# set it: the scripts' literals must read the same.
apply_one() { # case directory
    local options=
    [[ $(( 10#$(basename "$1" | tr -cd '0-9') % 2 )) -eq 1 ]] &&
        options='-c standard_conforming_strings=off'
    PGOPTIONS="-c client_min_messages=warning $options" "$psql_bin" -X -q -v ON_ERROR_STOP=1 \
        -h "$cluster" -U postgres -d postgres -f "$1/apply.sql" >"$1/psql.log" 2>&1
    echo $? >"$1/psql.rc"
}
export -f apply_one
find "$out" -mindepth 2 -maxdepth 2 -name apply.sql -printf '%h\n' | sort |
    xargs -r -P "$jobs" -I{} bash -c 'apply_one "$1" || true' _ {}

failures=0
applied=0
refused=0
total_random=$((cases * ${#seeds[@]}))
fail() { # case number, reason
    local number=$1 name what
    shift
    local n=$((10#$number))
    if [[ $n -ge $total_random ]]; then
        name=fixture-$(basename "${fixtures[$((n - total_random))]}")
        what="kept case ${fixtures[$((n - total_random))]}"
    else
        local seed=${seeds[$((n / cases))]}
        name=seed-$seed-case-$((n % cases))
        what="seed $seed, case $((n % cases)); CODEGEN_RANDOM_SEED=$seed CODEGEN_RANDOM_CASES=$cases repeats it"
    fi
    echo "FAIL: case $number ($what): $*" >&2
    mkdir -p "$keep_dir"
    rm -rf "${keep_dir:?}/$name"
    mkdir -p "$keep_dir/$name/Refsvc"
    cp "$out/$number/main.xml" "$out/$number/expect" "$keep_dir/$name/"
    cp "$out/$number/Refsvc/refsvc.xml" "$keep_dir/$name/Refsvc/"
    echo "  kept as $keep_dir/$name (copy it to tests/data/random/ to replay it in every run)" >&2
    failures=$((failures + 1))
}
while IFS=$'\t' read -r number verdict detail; do
    case $verdict in
    refused) refused=$((refused + 1)) ;;
    apply)
        rc=$(cat "$out/$number/psql.rc" 2>/dev/null || echo missing)
        if [[ $rc != 0 ]]; then
            fail "$number" "the scripts did not apply (psql exit $rc):"$'\n'"$(grep -v '^applying\|^inserted\|^Asynchronous' "$out/$number/psql.log" | head -20)"
            continue
        fi
        missing=()
        while read -r channel; do
            [[ -z $channel ]] && continue
            grep -qF "Asynchronous notification \"$channel\"" "$out/$number/psql.log" || missing+=("$channel")
        done <"$out/$number/channels.txt"
        if [[ ${#missing[@]} -gt 0 ]]; then
            fail "$number" "no notification on ${missing[*]} after the inserts"
            continue
        fi
        applied=$((applied + 1))
        ;;
    *) fail "$number" "$detail" ;;
    esac
done <"$out/manifest"

# CODEGEN_RANDOM_KEEP_WORK=DIR keeps every case with its scripts and psql output for a look.
if [[ -n ${CODEGEN_RANDOM_KEEP_WORK:-} ]]; then
    rm -rf "$CODEGEN_RANDOM_KEEP_WORK"
    cp -r "$out" "$CODEGEN_RANDOM_KEEP_WORK"
fi
total=$((total_random + ${#fixtures[@]}))
if [[ $failures -gt 0 ]]; then
    echo "$failures of $total random cases failed (seeds ${seeds[*]})" >&2
    exit 1
fi
echo "$total random cases (seeds ${seeds[*]}, $cases each; ${#fixtures[@]} kept): $applied applied" \
    "twice on PostgreSQL 15 with their tables in their schemas and one insert per table," \
    "$refused refused with their message"
