#!/usr/bin/env bash
# Builds the example generator on the installed library, generates C++ for the example services
# and the generator fixture, compiles it with -Wall -Wextra -Werror against the support library,
# applies the services' scripts to a throwaway PostgreSQL 15 cluster and runs the round trip:
# rows of boundary values through the generated code into every table and back, and through
# JSON and back.
#
# Usage: generator-roundtrip.sh BUILD_DIR SOURCE_DIR WORK_DIR CODEGEN_SQL CXX [CXX_FLAGS] [LINK_FLAGS] [BUILD_TYPE] [QT_PREFIX]
# The sub-project's build stays in WORK_DIR/build, so a second run only rebuilds what changed.
set -euo pipefail

build_dir=${1:?usage: see the head of this file}
source_dir=${2:?}
work_dir=${3:?}
codegen_sql=${4:?}
cxx=${5:?}
cxx_flags=${6:-}
link_flags=${7:-}
build_type=${8:-}
qt_prefix=${9:-}
source "$(dirname "${BASH_SOURCE[0]}")/cluster.sh"

examples=$source_dir/examples
fixture=$source_dir/tests/data/generator
# name space=file:schema, a service before those that use its types
services=(
    "Depot=$examples/xml/depot.xml:depot"
    "Fleet=$examples/xml/fleet.xml:fleet"
    "Survey=$fixture/xml/survey.xml:survey"
    "Probe=$fixture/xml/probe.xml:probe"
    "Bare=$fixture/xml/bare.xml:bare"
)

mkdir -p "$work_dir"
# Installed over the last run's prefix: unchanged files keep their time stamps, so the
# sub-project rebuilds only what a change of the library touches.
cmake --install "$build_dir" --prefix "$work_dir/prefix" >"$work_dir/install.log" 2>&1 \
    || { cat "$work_dir/install.log" >&2; die "installing the library failed"; }

list=()
for entry in "${services[@]}"; do
    list+=("${entry%:*}")
done
roundtrip_services=$(IFS=';'; echo "${list[*]}")
prefix_path=$work_dir/prefix
[[ -n $qt_prefix ]] && prefix_path="$prefix_path;$qt_prefix"
cmake -S "$examples/generator" -B "$work_dir/build" \
    "-DCMAKE_PREFIX_PATH=$prefix_path" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    "-DCMAKE_CXX_COMPILER=$cxx" "-DCMAKE_CXX_FLAGS=$cxx_flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=$link_flags" "-DCMAKE_BUILD_TYPE=$build_type" \
    "-DROUNDTRIP_SERVICES=$roundtrip_services" \
    "-DROUNDTRIP_CONFIG_DIRS=$examples;$fixture" >"$work_dir/configure.log" 2>&1 \
    || { cat "$work_dir/configure.log" >&2; die "configuring the generator project failed"; }
cmake --build "$work_dir/build" -j "${CODEGEN_JOBS:-4}" >"$work_dir/build.log" 2>&1 \
    || { grep -E 'error|Error|warning' "$work_dir/build.log" | head -40 >&2
         die "building the generator, the support library or the generated code failed (log: $work_dir/build.log)"; }

# Descriptions the generator must refuse, writing nothing, each at the place of the description
# that causes it: names C++ would not take as they stand (keywords, names the generated code or
# another service's name space has, one name for two things, letters beyond ASCII, a name that
# would end a string literal of the generated code and run as C++), a member of an unknown IDL
# type (an Error record), and what codegen-sql refuses (the scripts' checks run first).
refusals=$work_dir/refusals
rm -rf "$refusals"
mkdir -p "$refusals"
refuse() { # NAME EXPECTED_STDERR SED_SCRIPT
    local xml=$refusals/$1.xml out=$refusals/$1.out
    sed -e "$3" "$examples/xml/fleet.xml" >"$xml"
    cmp -s "$xml" "$examples/xml/fleet.xml" && die "refusal $1: the fixture edit did not apply"
    local rc=0
    "$work_dir/build/codegen-example" -c "$examples" -o "$out" "$xml" 2>"$refusals/$1.err" || rc=$?
    [[ $rc == 1 ]] || { cat "$refusals/$1.err" >&2; die "refusal $1: exit status $rc, not 1"; }
    grep -qF -- "$2" "$refusals/$1.err" \
        || { cat "$refusals/$1.err" >&2; die "refusal $1: no '$2' in its messages"; }
    [[ ! -e $out/Fleet.h && ! -e $out/Fleet.cpp ]] || die "refusal $1: sources were written"
}
refuse keyword-topic-member "the member 'class' of ConvoyAssignment is a C++ keyword" \
    's/name="place" idlType="short"/name="class" idlType="short"/'
refuse keyword-column ":131:7: error: the member 'new' of Convoy is a C++ keyword" \
    '/<table name="convoy" /,/<\/table>/s/name="name"/name="new"/'
refuse keyword-key ":168:5: error: the key 'public' of the enumeration UnitState is a C++ keyword" \
    's/key="MOVING"/key="public"/'
refuse safe-enum-key "the key 'underlying' of the enumeration UnitState is a name the generated" \
    's/key="IDLE"/key="underlying"/'
refuse struct-and-topic 'error: the topic type Convoy is named like the service struct Convoy' \
    's/ConvoyAssignmentReply/Convoy/g'
refuse one-member-twice ":135:7: error: the column id of table convoy_member gives the member 'privConvoyMemberId' of ConvoyMember, which the column priv_convoy_member_id" \
    '/<table name="convoy_member" /,/<\/table>/s/<column name="place" datatype/<column name="priv_convoy_member_id" datatype="integer"\/><column name="place" datatype/'
