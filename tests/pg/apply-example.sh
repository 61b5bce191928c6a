#!/usr/bin/env bash
# Applies the scripts that codegen-sql writes for the example services to a throwaway
# PostgreSQL 15 cluster, twice, and checks in the catalogs and with sample rows that the tables,
# keys, indexes, views, enumeration rows and notification triggers are really there; then works
# with the tables as the roles the scripts grant to, and listens to every notification; last,
# codegen-sql --verify on that database leaves it as it was.
#
# Usage: apply-example.sh CODEGEN_SQL EXAMPLES_DIR
# PG_BINDIR selects the server binaries (default /usr/lib/postgresql/15/bin).
# The cluster listens on a Unix socket in its own temporary directory only; it is stopped and
# removed whatever happens. A server that can not be started fails the test: nothing is skipped.
set -euo pipefail

codegen_sql=${1:?usage: apply-example.sh CODEGEN_SQL EXAMPLES_DIR}
examples=${2:?usage: apply-example.sh CODEGEN_SQL EXAMPLES_DIR}
source "$(dirname "${BASH_SOURCE[0]}")/cluster.sh"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pg_cluster_init codegen-pg

# --- scripts -------------------------------------------------------------------------------
generate() { # exercise
    local out=$work/scripts/ex$1 service
    for service in depot fleet; do
        "$codegen_sql" -q -c "$examples" -e "$1" -o "$out" "$examples/xml/$service.xml" \
            || die "codegen-sql failed for $service.xml, exercise $1"
    done
}
generate 0
generate 1
for f in depot.sql fleet.sql fleet_ex_1.sql; do
    [[ -s $work/scripts/ex1/$f ]] || fail "script $f is missing or empty"
done
[[ -f $work/scripts/ex1/depot_ex_1.sql && ! -s $work/scripts/ex1/depot_ex_1.sql ]] \
    || fail "depot_ex_1.sql should exist and be empty (depot has no exercise tables)"

# --- cluster -------------------------------------------------------------------------------
pg_cluster_start

psql_run() { "$psql_bin" -X -q -v ON_ERROR_STOP=1 -h "$cluster" -U postgres -d postgres "$@"; }
# One value (rows joined by line feeds, columns by "|").
query() { psql_run -tA -c "$1"; }

check() { # description sql expected
    local got
    if ! got=$(query "$2" 2>&1); then
        fail "$1: query failed: $got"
    elif [[ $got != "$3" ]]; then
        fail "$1"$'\n'"  expected: $3"$'\n'"  got:      $got"
    fi
}

# The scripts create neither schemas nor roles.
psql_run <<'SQL'
CREATE ROLE kor_depot;
CREATE ROLE kor_fleet;
CREATE ROLE kor_ex_00;
CREATE ROLE kor_ro;
CREATE SCHEMA depot;
CREATE SCHEMA fleet;
CREATE SCHEMA ex_0;
CREATE SCHEMA ex_1;
SQL

# Objects of PUBLIC that share names with the services' own must survive every apply: the search
# path ends in PUBLIC, so only schema-qualified drops leave them alone.
psql_run <<'SQL'
CREATE TABLE public.site (id integer CONSTRAINT PK_site_id PRIMARY KEY, name text);
INSERT INTO public.site VALUES (1, 'not the depot''s');
CREATE TABLE public.unit (id integer CONSTRAINT PK_unit_id PRIMARY KEY, callsign text);
INSERT INTO public.unit VALUES (1, 'not the exercise''s');
CREATE VIEW public.garage_view AS SELECT name FROM public.site;
SQL

# Each script as the README says: in one transaction, stopping at the first error.
apply() { # exercise: the referenced service first, global before exercise
    local dir=$work/scripts/ex$1 f
    for f in depot.sql "depot_ex_$1.sql" fleet.sql "fleet_ex_$1.sql"; do
        psql_run -1 -f "$dir/$f" >"$work/apply.log" 2>&1 \
            || { cat "$work/apply.log" >&2; die "applying $f (exercise $1) failed"; }
    done
}

