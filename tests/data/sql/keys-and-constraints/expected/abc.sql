-- DEPENDS: xyz
-- DEPENDS: qrs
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
ALTER TABLE IF EXISTS abc.organisation_unit_hierarchy DROP CONSTRAINT IF EXISTS PK_organisation_unit_hierarchy_id CASCADE;
ALTER TABLE IF EXISTS abc.owner DROP CONSTRAINT IF EXISTS PK_owner_id CASCADE;
ALTER TABLE IF EXISTS abc.owner DROP CONSTRAINT IF EXISTS UQ_owner_name CASCADE;
ALTER TABLE IF EXISTS abc.unit DROP CONSTRAINT IF EXISTS PK_unit_id CASCADE;
ALTER TABLE IF EXISTS abc.unit DROP CONSTRAINT IF EXISTS FK_unit_owner_id_owner_id CASCADE;
ALTER TABLE IF EXISTS abc.unit DROP CONSTRAINT IF EXISTS FK_unit_parent_id_unit_id CASCADE;
ALTER TABLE IF EXISTS abc.unit DROP CONSTRAINT IF EXISTS FK_unit_depot_id_depot_id CASCADE;
ALTER TABLE IF EXISTS abc.unit DROP CONSTRAINT IF EXISTS FK_unit_site_id_site_id CASCADE;
ALTER TABLE IF EXISTS abc.unit DROP CONSTRAINT IF EXISTS FK_unit_home_id_home_id CASCADE;
ALTER TABLE IF EXISTS abc.unit DROP CONSTRAINT IF EXISTS fk_unit_responsible CASCADE;
ALTER TABLE IF EXISTS abc.unit DROP CONSTRAINT IF EXISTS UQ_unit_code_serial CASCADE;
ALTER TABLE IF EXISTS abc.unit DROP CONSTRAINT IF EXISTS IDX_unit_sample_time CASCADE;
ALTER TABLE IF EXISTS abc.unit DROP CONSTRAINT IF EXISTS IDX_unit_responsible_organisation_id_sample_time_serial CASCADE;
DROP TABLE IF EXISTS abc.organisation_unit_hierarchy CASCADE;
DROP TABLE IF EXISTS abc.owner CASCADE;
DROP TABLE IF EXISTS abc.unit CASCADE;

-- Create tables
CREATE TABLE IF NOT EXISTS abc.organisation_unit_hierarchy (
  id integer
);
CREATE TABLE IF NOT EXISTS abc.owner (
  id   integer,
  name text
);
CREATE TABLE IF NOT EXISTS abc.unit (
  id                          integer,
  owner_id                    integer,
  parent_id                   integer,
  depot_id                    integer,
  site_id                     integer,
  home_id                     integer,
  responsible_organisation_id integer,
  code                        text,
  serial                      text,
  sample_time                 bigint
);

-- Create sequence(s)

-- Create primary keys
ALTER TABLE IF EXISTS abc.organisation_unit_hierarchy ADD CONSTRAINT PK_organisation_unit_hierarchy_id PRIMARY KEY (id);
ALTER TABLE IF EXISTS abc.owner ADD CONSTRAINT PK_owner_id PRIMARY KEY (id);
ALTER TABLE IF EXISTS abc.unit ADD CONSTRAINT PK_unit_id PRIMARY KEY (id);

-- Create foreign keys
ALTER TABLE abc.unit ADD CONSTRAINT FK_unit_owner_id_owner_id FOREIGN KEY (owner_id) REFERENCES abc.owner (id) ON DELETE NO ACTION;
ALTER TABLE abc.unit ADD CONSTRAINT FK_unit_parent_id_unit_id FOREIGN KEY (parent_id) REFERENCES abc.unit (id) ON DELETE SET NULL;
ALTER TABLE abc.unit ADD CONSTRAINT FK_unit_depot_id_depot_id FOREIGN KEY (depot_id) REFERENCES xyz.depot (id) ON DELETE RESTRICT;
ALTER TABLE abc.unit ADD CONSTRAINT FK_unit_site_id_site_id FOREIGN KEY (site_id) REFERENCES qrs.site (id) ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE abc.unit ADD CONSTRAINT FK_unit_home_id_home_id FOREIGN KEY (home_id) REFERENCES xyz.home (id) ON DELETE SET DEFAULT;
ALTER TABLE abc.unit ADD CONSTRAINT fk_unit_responsible FOREIGN KEY (responsible_organisation_id) REFERENCES abc.organisation_unit_hierarchy (id) ON DELETE CASCADE ON UPDATE CASCADE;

-- Create views

-- --------------------------------------------------------------------------------

-- Inserts for static data i.e. enums


-- --------------------------------------------------------------------------------

-- Notify functions for callbacks (signals in db interface)


-- --------------------------------------------------------------------------------

-- Notify function trigger for callbacks (signals in db interface)


-- --------------------------------------------------------------------------------

-- Indexes 

ALTER TABLE abc.owner ADD CONSTRAINT UQ_owner_name UNIQUE (name);
ALTER TABLE abc.unit ADD CONSTRAINT UQ_unit_code_serial UNIQUE (code, serial);
CREATE INDEX IDX_unit_sample_time ON abc.unit (sample_time);
CREATE INDEX IDX_unit_responsible_organisation_id_sample_time_serial ON abc.unit (responsible_organisation_id, sample_time, serial);
