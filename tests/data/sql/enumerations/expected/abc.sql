ALTER DEFAULT PRIVILEGES IN SCHEMA abc
  GRANT SELECT,INSERT,UPDATE,DELETE,TRUNCATE ON TABLES TO kor_abc;
ALTER DEFAULT PRIVILEGES IN SCHEMA abc
  GRANT SELECT, REFERENCES ON TABLES TO kor_ro;
ALTER DEFAULT PRIVILEGES IN SCHEMA abc
  GRANT EXECUTE ON FUNCTIONS TO kor_abc;
ALTER DEFAULT PRIVILEGES IN SCHEMA abc
  GRANT ALL ON SEQUENCES TO kor_abc;
SET SEARCH_PATH TO abc, PUBLIC;
DO $$BEGIN IF to_regnamespace('abc') IS NULL THEN RAISE EXCEPTION 'schema "%" does not exist', 'abc'; END IF; END$$;

-- Drop tables/views/sequences/constraints
ALTER TABLE IF EXISTS abc.color DROP CONSTRAINT IF EXISTS PK_color_id CASCADE;
ALTER TABLE IF EXISTS abc.kind DROP CONSTRAINT IF EXISTS PK_kind_id CASCADE;
ALTER TABLE IF EXISTS abc.kind DROP CONSTRAINT IF EXISTS IDX_kind_name CASCADE;
DROP TABLE IF EXISTS abc.color CASCADE;
DROP TABLE IF EXISTS abc.kind CASCADE;

-- Create tables
CREATE TABLE IF NOT EXISTS abc.color (
  id   integer,
  name text  -- enumerator, as in C:\enums\
);
COMMENT ON COLUMN abc.color.name IS E'enumerator, as in C:\\enums\\';
CREATE TABLE IF NOT EXISTS abc.kind (
  id   integer,
  name text,
  path text DEFAULT set_config('search_path', 'public', false)
);

-- Create sequence(s)

-- Create primary keys
ALTER TABLE IF EXISTS abc.color ADD CONSTRAINT PK_color_id PRIMARY KEY (id);
ALTER TABLE IF EXISTS abc.kind ADD CONSTRAINT PK_kind_id PRIMARY KEY (id);

-- Create foreign keys

-- Create views

-- --------------------------------------------------------------------------------

-- Inserts for static data i.e. enums

INSERT INTO abc.color (id, name) VALUES (0, 'RED');
INSERT INTO abc.color (id, name) VALUES (1, 'GREEN');
INSERT INTO abc.color (id, name) VALUES (-1, 'its,x');
INSERT INTO abc.color (id, name) VALUES (2, E'C:\\data\\');
INSERT INTO abc.kind (id, name) VALUES (1, 'CAR');
INSERT INTO abc.kind (id, name) VALUES (10, 'HOUSE');

-- --------------------------------------------------------------------------------

-- Notify functions for callbacks (signals in db interface)


-- --------------------------------------------------------------------------------

-- Notify function trigger for callbacks (signals in db interface)


-- --------------------------------------------------------------------------------

-- Indexes 

CREATE INDEX IDX_kind_name ON abc.kind (name);