# A script whose schema is missing stops at its first statement, before it drops or creates
# anything, with or without the header (whose first statement names the schema too). Applied
# statement by statement (no -1), so that nothing it did would be rolled back unseen.
psql_run -c "CREATE DATABASE noschema"
for variant in whole body; do
    script=$work/scripts/ex1/fleet_ex_1.sql
    if [[ $variant == body ]]; then
        sed '1,/^SET SEARCH_PATH/d' "$script" >"$work/body.sql"
        script=$work/body.sql
    fi
    # The line the first statement ends on, as psql reports it.
    first=$(awk '!/^--/ && NF { start = 1 } start && /;[[:space:]]*$/ { print NR; exit }' "$script")
    if out=$(psql_run -d noschema -f "$script" 2>&1); then
        fail "fleet_ex_1.sql ($variant) applied without its schema"
    elif [[ $out != "psql:$script:$first: ERROR:  schema \"ex_1\" does not exist"* ]]; then
        fail "fleet_ex_1.sql ($variant) without its schema did not stop at its first statement" \
            "(line $first): $out"
    fi
    got=$(psql_run -d noschema -tA -c "SELECT (SELECT count(*) FROM pg_class c
                                              JOIN pg_namespace n ON n.oid = c.relnamespace
                                              WHERE n.nspname NOT LIKE 'pg\\_%'
                                                AND n.nspname <> 'information_schema')
                                             + (SELECT count(*) FROM pg_proc
                                                WHERE pronamespace = 'public'::regnamespace)")
    [[ $got == 0 ]] || fail "fleet_ex_1.sql ($variant) without its schema created $got objects"
done
psql_run -c "DROP DATABASE noschema"

apply 0
apply 1
# Rows in the tables must not stop the scripts from being applied again.
psql_run <<'SQL'
INSERT INTO depot.site (id, name, city) VALUES (10, 'North yard', 'Harbourtown');
INSERT INTO depot.garage (id, site_id, capacity) VALUES (1, 10, 12);
INSERT INTO depot.bay (id, garage_id, code, kind) VALUES (100, 1, 'A-07', 1);
INSERT INTO fleet.vehicle (id, registration, vehicle_class, home_bay_id, required_bay_kind)
    VALUES (1, 'KX-42-TR', 1, 100, 1);
INSERT INTO ex_1.unit (id, callsign, vehicle_id) VALUES (4711, 'Alpha-1', 1);
SQL
apply 1

# --- catalogs ------------------------------------------------------------------------------
names_in() { # catalog query of (name, schema) pairs, filtered to one schema
    echo "SELECT coalesce(string_agg(name, ',' ORDER BY name), '') FROM ($1) AS x WHERE nsp = '$2'"
}
tables="SELECT tablename AS name, schemaname AS nsp FROM pg_tables"
views="SELECT viewname AS name, schemaname AS nsp FROM pg_views"
indexes="SELECT indexname AS name, schemaname AS nsp FROM pg_indexes WHERE indexname LIKE 'idx%'"
sequences="SELECT sequencename AS name, schemaname AS nsp FROM pg_sequences"
constraints() { # contype
    echo "SELECT conname AS name, connamespace::regnamespace::text AS nsp FROM pg_constraint
          WHERE contype = '$1'"
}
triggers="SELECT c.relname || ':' || tgname AS name,
                 relnamespace::regnamespace::text AS nsp
          FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid WHERE NOT tgisinternal"
foreign_keys="SELECT conname || '->' || confrelid::regclass::text || ':' || confdeltype::text
                     || confupdtype::text AS name, connamespace::regnamespace::text AS nsp
              FROM pg_constraint WHERE contype = 'f'"

check "PUBLIC's objects of the same names survive" \
    "SELECT (SELECT string_agg(name, ',') FROM public.site) || '|'
            || (SELECT string_agg(callsign, ',') FROM public.unit) || '|'
            || (SELECT count(*) FROM public.garage_view) || '|'
            || (SELECT string_agg(conname, ',' ORDER BY conname) FROM pg_constraint
                WHERE connamespace = 'public'::regnamespace)" \
    "not the depot's|not the exercise's|1|pk_site_id,pk_unit_id"
check "depot tables" "$(names_in "$tables" depot)" "bay,bay_kind,garage,site,workshop"
check "fleet tables" "$(names_in "$tables" fleet)" "setting,trip,vehicle,vehicle_class"
check "ex_1 tables" "$(names_in "$tables" ex_1)" \
    "convoy,convoy_member,rec_escort_status,rec_unit_status,rec_vehicle_parked,setting,unit"
check "ex_0 tables" "$(names_in "$tables" ex_0)" \
    "convoy,convoy_member,rec_escort_status,rec_unit_status,rec_vehicle_parked,setting,unit"

