ALTER DEFAULT PRIVILEGES IN SCHEMA abc
  GRANT SELECT,INSERT,UPDATE,DELETE,TRUNCATE ON TABLES TO kor_ex_00;
ALTER DEFAULT PRIVILEGES IN SCHEMA abc
  GRANT SELECT, REFERENCES ON TABLES TO kor_ro;
ALTER DEFAULT PRIVILEGES IN SCHEMA abc
  GRANT EXECUTE ON FUNCTIONS TO kor_ex_00;
ALTER DEFAULT PRIVILEGES IN SCHEMA abc
  GRANT ALL ON SEQUENCES TO kor_ex_00;
SET SEARCH_PATH TO abc, PUBLIC;

-- Drop tables/views/sequences/constraints
DROP VIEW IF EXISTS track_view;
ALTER TABLE IF EXISTS track DROP CONSTRAINT IF EXISTS PK_track_id CASCADE;
DROP TABLE IF EXISTS track CASCADE;

-- Create tables
CREATE TABLE IF NOT EXISTS track (
  id          integer,
  pos         text,
  exercise_id integer
);

-- Create sequence(s)

-- Create primary keys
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

