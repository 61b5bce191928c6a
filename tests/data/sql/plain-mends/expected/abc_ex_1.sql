ALTER DEFAULT PRIVILEGES IN SCHEMA ex_1
  GRANT SELECT,INSERT,UPDATE,DELETE,TRUNCATE ON TABLES TO kor_ex_00;
ALTER DEFAULT PRIVILEGES IN SCHEMA ex_1
  GRANT SELECT, REFERENCES ON TABLES TO kor_ro;
ALTER DEFAULT PRIVILEGES IN SCHEMA ex_1
  GRANT EXECUTE ON FUNCTIONS TO kor_ex_00;
ALTER DEFAULT PRIVILEGES IN SCHEMA ex_1
  GRANT ALL ON SEQUENCES TO kor_ex_00;
SET SEARCH_PATH TO ex_1, PUBLIC;
DO $$BEGIN IF to_regnamespace('ex_1') IS NULL THEN RAISE EXCEPTION 'schema "%" does not exist', 'ex_1'; END IF; END$$;

-- Drop tables/views/sequences/constraints
DROP VIEW IF EXISTS ex_1.patrol_view;
ALTER TABLE IF EXISTS ex_1.patrol DROP CONSTRAINT IF EXISTS PK_patrol_id CASCADE;
ALTER TABLE IF EXISTS ex_1.patrol DROP CONSTRAINT IF EXISTS FK_patrol_station_id_station_id CASCADE;
ALTER TABLE IF EXISTS ex_1.shift DROP CONSTRAINT IF EXISTS PK_shift_crew_id_slot CASCADE;
ALTER TABLE IF EXISTS ex_1.shift DROP CONSTRAINT IF EXISTS FK_shift_station_id_station_id CASCADE;
ALTER TABLE IF EXISTS ex_1.visit DROP CONSTRAINT IF EXISTS PK_visit_id CASCADE;
ALTER TABLE IF EXISTS ex_1.visit DROP CONSTRAINT IF EXISTS FK_visit_station_code_station_code CASCADE;
DROP TABLE IF EXISTS ex_1.patrol CASCADE;
DROP TABLE IF EXISTS ex_1.shift CASCADE;
DROP TABLE IF EXISTS ex_1.visit CASCADE;

-- Create tables
CREATE TABLE IF NOT EXISTS ex_1.patrol (
  id         integer,
  station_id integer,
  leader     text
);
CREATE TABLE IF NOT EXISTS ex_1.shift (
  crew_id    integer,
  day        integer,
  slot       smallint,
  station_id integer
);
CREATE TABLE IF NOT EXISTS ex_1.visit (
  id           integer DEFAULT nextval(( 'ex_1.visit_id_seq'::text)::regclass),
  station_code text,
  pos_x        double precision,
  pos_y        double precision,
  loc_x        double precision,
  loc_y        double precision,
  loc_z        double precision,
  speed        double precision,
  heading      double precision,
  arrived      bigint DEFAULT (extract(epoch from now()) * 1000),
  left_at      bigint
);

-- Create sequence(s)
CREATE SEQUENCE IF NOT EXISTS ex_1.visit_id_seq INCREMENT 1 START 1 MINVALUE 1;

-- Create primary keys
ALTER TABLE IF EXISTS ex_1.patrol ADD CONSTRAINT PK_patrol_id PRIMARY KEY (id);
ALTER TABLE IF EXISTS ex_1.shift ADD CONSTRAINT PK_shift_crew_id_slot PRIMARY KEY (crew_id, slot);
ALTER TABLE IF EXISTS ex_1.visit ADD CONSTRAINT PK_visit_id PRIMARY KEY (id);

-- Create foreign keys
ALTER TABLE ex_1.patrol ADD CONSTRAINT FK_patrol_station_id_station_id FOREIGN KEY (station_id) REFERENCES abc.station (id) ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE ex_1.shift ADD CONSTRAINT FK_shift_station_id_station_id FOREIGN KEY (station_id) REFERENCES abc.station (id) ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE ex_1.visit ADD CONSTRAINT FK_visit_station_code_station_code FOREIGN KEY (station_code) REFERENCES abc.station (code) ON DELETE CASCADE ON UPDATE CASCADE;

-- Create views
CREATE OR REPLACE VIEW ex_1.patrol_view AS SELECT station.id AS id, station.code AS code, station.opened AS opened, station.checked AS checked, station.note AS note, station.motto AS motto, station.levels AS levels, patrol.station_id AS station_id, patrol.leader AS leader, patrol.id AS patrol_id
FROM ex_1.patrol, abc.station
WHERE station.id = patrol.station_id;


-- --------------------------------------------------------------------------------

-- Inserts for static data i.e. enums


-- --------------------------------------------------------------------------------

-- Notify functions for callbacks (signals in db interface)


-- --------------------------------------------------------------------------------

-- Notify function trigger for callbacks (signals in db interface)


-- --------------------------------------------------------------------------------

-- Indexes 

