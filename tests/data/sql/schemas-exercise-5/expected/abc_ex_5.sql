ALTER DEFAULT PRIVILEGES IN SCHEMA ex_5
  GRANT SELECT,INSERT,UPDATE,DELETE,TRUNCATE ON TABLES TO kor_ex_00;
ALTER DEFAULT PRIVILEGES IN SCHEMA ex_5
  GRANT SELECT, REFERENCES ON TABLES TO kor_ro;
ALTER DEFAULT PRIVILEGES IN SCHEMA ex_5
  GRANT EXECUTE ON FUNCTIONS TO kor_ex_00;
ALTER DEFAULT PRIVILEGES IN SCHEMA ex_5
  GRANT ALL ON SEQUENCES TO kor_ex_00;
SET SEARCH_PATH TO ex_5, PUBLIC;
DO $$BEGIN IF to_regnamespace('ex_5') IS NULL THEN RAISE EXCEPTION 'schema "%" does not exist', 'ex_5'; END IF; END$$;

-- Drop tables/views/sequences/constraints
ALTER TABLE IF EXISTS ex_5.mission DROP CONSTRAINT IF EXISTS PK_mission_id CASCADE;
ALTER TABLE IF EXISTS ex_5.track DROP CONSTRAINT IF EXISTS PK_track_id CASCADE;
ALTER TABLE IF EXISTS ex_5.track DROP CONSTRAINT IF EXISTS FK_track_parent_id_track_id CASCADE;
ALTER TABLE IF EXISTS ex_5.track DROP CONSTRAINT IF EXISTS UQ_track_pos CASCADE;
ALTER TABLE IF EXISTS ex_5.track DROP CONSTRAINT IF EXISTS IDX_track_parent_id CASCADE;
DROP TABLE IF EXISTS ex_5.mission CASCADE;
DROP TABLE IF EXISTS ex_5.track CASCADE;

-- Create tables
CREATE TABLE IF NOT EXISTS ex_5.mission (
  id   bigint DEFAULT nextval(( 'ex_5.mission_id_seq'::text)::regclass),
  name text
);
CREATE TABLE IF NOT EXISTS ex_5.track (
  id        integer DEFAULT nextval(( 'ex_5.track_id_seq'::text)::regclass),
  pos       text,  -- position
  parent_id integer
);
COMMENT ON TABLE ex_5.track IS 'tracks';
COMMENT ON COLUMN ex_5.track.pos IS 'position';

-- Create sequence(s)
CREATE SEQUENCE IF NOT EXISTS ex_5.mission_id_seq INCREMENT 10 START 100 MINVALUE 1;
CREATE SEQUENCE IF NOT EXISTS ex_5.track_id_seq INCREMENT 1 START 1 MINVALUE 1;

-- Create primary keys
ALTER TABLE IF EXISTS ex_5.mission ADD CONSTRAINT PK_mission_id PRIMARY KEY (id);
ALTER TABLE IF EXISTS ex_5.track ADD CONSTRAINT PK_track_id PRIMARY KEY (id);

-- Create foreign keys
ALTER TABLE ex_5.track ADD CONSTRAINT FK_track_parent_id_track_id FOREIGN KEY (parent_id) REFERENCES ex_5.track (id) ON DELETE SET NULL;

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

DROP TRIGGER IF EXISTS trg_au_trackMoved ON ex_5.track;
CREATE TRIGGER trg_au_trackMoved
AFTER UPDATE ON ex_5.track FOR EACH ROW EXECUTE PROCEDURE public."abc.trackmoved"();

-- --------------------------------------------------------------------------------

-- Indexes 

ALTER TABLE ex_5.track ADD CONSTRAINT UQ_track_pos UNIQUE (pos);
CREATE INDEX IDX_track_parent_id ON ex_5.track (parent_id);
