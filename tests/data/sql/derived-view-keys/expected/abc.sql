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
DROP VIEW IF EXISTS abc.employee_view;
DROP VIEW IF EXISTS abc.garage_view;
DROP VIEW IF EXISTS abc.vault_view;
ALTER TABLE IF EXISTS abc.employee DROP CONSTRAINT IF EXISTS PK_employee_id CASCADE;
ALTER TABLE IF EXISTS abc.employee DROP CONSTRAINT IF EXISTS FK_employee_manager_id_person_id CASCADE;
ALTER TABLE IF EXISTS abc.employee DROP CONSTRAINT IF EXISTS FK_employee_person_id_person_id CASCADE;
ALTER TABLE IF EXISTS abc.garage DROP CONSTRAINT IF EXISTS PK_garage_id CASCADE;
ALTER TABLE IF EXISTS abc.garage DROP CONSTRAINT IF EXISTS FK_garage_site_id_site_id CASCADE;
ALTER TABLE IF EXISTS abc.person DROP CONSTRAINT IF EXISTS PK_person_id CASCADE;
ALTER TABLE IF EXISTS abc.site DROP CONSTRAINT IF EXISTS PK_site_id CASCADE;
ALTER TABLE IF EXISTS abc.site DROP CONSTRAINT IF EXISTS FK_site_parent_id_site_id CASCADE;
ALTER TABLE IF EXISTS abc.vault DROP CONSTRAINT IF EXISTS PK_vault_id CASCADE;
DROP TABLE IF EXISTS abc.employee CASCADE;
DROP TABLE IF EXISTS abc.garage CASCADE;
DROP TABLE IF EXISTS abc.person CASCADE;
DROP TABLE IF EXISTS abc.site CASCADE;
DROP TABLE IF EXISTS abc.vault CASCADE;

-- Create tables
CREATE TABLE IF NOT EXISTS abc.employee (
  id         integer,
  manager_id integer,
  person_id  integer,
  title      text
);
CREATE TABLE IF NOT EXISTS abc.garage (
  id       integer,
  site_id  integer,
  capacity integer
);
CREATE TABLE IF NOT EXISTS abc.person (
  id   integer,
  name text
);
CREATE TABLE IF NOT EXISTS abc.site (
  id        integer,
  parent_id integer,
  label     text
);
CREATE TABLE IF NOT EXISTS abc.vault (
  id    integer,
  depth integer
);

-- Create sequence(s)

-- Create primary keys
ALTER TABLE IF EXISTS abc.employee ADD CONSTRAINT PK_employee_id PRIMARY KEY (id);
ALTER TABLE IF EXISTS abc.garage ADD CONSTRAINT PK_garage_id PRIMARY KEY (id);
ALTER TABLE IF EXISTS abc.person ADD CONSTRAINT PK_person_id PRIMARY KEY (id);
ALTER TABLE IF EXISTS abc.site ADD CONSTRAINT PK_site_id PRIMARY KEY (id);
ALTER TABLE IF EXISTS abc.vault ADD CONSTRAINT PK_vault_id PRIMARY KEY (id);

-- Create foreign keys
ALTER TABLE abc.employee ADD CONSTRAINT FK_employee_manager_id_person_id FOREIGN KEY (manager_id) REFERENCES abc.person (id) ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE abc.employee ADD CONSTRAINT FK_employee_person_id_person_id FOREIGN KEY (person_id) REFERENCES abc.person (id) ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE abc.garage ADD CONSTRAINT FK_garage_site_id_site_id FOREIGN KEY (site_id) REFERENCES abc.site (id) ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE abc.site ADD CONSTRAINT FK_site_parent_id_site_id FOREIGN KEY (parent_id) REFERENCES abc.site (id) ON DELETE SET NULL;

-- Create views
CREATE OR REPLACE VIEW abc.employee_view AS SELECT person.id AS id, person.name AS name, employee.manager_id AS manager_id, employee.person_id AS person_id, employee.title AS title, employee.id AS employee_id
FROM abc.employee, abc.person
WHERE person.id = employee.person_id;

CREATE OR REPLACE VIEW abc.garage_view AS SELECT site.id AS id, site.parent_id AS parent_id, site.label AS label, garage.site_id AS site_id, garage.capacity AS capacity, garage.id AS garage_id
FROM abc.garage, abc.site
WHERE site.id = garage.site_id;


-- --------------------------------------------------------------------------------

-- Inserts for static data i.e. enums


-- --------------------------------------------------------------------------------

-- Notify functions for callbacks (signals in db interface)


-- --------------------------------------------------------------------------------

-- Notify function trigger for callbacks (signals in db interface)


-- --------------------------------------------------------------------------------

-- Indexes 

