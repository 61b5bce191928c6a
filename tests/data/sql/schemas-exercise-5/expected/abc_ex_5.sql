ALTER DEFAULT PRIVILEGES IN SCHEMA ex_5
  GRANT SELECT,INSERT,UPDATE,DELETE,TRUNCATE ON TABLES TO kor_ex_00;
ALTER DEFAULT PRIVILEGES IN SCHEMA ex_5
  GRANT SELECT, REFERENCES ON TABLES TO kor_ro;
ALTER DEFAULT PRIVILEGES IN SCHEMA ex_5
  GRANT EXECUTE ON FUNCTIONS TO kor_ex_00;
ALTER DEFAULT PRIVILEGES IN SCHEMA ex_5
  GRANT ALL ON SEQUENCES TO kor_ex_00;
SET SEARCH_PATH TO ex_5, PUBLIC;

-- Drop tables/views/sequences/constraints
ALTER TABLE IF EXISTS mission DROP CONSTRAINT IF EXISTS PK_mission_id CASCADE;
ALTER TABLE IF EXISTS track DROP CONSTRAINT IF EXISTS PK_track_id CASCADE;
DROP TABLE IF EXISTS mission CASCADE;
DROP TABLE IF EXISTS track CASCADE;

-- Create tables
CREATE TABLE IF NOT EXISTS mission (
  id   bigint DEFAULT nextval(( 'ex_5.mission_id_seq'::text)::regclass),
  name text
);
CREATE TABLE IF NOT EXISTS track (
  id  integer DEFAULT nextval(( 'ex_5.track_id_seq'::text)::regclass),
  pos text  -- position
);
COMMENT ON TABLE track IS 'tracks';
COMMENT ON COLUMN track.pos IS 'position';

-- Create sequence(s)
CREATE SEQUENCE IF NOT EXISTS mission_id_seq INCREMENT 10 START 100 MINVALUE 1;
CREATE SEQUENCE IF NOT EXISTS track_id_seq INCREMENT 1 START 1 MINVALUE 1;

-- Create primary keys
ALTER TABLE IF EXISTS mission ADD CONSTRAINT PK_mission_id PRIMARY KEY (id);
ALTER TABLE IF EXISTS track ADD CONSTRAINT PK_track_id PRIMARY KEY (id);

-- Create foreign keys

-- Create views

-- --------------------------------------------------------------------------------

-- Inserts for static data i.e. enums


-- --------------------------------------------------------------------------------

-- Notify functions for callbacks (signals in db interface)


-- --------------------------------------------------------------------------------

-- Notify function trigger for callbacks (signals in db interface)


-- --------------------------------------------------------------------------------

-- Indexes 

