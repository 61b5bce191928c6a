ALTER DEFAULT PRIVILEGES IN SCHEMA abc
  GRANT SELECT,INSERT,UPDATE,DELETE,TRUNCATE ON TABLES TO kor_ex_00;
ALTER DEFAULT PRIVILEGES IN SCHEMA abc
  GRANT SELECT, REFERENCES ON TABLES TO kor_ro;
ALTER DEFAULT PRIVILEGES IN SCHEMA abc
  GRANT EXECUTE ON FUNCTIONS TO kor_ex_00;
ALTER DEFAULT PRIVILEGES IN SCHEMA abc
  GRANT ALL ON SEQUENCES TO kor_ex_00;
SET SEARCH_PATH TO abc, PUBLIC;
DO $$BEGIN IF to_regnamespace('abc') IS NULL THEN RAISE EXCEPTION 'schema "%" does not exist', 'abc'; END IF; END$$;

-- Drop tables/views/sequences/constraints
ALTER TABLE IF EXISTS abc.crew DROP CONSTRAINT IF EXISTS PK_crew_id CASCADE;
ALTER TABLE IF EXISTS abc.crew DROP CONSTRAINT IF EXISTS FK_crew_station_code_station_code CASCADE;
ALTER TABLE IF EXISTS abc.shift DROP CONSTRAINT IF EXISTS PK_shift_crew_id_slot CASCADE;
ALTER TABLE IF EXISTS abc.shift DROP CONSTRAINT IF EXISTS FK_shift_station_id_station_id CASCADE;
ALTER TABLE IF EXISTS abc.station DROP CONSTRAINT IF EXISTS PK_station_id CASCADE;
ALTER TABLE IF EXISTS abc.station DROP CONSTRAINT IF EXISTS UQ_station_code CASCADE;
DROP TABLE IF EXISTS abc.crew CASCADE;
DROP TABLE IF EXISTS abc.shift CASCADE;
DROP TABLE IF EXISTS abc.station CASCADE;

-- Create tables
CREATE TABLE IF NOT EXISTS abc.crew (
  id           integer,
  station_code text
);
CREATE TABLE IF NOT EXISTS abc.shift (
  crew_id    integer,
  day        integer,
  slot       smallint,
  station_id integer
);
CREATE TABLE IF NOT EXISTS abc.station (
  id      integer,
  code    text,
  opened  bigint DEFAULT (extract(epoch from now()) * 1000),
  checked bigint DEFAULT (extract(epoch from now()) * 1000),
  note    text DEFAULT E'a;b -- c /* d \\ e, f',
  motto   text DEFAULT E'it\'s; \\ fine' || $t$ ; -- \ $t$,
  levels  integer[] DEFAULT ARRAY[1, 2]
);

-- Create sequence(s)

-- Create primary keys
ALTER TABLE IF EXISTS abc.crew ADD CONSTRAINT PK_crew_id PRIMARY KEY (id);
ALTER TABLE IF EXISTS abc.shift ADD CONSTRAINT PK_shift_crew_id_slot PRIMARY KEY (crew_id, slot);
ALTER TABLE IF EXISTS abc.station ADD CONSTRAINT PK_station_id PRIMARY KEY (id);
ALTER TABLE abc.station ADD CONSTRAINT UQ_station_code UNIQUE (code);

-- Create foreign keys
ALTER TABLE abc.crew ADD CONSTRAINT FK_crew_station_code_station_code FOREIGN KEY (station_code) REFERENCES abc.station (code) ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE abc.shift ADD CONSTRAINT FK_shift_station_id_station_id FOREIGN KEY (station_id) REFERENCES abc.station (id) ON DELETE CASCADE ON UPDATE CASCADE;

-- Create views

-- --------------------------------------------------------------------------------

-- Inserts for static data i.e. enums


-- --------------------------------------------------------------------------------

-- Notify functions for callbacks (signals in db interface)


-- --------------------------------------------------------------------------------

-- Notify function trigger for callbacks (signals in db interface)


-- --------------------------------------------------------------------------------

-- Indexes 