check "depot primary keys" "$(names_in "$(constraints p)" depot)" \
    "pk_bay_id,pk_bay_kind_id,pk_garage_id,pk_site_id,pk_workshop_id"
check "fleet primary keys" "$(names_in "$(constraints p)" fleet)" \
    "pk_setting_id,pk_trip_id,pk_vehicle_class_id,pk_vehicle_id"
check "ex_1 primary keys" "$(names_in "$(constraints p)" ex_1)" \
    "pk_convoy_id,pk_convoy_member_id,pk_rec_escort_status_rec_id,pk_rec_unit_status_rec_id,pk_rec_vehicle_parked_rec_id,pk_setting_id,pk_unit_id"

# Delete and update rules: a no action, c cascade, n set null, r restrict.
check "depot foreign keys" "$(names_in "$foreign_keys" depot)" \
    "fk_bay_garage_id_garage_id->depot.garage:cc,fk_bay_kind_bay_kind_id->depot.bay_kind:ra,fk_garage_site_id_site_id->depot.site:cc,fk_workshop_garage_id_garage_id->depot.garage:cc"
check "fleet foreign keys, two into the depot schema" "$(names_in "$foreign_keys" fleet)" \
    "fk_trip_vehicle_id_vehicle_id->fleet.vehicle:cc,fk_vehicle_home_bay_id_bay_id->depot.bay:na,fk_vehicle_required_bay_kind_bay_kind_id->depot.bay_kind:aa,fk_vehicle_vehicle_class_vehicle_class_id->fleet.vehicle_class:ra"
check "ex_1 foreign keys, one into the global schema" "$(names_in "$foreign_keys" ex_1)" \
    "fk_convoy_member_convoy_id_convoy_id->ex_1.convoy:cc,fk_convoy_member_unit_id_unit_id->ex_1.unit:cc,fk_unit_vehicle_id_vehicle_id->fleet.vehicle:na"

check "depot unique constraints" "$(names_in "$(constraints u)" depot)" \
    "uq_bay_garage_id_code,uq_site_name"
check "fleet unique constraints" "$(names_in "$(constraints u)" fleet)" \
    "uq_setting_name,uq_vehicle_registration"
check "ex_1 unique constraints" "$(names_in "$(constraints u)" ex_1)" \
    "uq_convoy_member_convoy_id_place,uq_setting_name"
check "depot indexes" "$(names_in "$indexes" depot)" "idx_bay_garage_id"
check "fleet indexes" "$(names_in "$indexes" fleet)" "idx_trip_exercise_id,idx_vehicle_home_bay_id"
check "ex_1 indexes on the recording tables' sample time" "$(names_in "$indexes" ex_1)" \
    "idx_rec_escort_status_sample_time,idx_rec_unit_status_sample_time,idx_rec_vehicle_parked_sample_time"

check "ex_1 sequences" "$(names_in "$sequences" ex_1)" \
    "convoy_id_seq,convoy_member_id_seq,rec_escort_status_rec_id_seq,rec_unit_status_rec_id_seq,rec_vehicle_parked_rec_id_seq,setting_id_seq,unit_id_seq"
check "fleet sequences" "$(names_in "$sequences" fleet)" "setting_id_seq,trip_id_seq,vehicle_id_seq"
check "exercise table draws its key from the exercise schema's sequence" \
    "SELECT pg_get_expr(adbin, adrelid) FROM pg_attrdef
     WHERE adrelid = 'ex_1.unit'::regclass AND adnum = 1" \
    "nextval(('ex_1.unit_id_seq'::text)::regclass)"

check "depot views" "$(names_in "$views" depot)" "garage_view,workshop_view"
check "ex_1 views" "$(names_in "$views" ex_1)" "convoy_member_view,trip_view"
check "fleet views" "$(names_in "$views" fleet)" ""

check "depot triggers" "$(names_in "$triggers" depot)" \
    "bay:trg_ad_baychanged,bay:trg_ai_baychanged,bay:trg_au_baychanged"
check "fleet triggers" "$(names_in "$triggers" fleet)" "vehicle:trg_ai_vehicleregistered"
check "ex_1 triggers" "$(names_in "$triggers" ex_1)" \
    "unit:trg_ai_unitreported,unit:trg_au_unitreported"

