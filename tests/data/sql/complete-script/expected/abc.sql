-- DEPENDS: xyz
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
ALTER TABLE IF EXISTS abc.unit DROP CONSTRAINT IF EXISTS PK_unit_id CASCADE;
ALTER TABLE IF EXISTS abc.unit DROP CONSTRAINT IF EXISTS FK_unit_owner_id_owner_id CASCADE;
DROP TABLE IF EXISTS abc.unit CASCADE;

-- Create tables
CREATE TABLE IF NOT EXISTS abc.unit (
  id       integer DEFAULT nextval(( 'abc.unit_id_seq'::text)::regclass),
  owner_id integer
);

-- Create sequence(s)
CREATE SEQUENCE IF NOT EXISTS abc.unit_id_seq INCREMENT 1 START 1 MINVALUE 1;

-- Create primary keys
ALTER TABLE IF EXISTS abc.unit ADD CONSTRAINT PK_unit_id PRIMARY KEY (id);

-- Create foreign keys
ALTER TABLE abc.unit ADD CONSTRAINT FK_unit_owner_id_owner_id FOREIGN KEY (owner_id) REFERENCES xyz.owner (id) ON DELETE NO ACTION;

-- Create views

-- --------------------------------------------------------------------------------

-- Inserts for static data i.e. enums


-- --------------------------------------------------------------------------------

-- Notify functions for callbacks (signals in db interface)


-- --------------------------------------------------------------------------------

-- Notify function trigger for callbacks (signals in db interface)


-- --------------------------------------------------------------------------------

-- Indexes 

