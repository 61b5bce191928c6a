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
DROP VIEW IF EXISTS abc.sensor_view;
DROP VIEW IF EXISTS abc.track_view;
ALTER TABLE IF EXISTS abc.device DROP CONSTRAINT IF EXISTS PK_device_id CASCADE;
ALTER TABLE IF EXISTS abc.sensor DROP CONSTRAINT IF EXISTS PK_sensor_id CASCADE;
ALTER TABLE IF EXISTS abc.sensor DROP CONSTRAINT IF EXISTS FK_sensor_device_id_device_id CASCADE;
ALTER TABLE IF EXISTS abc.sensor DROP CONSTRAINT IF EXISTS FK_sensor_spare_device_id_device_id CASCADE;
ALTER TABLE IF EXISTS abc.track DROP CONSTRAINT IF EXISTS PK_track_id CASCADE;
DROP TABLE IF EXISTS abc.device CASCADE;
DROP TABLE IF EXISTS abc.sensor CASCADE;
DROP TABLE IF EXISTS abc.track CASCADE;

-- Create tables
CREATE TABLE IF NOT EXISTS abc.device (
  id   integer,
  name text
);
CREATE TABLE IF NOT EXISTS abc.sensor (
  id              integer,
  device_id       integer,
  spare_device_id integer
);
CREATE TABLE IF NOT EXISTS abc.track (
  id          integer,
  pos         text,
  exercise_id integer
);

-- Create sequence(s)

-- Create primary keys
ALTER TABLE IF EXISTS abc.device ADD CONSTRAINT PK_device_id PRIMARY KEY (id);
ALTER TABLE IF EXISTS abc.sensor ADD CONSTRAINT PK_sensor_id PRIMARY KEY (id);
ALTER TABLE IF EXISTS abc.track ADD CONSTRAINT PK_track_id PRIMARY KEY (id);

-- Create foreign keys
ALTER TABLE abc.sensor ADD CONSTRAINT FK_sensor_device_id_device_id FOREIGN KEY (device_id) REFERENCES abc.device (id) ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE abc.sensor ADD CONSTRAINT FK_sensor_spare_device_id_device_id FOREIGN KEY (spare_device_id) REFERENCES abc.device (id) ON DELETE CASCADE ON UPDATE CASCADE;

-- Create views
CREATE OR REPLACE VIEW abc.sensor_view AS SELECT device.id AS id, device.name AS name, sensor.device_id AS device_id, sensor.spare_device_id AS spare_device_id, sensor.id AS sensor_id
FROM abc.sensor, abc.device
WHERE device.id = sensor.device_id;


-- --------------------------------------------------------------------------------

-- Inserts for static data i.e. enums


-- --------------------------------------------------------------------------------

-- Notify functions for callbacks (signals in db interface)


-- --------------------------------------------------------------------------------

-- Notify function trigger for callbacks (signals in db interface)


-- --------------------------------------------------------------------------------

-- Indexes 

