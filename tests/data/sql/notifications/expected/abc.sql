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
ALTER TABLE IF EXISTS abc.depot DROP CONSTRAINT IF EXISTS PK_depot_id CASCADE;
ALTER TABLE IF EXISTS abc.unit DROP CONSTRAINT IF EXISTS PK_unit_id CASCADE;
DROP TABLE IF EXISTS abc.depot CASCADE;
DROP TABLE IF EXISTS abc.unit CASCADE;

-- Create tables
CREATE TABLE IF NOT EXISTS abc.depot (
  id integer
);
CREATE TABLE IF NOT EXISTS abc.unit (
  id       integer,
  owner_id integer
);

-- Create sequence(s)

-- Create primary keys
ALTER TABLE IF EXISTS abc.depot ADD CONSTRAINT PK_depot_id PRIMARY KEY (id);
ALTER TABLE IF EXISTS abc.unit ADD CONSTRAINT PK_unit_id PRIMARY KEY (id);

-- Create foreign keys

-- Create views

-- --------------------------------------------------------------------------------

-- Inserts for static data i.e. enums


-- --------------------------------------------------------------------------------

-- Notify functions for callbacks (signals in db interface)

CREATE OR REPLACE FUNCTION public."abc.unitchanged"()
RETURNS TRIGGER AS $$
DECLARE
  toNotify RECORD;
  toReturn RECORD;
BEGIN
  IF (TG_OP = 'INSERT') THEN
    toNotify = NEW;
    toReturn = NEW;
  ELSIF (TG_OP = 'UPDATE') THEN
    toNotify = OLD;
    toReturn = NEW;
  ELSIF (TG_OP = 'DELETE') THEN
    toNotify = OLD;
    toReturn = OLD;
  END IF;
  
  PERFORM pg_notify('unitChanged', CAST(toNotify.id AS text));
  RETURN toReturn;
END;
$$ LANGUAGE plpgsql;
CREATE OR REPLACE FUNCTION public."abc.unitchanged"()
RETURNS TRIGGER AS $$
DECLARE
  toNotify RECORD;
  toReturn RECORD;
BEGIN
  IF (TG_OP = 'INSERT') THEN
    toNotify = NEW;
    toReturn = NEW;
  ELSIF (TG_OP = 'UPDATE') THEN
    toNotify = OLD;
    toReturn = NEW;
  ELSIF (TG_OP = 'DELETE') THEN
    toNotify = OLD;
    toReturn = OLD;
  END IF;
  
  PERFORM pg_notify('unitChanged', CAST(toNotify.id AS text));
  RETURN toReturn;
END;
$$ LANGUAGE plpgsql;
CREATE OR REPLACE FUNCTION public."abc.unitleaving"()
RETURNS TRIGGER AS $$
DECLARE
  toNotify RECORD;
  toReturn RECORD;
BEGIN
  IF (TG_OP = 'INSERT') THEN
    toNotify = NEW;
    toReturn = NEW;
  ELSIF (TG_OP = 'UPDATE') THEN
    toNotify = OLD;
    toReturn = NEW;
  ELSIF (TG_OP = 'DELETE') THEN
    toNotify = OLD;
    toReturn = OLD;
  END IF;
  
  PERFORM pg_notify('unitLeaving', CAST(toNotify.owner_id AS text));
  RETURN toReturn;
END;
$$ LANGUAGE plpgsql;

-- --------------------------------------------------------------------------------

-- Notify function trigger for callbacks (signals in db interface)

DROP TRIGGER IF EXISTS trg_ad_unitChanged ON abc.depot;
CREATE TRIGGER trg_ad_unitChanged
AFTER DELETE ON abc.depot FOR EACH ROW EXECUTE PROCEDURE public."abc.unitchanged"();
DROP TRIGGER IF EXISTS trg_bi_unitChanged ON abc.depot;
CREATE TRIGGER trg_bi_unitChanged
BEFORE INSERT ON abc.depot FOR EACH ROW EXECUTE PROCEDURE public."abc.unitchanged"();
DROP TRIGGER IF EXISTS trg_bu_unitChanged ON abc.depot;
CREATE TRIGGER trg_bu_unitChanged
BEFORE UPDATE ON abc.depot FOR EACH ROW EXECUTE PROCEDURE public."abc.unitchanged"();
DROP TRIGGER IF EXISTS trg_ai_unitChanged ON abc.unit;
CREATE TRIGGER trg_ai_unitChanged
AFTER INSERT ON abc.unit FOR EACH ROW EXECUTE PROCEDURE public."abc.unitchanged"();
DROP TRIGGER IF EXISTS trg_au_unitChanged ON abc.unit;
CREATE TRIGGER trg_au_unitChanged
AFTER UPDATE ON abc.unit FOR EACH ROW EXECUTE PROCEDURE public."abc.unitchanged"();
DROP TRIGGER IF EXISTS trg_bd_unitLeaving ON abc.unit;
CREATE TRIGGER trg_bd_unitLeaving
BEFORE DELETE ON abc.unit FOR EACH ROW EXECUTE PROCEDURE public."abc.unitleaving"();
DROP TRIGGER IF EXISTS trg_bd_unitLeaving ON abc.unit;
CREATE TRIGGER trg_bd_unitLeaving
BEFORE DELETE ON abc.unit FOR EACH ROW EXECUTE PROCEDURE public."abc.unitleaving"();

-- --------------------------------------------------------------------------------

-- Indexes 

