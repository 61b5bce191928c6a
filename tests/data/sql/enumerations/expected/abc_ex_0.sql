ALTER DEFAULT PRIVILEGES IN SCHEMA ex_0
  GRANT SELECT,INSERT,UPDATE,DELETE,TRUNCATE ON TABLES TO kor_abc;
ALTER DEFAULT PRIVILEGES IN SCHEMA ex_0
  GRANT SELECT, REFERENCES ON TABLES TO kor_ro;
ALTER DEFAULT PRIVILEGES IN SCHEMA ex_0
  GRANT EXECUTE ON FUNCTIONS TO kor_abc;
ALTER DEFAULT PRIVILEGES IN SCHEMA ex_0
  GRANT ALL ON SEQUENCES TO kor_abc;
SET SEARCH_PATH TO ex_0, PUBLIC;
DO $$BEGIN IF to_regnamespace('ex_0') IS NULL THEN RAISE EXCEPTION 'schema "%" does not exist', 'ex_0'; END IF; END$$;

-- Drop tables/views/sequences/constraints
ALTER TABLE IF EXISTS ex_0.color DROP CONSTRAINT IF EXISTS PK_color_id CASCADE;
DROP TABLE IF EXISTS ex_0.color CASCADE;

-- Create tables
CREATE TABLE IF NOT EXISTS ex_0.color (
  id   integer,
  name text  -- enumerator, as in C:\enums\
);
COMMENT ON COLUMN ex_0.color.name IS E'enumerator, as in C:\\enums\\';

-- Create sequence(s)

-- Create primary keys
ALTER TABLE IF EXISTS ex_0.color ADD CONSTRAINT PK_color_id PRIMARY KEY (id);

-- Create foreign keys

-- Create views

-- --------------------------------------------------------------------------------

-- Inserts for static data i.e. enums

INSERT INTO ex_0.color (id, name) VALUES (0, 'RED');
INSERT INTO ex_0.color (id, name) VALUES (1, 'GREEN');
INSERT INTO ex_0.color (id, name) VALUES (-1, 'its,x');
INSERT INTO ex_0.color (id, name) VALUES (2, E'C:\\data\\');

-- --------------------------------------------------------------------------------

-- Notify functions for callbacks (signals in db interface)


-- --------------------------------------------------------------------------------

-- Notify function trigger for callbacks (signals in db interface)


-- --------------------------------------------------------------------------------

-- Indexes 