check "enumeration rows of depot.bay_kind, once after two runs" \
    "SELECT string_agg(id || '=' || name, ',' ORDER BY id) FROM depot.bay_kind" \
    "0=STANDARD,1=COLD_STORAGE,2=HAZARDOUS_GOODS,3=OVERSIZE"
check "enumeration rows of fleet.vehicle_class, once after two runs" \
    "SELECT string_agg(id || '=' || name, ',' ORDER BY id) FROM fleet.vehicle_class" \
    "1=TRUCK,2=VAN,3=TRAILER,4=TANKER"
check "the script dropped and re-created the tables" "SELECT count(*) FROM fleet.vehicle" "0"

check "column types after mapping" \
    "SELECT string_agg(table_name || '.' || column_name || ' ' || data_type, ','
                       ORDER BY table_name, column_name)
     FROM information_schema.columns
     WHERE table_schema = 'fleet' AND column_name IN ('commissioned', 'distance_km', 'value')" \
    "setting.value jsonb,trip.distance_km double precision,vehicle.commissioned bigint"
check "table comment" "SELECT obj_description('fleet.vehicle'::regclass, 'pg_class')" \
    "A vehicle of the fleet"
columns_of() { # table
    echo "SELECT string_agg(column_name || ' ' || data_type, ',' ORDER BY ordinal_position)
          FROM information_schema.columns
          WHERE table_schema || '.' || table_name = '$1'"
}
check "recording table: nested structures flattened, sequences and optional structure as JSON" \
    "$(columns_of ex_1.rec_unit_status)" \
    "unit_id integer,sample_time bigint,callsign text,state integer,fix_point_latitude double precision,fix_point_longitude double precision,fix_accuracy_m double precision,fix_satellites smallint,destination jsonb,route jsonb,crew jsonb,photo bytea,rec_id bigint,dds_is_alive boolean,insert_time bigint"
check "recording table of a derived topic type: the base type's columns first" \
    "$(columns_of ex_1.rec_escort_status)" \
    "unit_id integer,sample_time bigint,callsign text,state integer,fix_point_latitude double precision,fix_point_longitude double precision,fix_accuracy_m double precision,fix_satellites smallint,destination jsonb,route jsonb,crew jsonb,photo bytea,escorted_unit_id integer,rec_id bigint,dds_is_alive boolean,insert_time bigint"
check "recording table with another service's structure flattened" \
    "$(columns_of ex_1.rec_vehicle_parked)" \
    "vehicle_id integer,sample_time bigint,bay_bay_id integer,bay_occupied boolean,bay_kind integer,rec_id bigint,dds_is_alive boolean,insert_time bigint"
check "recording table comment" \
    "SELECT obj_description('ex_1.rec_unit_status'::regclass, 'pg_class')" \
    "recorded data for topic UnitStatus"
check "column comment without apostrophe and semicolon" \
    "SELECT col_description('fleet.vehicle'::regclass, 2)" \
    "Registration plate, as printed on the vehicles papers"
check "column comment keeps its line break" \
    "SELECT col_description('fleet.trip'::regclass, 6)" \
    $'Free text of the driver\n(shown in the trip log)'
check "default privileges for the exercise owner and the read-only role" \
    "SELECT bool_and(defaclacl::text LIKE '%kor_ex_00=%') AND bool_or(defaclacl::text LIKE '%kor_ro=%')
     FROM pg_default_acl WHERE defaclnamespace = 'ex_1'::regnamespace" "t"
check "default privileges of exercise 0 go to the service owner" \
    "SELECT bool_and(defaclacl::text LIKE '%kor_fleet=%')
     FROM pg_default_acl WHERE defaclnamespace = 'ex_0'::regnamespace" "t"

# --- behaviour -----------------------------------------------------------------------------
psql_run <<'SQL'
INSERT INTO depot.site (id, name, city) VALUES (10, 'North yard', 'Harbourtown');
INSERT INTO depot.garage (id, site_id, capacity) VALUES (1, 10, 12);
INSERT INTO depot.bay (id, garage_id, code, kind) VALUES (100, 1, 'A-07', 1);
INSERT INTO fleet.vehicle (id, registration, vehicle_class, home_bay_id, required_bay_kind)
    VALUES (1, 'KX-42-TR', 1, 100, 1);
