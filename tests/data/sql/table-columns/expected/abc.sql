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
ALTER TABLE IF EXISTS abc.lager DROP CONSTRAINT IF EXISTS PK_lager_größe CASCADE;
ALTER TABLE IF EXISTS abc.setting DROP CONSTRAINT IF EXISTS PK_setting_setting_key CASCADE;
ALTER TABLE IF EXISTS abc.sixty_character_table_name_for_checking_the_key_name_cut_xyz DROP CONSTRAINT IF EXISTS PK_sixty_character_table_name_for_checking_the_key_name_cut_xyz CASCADE;
ALTER TABLE IF EXISTS abc.unit DROP CONSTRAINT IF EXISTS PK_unit_id CASCADE;
DROP TABLE IF EXISTS abc.lager CASCADE;
DROP TABLE IF EXISTS abc.setting CASCADE;
DROP TABLE IF EXISTS abc.sixty_character_table_name_for_checking_the_key_name_cut_xyz CASCADE;
DROP TABLE IF EXISTS abc.unit CASCADE;

-- Create tables
CREATE TABLE IF NOT EXISTS abc.lager (
  größe  numeric,  -- Größe in m²
  prix_€ integer DEFAULT 0,
  n      integer DEFAULT nextval(( 'abc.lager_n_seq'::text)::regclass)
);
COMMENT ON TABLE abc.lager IS 'Lager für Güter';
COMMENT ON COLUMN abc.lager.größe IS 'Größe in m²';
CREATE TABLE IF NOT EXISTS abc.setting (
  setting_key text,  -- line one line two  DROP TABLE unit,
  counter     bigint DEFAULT nextval(( 'abc.setting_counter_seq'::text)::regclass),  -- starts at zero
  level       integer DEFAULT nextval(( 'abc.setting_level_seq'::text)::regclass),
  label       text DEFAULT 'none',
  x           integer  -- only
);
COMMENT ON COLUMN abc.setting.setting_key IS 'line one
line two
DROP TABLE unit,';
COMMENT ON COLUMN abc.setting.counter IS 'starts at zero';
COMMENT ON COLUMN abc.setting.x IS 'only';
CREATE TABLE IF NOT EXISTS abc.sixty_character_table_name_for_checking_the_key_name_cut_xyz (
  id integer DEFAULT nextval(( 'abc.sixty_character_table_name_for_checking_the_key_name_cut_xyz_id_seq'::text)::regclass)
);
CREATE TABLE IF NOT EXISTS abc.unit (
  id   integer DEFAULT nextval(( 'abc.unit_id_seq'::text)::regclass),
  name text  -- display name, short
);
COMMENT ON TABLE abc.unit IS 'Units of the fleet, its the main table';
COMMENT ON COLUMN abc.unit.name IS 'display name, short';

-- Create sequence(s)
CREATE SEQUENCE IF NOT EXISTS abc.lager_n_seq INCREMENT 1 START 1 MINVALUE 1;
CREATE SEQUENCE IF NOT EXISTS abc.setting_counter_seq INCREMENT 2 START 0 MINVALUE 0;
CREATE SEQUENCE IF NOT EXISTS abc.setting_level_seq INCREMENT 5 START 10 MINVALUE 1;
CREATE SEQUENCE IF NOT EXISTS abc.sixty_character_table_name_for_checking_the_key_name_cut_xyz_id_seq INCREMENT 1 START 1 MINVALUE 1;
CREATE SEQUENCE IF NOT EXISTS abc.unit_id_seq INCREMENT 1 START 1 MINVALUE 1;

-- Create primary keys
ALTER TABLE IF EXISTS abc.lager ADD CONSTRAINT PK_lager_größe PRIMARY KEY (größe);
ALTER TABLE IF EXISTS abc.setting ADD CONSTRAINT PK_setting_setting_key PRIMARY KEY (setting_key);
ALTER TABLE IF EXISTS abc.sixty_character_table_name_for_checking_the_key_name_cut_xyz ADD CONSTRAINT PK_sixty_character_table_name_for_checking_the_key_name_cut_xyz PRIMARY KEY (id);
ALTER TABLE IF EXISTS abc.unit ADD CONSTRAINT PK_unit_id PRIMARY KEY (id);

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