refuse derived-repeats-base "error: the member 'place' of ConvoyAssignmentReply repeats a member of its base" \
    's/<topicType name="ConvoyAssignmentReply">/<topicType name="ConvoyAssignmentReply" baseValueType="ConvoyAssignment"><column name="place" idlType="long"\/>/'
refuse helper-name ':28:5: error: the service struct toJsonObject is named like a name of the generated code' \
    's/serviceStruct name="Convoy" table="convoy"/serviceStruct name="toJsonObject" table="convoy"/'
refuse other-namespace ':187:5: error: the topic type Depot is named like the name space of the service Depot' \
    's/GeoPoint/Depot/g'
refuse non-ascii ":221:7: error: the member 'größe' of ConvoyAssignment is no C++ identifier" \
    's/name="place" idlType="short"/name="größe" idlType="short"/'
refuse injected-key "of the enumeration UnitState is no C++ identifier" \
    's/key="MOVING"/key="MO\&quot;);}int x=(\&quot;VING"/'
refuse unknown-idl-type ": error: " 's/name="satellites" idlType="short"/name="satellites" idlType="shrot"/'
refuse reserved-column "reserved-column.xml:131:7: error: Column 'select' of table 'convoy': the name is a reserved word" \
    '/<table name="convoy" /,/<\/table>/s/name="name"/name="select"/'
refuse missing-key-table "its destination table 'convoyy' is no table of this service" \
    's/<destination table="convoy" column="id"\/>/<destination table="convoyy" column="id"\/>/'
refuse long-double "Can not resolve type 'long double'" \
    's/name="satellites" idlType="short"/name="satellites" idlType="long double"/'
# A recorded topic type whose structures double its columns eleven times: its recording table
# would have 2,048 columns, more than PostgreSQL takes.
wide=$refusals/wide.xml
{
    echo '<service namespace="Wide" abbreviation="wide" procNames="w"><topicTypes>'
    echo '<topicType name="L0"><column name="a" idlType="double"/><column name="b" idlType="double"/></topicType>'
    for i in $(seq 1 10); do
        echo "<topicType name=\"L$i\"$([[ $i == 10 ]] && echo ' isDataObject="1" recordTopic="1"')><column name=\"a\" idlType=\"L$((i - 1))\"/><column name=\"b\" idlType=\"L$((i - 1))\"/></topicType>"
    done
    echo '</topicTypes></service>'
} >"$wide"
rc=0
"$work_dir/build/codegen-example" -o "$refusals/wide.out" "$wide" 2>"$refusals/wide.err" || rc=$?
[[ $rc == 1 ]] && grep -qF "Topic type 'L10' gives more than 1600 table columns" "$refusals/wide.err" \
    && [[ ! -e $refusals/wide.out/Wide.h ]] \
    || { cat "$refusals/wide.err" >&2; die "refusal wide-recording: exit status $rc"; }

pg_cluster_init codegen-gen
scripts=$work_dir/scripts
rm -rf "$scripts"
for entry in "${services[@]}"; do
    file=${entry#*=}
    file=${file%:*}
    "$codegen_sql" -q -c "$examples" -c "$fixture" -e 1 -o "$scripts" "$file" \
        || die "codegen-sql failed for $file"
done

pg_cluster_start
psql_run() { "$psql_bin" -X -q -v ON_ERROR_STOP=1 -h "$cluster" -U postgres -d postgres "$@"; }
setup="CREATE ROLE kor_ex_00; CREATE ROLE kor_ro; CREATE SCHEMA ex_1;"
for entry in "${services[@]}"; do
    schema=${entry##*:}
    setup+=" CREATE ROLE kor_$schema; CREATE SCHEMA $schema;"
done
psql_run -c "$setup"
for entry in "${services[@]}"; do
    schema=${entry##*:}
    for f in "$schema.sql" "${schema}_ex_1.sql"; do
        psql_run -f "$scripts/$f" >"$work/apply.log" 2>&1 \
            || { cat "$work/apply.log" >&2; die "applying $f failed"; }
    done
done
# Values, not references, are under test: rows of boundary values need not refer to real rows,
# and equal values may repeat from row to row.
psql_run <<'SQL'
DO $$
DECLARE c record;
BEGIN
    FOR c IN SELECT conrelid::regclass AS t, conname FROM pg_constraint
             WHERE contype IN ('f', 'u') AND connamespace::regnamespace::text <> 'pg_catalog'
             ORDER BY contype
    LOOP
        EXECUTE format('ALTER TABLE %s DROP CONSTRAINT IF EXISTS %I', c.t, c.conname);
    END LOOP;
END $$;
SQL

"$work_dir/build/roundtrip" "$cluster" ex_1

# insertRow leaves a column with a default to it when the member holds no value, and reads back
# what it took: the round trip saw the values; here the database shows the defaults were taken
# (rows whose member was NULL, an invalid time or a null text) and NULL stays NULL elsewhere.
defaults=$(psql_run -At -c "SELECT count(*) FILTER (WHERE made IS NULL OR tally IS NULL OR label IS NULL),
    count(*) FILTER (WHERE tally = 42), count(*) FILTER (WHERE label = 'grün'),
    count(*) FILTER (WHERE kept IS NULL), count(*) FROM ex_1.stamp")
[[ $defaults =~ ^0\|[1-9][0-9]*\|[1-9][0-9]*\|[1-9][0-9]*\|20$ ]] \
    || die "columns with defaults: NULL, 42, 'grün', kept NULL, rows: $defaults"