INSERT INTO fleet.trip (exercise_id, vehicle_id) VALUES (1, 1), (2, 1), (1, 1);
INSERT INTO ex_1.unit (id, callsign, vehicle_id) VALUES (4711, 'Alpha-1', 1);
INSERT INTO ex_1.convoy (id, name) VALUES (1, 'Red');
INSERT INTO ex_1.convoy_member (unit_id, convoy_id, place) VALUES (4711, 1, 1);
SQL
check "declared view shows the rows of its exercise only" "SELECT count(*) FROM ex_1.trip_view" "2"
check "derived view joins the base table" \
    "SELECT name, capacity, garage_id FROM depot.garage_view" "North yard|12|1"
check "derived view over three tables" \
    "SELECT count(*) FROM depot.workshop_view" "0"
check "derived view in the exercise schema" \
    "SELECT callsign, place, convoy_member_id > 0 FROM ex_1.convoy_member_view" "Alpha-1|1|t"
check "timestamp default filled by the database in ms" \
    "SELECT commissioned > 1600000000000 FROM fleet.vehicle" "t"
check "recorded samples: rec_id from its sequence, insert_time and dds_is_alive from the database" \
    "INSERT INTO ex_1.rec_unit_status (unit_id, sample_time, callsign, state, fix_point_latitude,
                                      fix_point_longitude, destination, route, crew)
     VALUES (4711, 1700000000000, 'Alpha-1', 1, 53.55, 9.99, NULL,
             '[{\"latitude\": 53.5, \"longitude\": 10.0}]', '[\"Kim\", \"Lee\"]'),
            (4711, 1700000001000, 'Alpha-1', 1, 53.56, 9.98, '{\"latitude\": 53.6, \"longitude\": 9.9}',
             '[]', '[]')
     RETURNING rec_id || '|' || dds_is_alive || '|' || (insert_time > 1600000000000)" \
    $'1|true|true\n2|true|true'
check "recorded sample of a derived topic type" \
    "INSERT INTO ex_1.rec_escort_status (unit_id, sample_time, escorted_unit_id)
     VALUES (4712, 1700000000500, 4711) RETURNING rec_id || '|' || escorted_unit_id" "1|4711"
check "sequence default" \
    "INSERT INTO depot.site (name) VALUES ('South yard') RETURNING id > 0" "t"

expect_refusal() { # description sql
    local out
    if out=$(psql_run -c "$2" 2>&1); then
        fail "$1: the statement went through"
    elif [[ $out != *"violates foreign key constraint"* ]]; then
        fail "$1: refused for another reason: $out"
    fi
}
expect_refusal "foreign key into the depot schema" \
    "INSERT INTO fleet.vehicle (id, registration, home_bay_id) VALUES (3, 'X', 999)"
expect_refusal "restricting foreign key" "DELETE FROM depot.bay_kind WHERE id = 1"

notifications() { # sql run in one session, after LISTEN on every channel used here
    psql_run 2>&1 <<SQL
LISTEN "vehicleRegistered";
LISTEN "unitReported";
LISTEN "bayChanged";
$1
SQL
}
expect_notification() { # description output channel payload
    local line="Asynchronous notification \"$3\" with payload \"$4\" received"
    [[ $2 == *"$line"* ]] || fail "$1: no notification $3 with payload $4; psql said:"$'\n'"$2"
}
out=$(notifications "INSERT INTO fleet.vehicle (id, registration, vehicle_class) VALUES (2, 'LM-77-Q', 2);") \
    || fail "insert for vehicleRegistered failed: $out"
