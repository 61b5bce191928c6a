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
ALTER TABLE IF EXISTS abc.site DROP CONSTRAINT IF EXISTS PK_site_id CASCADE;
ALTER TABLE IF EXISTS abc.track DROP CONSTRAINT IF EXISTS PK_track_id CASCADE;
ALTER TABLE IF EXISTS abc.track DROP CONSTRAINT IF EXISTS FK_track_parent_id_track_id CASCADE;
ALTER TABLE IF EXISTS abc.track DROP CONSTRAINT IF EXISTS UQ_track_pos CASCADE;
ALTER TABLE IF EXISTS abc.track DROP CONSTRAINT IF EXISTS IDX_track_parent_id CASCADE;
DROP TABLE IF EXISTS abc.site CASCADE;
DROP TABLE IF EXISTS abc.track CASCADE;

-- Create tables
CREATE TABLE IF NOT EXISTS abc.site (
  id   integer,
  name text
);
CREATE TABLE IF NOT EXISTS abc.track (
  id        integer DEFAULT nextval(( 'abc.track_id_seq'::text)::regclass),
  pos       text,  -- position
  parent_id integer
);
COMMENT ON TABLE abc.track IS 'tracks';
COMMENT ON COLUMN abc.track.pos IS 'position';

-- Create sequence(s)
CREATE SEQUENCE IF NOT EXISTS abc.track_id_seq INCREMENT 1 START 1 MINVALUE 1;

-- Create primary keys
ALTER TABLE IF EXISTS abc.site ADD CONSTRAINT PK_site_id PRIMARY KEY (id);
ALTER TABLE IF EXISTS abc.track ADD CONSTRAINT PK_track_id PRIMARY KEY (id);

-- Create foreign keys
ALTER TABLE abc.track ADD CONSTRAINT FK_track_parent_id_track_id FOREIGN KEY (parent_id) REFERENCES abc.track (id) ON DELETE SET NULL;

-- Create views

-- --------------------------------------------------------------------------------

-- Inserts for static data i.e. enums


-- --------------------------------------------------------------------------------

-- Notify functions for callbacks (signals in db interface)

CREATE OR REPLACE FUNCTION public."abc.trackmoved"()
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
  
  PERFORM pg_notify('trackMoved', CAST(toNotify.id AS text));
  RETURN toReturn;
END;
$$ LANGUAGE plpgsql;

-- --------------------------------------------------------------------------------

-- Notify function trigger for callbacks (signals in db interface)

DROP TRIGGER IF EXISTS trg_au_trackMoved ON abc.track;
CREATE TRIGGER trg_au_trackMoved
AFTER UPDATE ON abc.track FOR EACH ROW EXECUTE PROCEDURE public."abc.trackmoved"();

-- --------------------------------------------------------------------------------

-- Indexes 

ALTER TABLE abc.track ADD CONSTRAINT UQ_track_pos UNIQUE (pos);
CREATE INDEX IDX_track_parent_id ON abc.track (parent_id);