expect_notification "global trigger" "$out" vehicleRegistered LM-77-Q
out=$(notifications "INSERT INTO ex_1.unit (id, callsign) VALUES (4712, 'Bravo-2');
UPDATE ex_1.unit SET state = 1 WHERE id = 4711;") || fail "unit statements failed: $out"
expect_notification "exercise trigger on insert" "$out" unitReported 4712
expect_notification "exercise trigger on update" "$out" unitReported 4711
out=$(notifications "DELETE FROM depot.bay WHERE id = 100;") || fail "bay delete failed: $out"
expect_notification "trigger on delete sends the old row" "$out" bayChanged 100

# --- the roles ---------------------------------------------------------------------------
# As the README says: the scripts grant rights on what they create, the schemas' owner lets the
# roles in. Exercise 0's scripts grant to the services' own roles, exercise 1's to kor_ex_00.
psql_run <<'SQL'
GRANT USAGE ON SCHEMA depot, fleet, ex_1 TO kor_ex_00, kor_ro;
GRANT USAGE ON SCHEMA depot, ex_0 TO kor_depot;
GRANT USAGE ON SCHEMA fleet, ex_0 TO kor_fleet;
GRANT USAGE ON SCHEMA ex_0 TO kor_ro;
SQL
as_role() { # role sql: one session that works as the role
    psql_run -tA 2>&1 <<SQL
SET ROLE $1;
$2
SQL
}
works_as() { # description role sql expected-output
    local out
    if ! out=$(as_role "$2" "$3"); then
        fail "$1 (as $2) failed: $out"
    elif [[ $out != "$4" ]]; then
        fail "$1 (as $2)"$'\n'"  expected: $4"$'\n'"  got:      $out"
    fi
}
denied_as() { # description role sql
    local out
    if out=$(as_role "$2" "$3"); then
        fail "$1 (as $2): the statement went through"
    elif [[ $out != *"permission denied"* ]]; then
        fail "$1 (as $2): refused for another reason: $out"
    fi
}
# Write, change, read and remove a row of each kind of table, drawing keys from the sequences.
# (fleet.trip's sequence was made by exercise 0's fleet.sql and keeps the rights it got then:
# the scripts never drop a sequence, so kor_ex_00 gives that key itself.)
works_as "depot's own role works with its tables" kor_depot \
    "INSERT INTO depot.site (name, city) VALUES ('Role yard', 'Depotville') RETURNING name;
     UPDATE depot.site SET city = 'Elsewhere' WHERE name = 'Role yard' RETURNING city;
     INSERT INTO depot.garage (id, site_id, capacity)
         SELECT 7, id, 3 FROM depot.site WHERE name = 'Role yard' RETURNING capacity;
     SELECT name || '|' || capacity FROM depot.garage_view WHERE garage_id = 7;
     DELETE FROM depot.site WHERE name = 'Role yard' RETURNING city;" \
    $'Role yard\nElsewhere\n3\nRole yard|3\nElsewhere'
works_as "fleet's own role works with its global table" kor_fleet \
    "INSERT INTO fleet.vehicle (id, registration, vehicle_class) VALUES (900, 'RO-1', 2)
         RETURNING registration;
     UPDATE fleet.vehicle SET vehicle_class = 3 WHERE registration = 'RO-1' RETURNING vehicle_class;
     SELECT count(*) FROM fleet.vehicle WHERE registration = 'RO-1';
     DELETE FROM fleet.vehicle WHERE registration = 'RO-1' RETURNING registration;" \
    $'RO-1\n3\n1\nRO-1'
works_as "fleet's own role works with exercise 0's tables" kor_fleet \
    "INSERT INTO ex_0.unit (callsign) VALUES ('Zero-1') RETURNING callsign;
     UPDATE ex_0.unit SET state = 2 WHERE callsign = 'Zero-1' RETURNING state;
     SELECT count(*) FROM ex_0.unit;
     DELETE FROM ex_0.unit WHERE callsign = 'Zero-1' RETURNING callsign;" \
    $'Zero-1\n2\n1\nZero-1'
works_as "the exercise role works with the exercise's and the global tables" kor_ex_00 \
    "INSERT INTO ex_1.convoy (id, name) VALUES (900, 'Blue') RETURNING name;
     INSERT INTO ex_1.unit (callsign) VALUES ('Charlie-3') RETURNING callsign;
     INSERT INTO ex_1.convoy_member (unit_id, convoy_id, place)
         SELECT u.id, c.id, 2 FROM ex_1.unit u, ex_1.convoy c
         WHERE u.callsign = 'Charlie-3' AND c.name = 'Blue' RETURNING place;
     UPDATE ex_1.convoy_member SET place = 3 WHERE place = 2 RETURNING place;
     SELECT callsign || '|' || place FROM ex_1.convoy_member_view WHERE place = 3;
     DELETE FROM ex_1.unit WHERE callsign = 'Charlie-3' RETURNING callsign;
     SELECT count(*) FROM ex_1.convoy_member WHERE place = 3;
     INSERT INTO fleet.trip (id, exercise_id, vehicle_id) VALUES (900, 1, NULL)
         RETURNING exercise_id;
     SELECT count(*) > 0 FROM ex_1.trip_view;
     DELETE FROM fleet.trip WHERE vehicle_id IS NULL RETURNING exercise_id;" \
    $'Blue\nCharlie-3\n2\n3\nCharlie-3|3\nCharlie-3\n0\n1\nt\n1'
works_as "the read-only role reads every schema" kor_ro \
    "SELECT count(*) >= 0 FROM depot.site;
     SELECT count(*) >= 0 FROM depot.workshop_view;
     SELECT count(*) >= 0 FROM fleet.vehicle;
     SELECT count(*) >= 0 FROM ex_1.trip_view;
     SELECT count(*) >= 0 FROM ex_1.rec_unit_status;
     SELECT count(*) >= 0 FROM ex_0.unit;" \
    $'t\nt\nt\nt\nt\nt'
denied_as "the read-only role can not insert" kor_ro \
    "INSERT INTO fleet.vehicle (registration) VALUES ('nope');"
denied_as "the read-only role can not update" kor_ro "UPDATE ex_1.unit SET state = 1;"
denied_as "the read-only role can not delete" kor_ro "DELETE FROM depot.site;"
denied_as "the read-only role can not draw from a sequence" kor_ro \
    "SELECT nextval('fleet.vehicle_id_seq');"

# Every notification reaches a listener when the roles change the rows.
notifications_as() { # role sql
    psql_run 2>&1 <<SQL
SET ROLE $1;
LISTEN "vehicleRegistered";
LISTEN "unitReported";
LISTEN "bayChanged";
$2
SQL
}
# An update sends the row as it was: the key it had, not the one it gets.
out=$(notifications_as kor_depot "INSERT INTO depot.bay (id, code) VALUES (300, 'R-1');
UPDATE depot.bay SET id = 301, code = 'R-2' WHERE id = 300;
DELETE FROM depot.bay WHERE id = 301;") || fail "bay statements as kor_depot failed: $out"
got=$(sed -nE 's/^Asynchronous notification "bayChanged" with payload "([^"]*)" received.*/\1/p' \
    <<<"$out" | paste -sd,)
[[ $got == 300,300,301 ]] \
    || fail "bayChanged as kor_depot: insert, update and delete should send 300,300,301 (the" \
        "old row on update), sent: $got"$'\n'"$out"
out=$(notifications_as kor_fleet \
    "INSERT INTO fleet.vehicle (id, registration) VALUES (901, 'NT-5');") \
    || fail "vehicle insert as kor_fleet failed: $out"
expect_notification "global trigger as the service's role" "$out" vehicleRegistered NT-5
out=$(notifications_as kor_ex_00 "INSERT INTO ex_1.unit (id, callsign) VALUES (5001, 'Delta-4');
UPDATE ex_1.unit SET state = 2 WHERE id = 5001;") || fail "unit statements as kor_ex_00 failed: $out"
[[ $(grep -c 'notification "unitReported" with payload "5001"' <<<"$out") == 2 ]] \
    || fail "unitReported: insert and update as kor_ex_00 should notify twice:"$'\n'"$out"
out=$(notifications_as kor_fleet "INSERT INTO ex_0.unit (id, callsign) VALUES (5002, 'Echo-5');") \
    || fail "unit insert in ex_0 as kor_fleet failed: $out"
expect_notification "exercise 0's trigger as the service's role" "$out" unitReported 5002

# --- codegen-sql --verify on this database -------------------------------------------------
# Applied twice and rolled back: it succeeds on the database that holds depot and fleet, and
# leaves it as it was.
relations() { query "SELECT count(*) || '/' || coalesce(sum(relpages), 0) FROM pg_class c
                     JOIN pg_namespace n ON n.oid = c.relnamespace
                     WHERE nspname IN ('depot', 'fleet', 'ex_1')"; }
before=$(relations)
rows_before=$(query "SELECT count(*) FROM fleet.vehicle")
if ! out=$("$codegen_sql" -q -c "$examples" -e 1 -o "$work/scripts/verify" \
    --verify="host=$cluster user=postgres dbname=postgres" "$examples/xml/fleet.xml" 2>&1); then
    fail "codegen-sql --verify on the example database failed: $out"
fi
[[ $(relations) == "$before" && $(query "SELECT count(*) FROM fleet.vehicle") == "$rows_before" ]] \
    || fail "codegen-sql --verify left the database changed"

if [[ $failures -gt 0 ]]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "The example's scripts applied twice on $("$pg_bindir/postgres" --version); all checks passed."
