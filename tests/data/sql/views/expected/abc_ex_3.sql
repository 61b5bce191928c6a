ALTER DEFAULT PRIVILEGES IN SCHEMA ex_3
  GRANT SELECT,INSERT,UPDATE,DELETE,TRUNCATE ON TABLES TO kor_ex_00;
ALTER DEFAULT PRIVILEGES IN SCHEMA ex_3
  GRANT SELECT, REFERENCES ON TABLES TO kor_ro;
ALTER DEFAULT PRIVILEGES IN SCHEMA ex_3
  GRANT EXECUTE ON FUNCTIONS TO kor_ex_00;
ALTER DEFAULT PRIVILEGES IN SCHEMA ex_3
  GRANT ALL ON SEQUENCES TO kor_ex_00;
SET SEARCH_PATH TO ex_3, PUBLIC;
DO $$BEGIN IF to_regnamespace('ex_3') IS NULL THEN RAISE EXCEPTION 'schema "%" does not exist', 'ex_3'; END IF; END$$;

-- Drop tables/views/sequences/constraints
DROP VIEW IF EXISTS ex_3.sensor_view;
DROP VIEW IF EXISTS ex_3.track_view;
ALTER TABLE IF EXISTS ex_3.device DROP CONSTRAINT IF EXISTS PK_device_id CASCADE;
ALTER TABLE IF EXISTS ex_3.sensor DROP CONSTRAINT IF EXISTS PK_sensor_id CASCADE;
ALTER TABLE IF EXISTS ex_3.sensor DROP CONSTRAINT IF EXISTS FK_sensor_device_id_device_id CASCADE;
ALTER TABLE IF EXISTS ex_3.sensor DROP CONSTRAINT IF EXISTS FK_sensor_spare_device_id_device_id CASCADE;
DROP TABLE IF EXISTS ex_3.device CASCADE;
DROP TABLE IF EXISTS ex_3.sensor CASCADE;

-- Create tables
CREATE TABLE IF NOT EXISTS ex_3.device (
  id   integer,
  name text
);
CREATE TABLE IF NOT EXISTS ex_3.sensor (
  id              integer,
  device_id       integer,
  spare_device_id integer
);

-- Create sequence(s)

-- Create primary keys
ALTER TABLE IF EXISTS ex_3.device ADD CONSTRAINT PK_device_id PRIMARY KEY (id);
ALTER TABLE IF EXISTS ex_3.sensor ADD CONSTRAINT PK_sensor_id PRIMARY KEY (id);

-- Create foreign keys
ALTER TABLE ex_3.sensor ADD CONSTRAINT FK_sensor_device_id_device_id FOREIGN KEY (device_id) REFERENCES ex_3.device (id) ON DELETE CASCADE ON UPDATE CASCADE;
ALTER TABLE ex_3.sensor ADD CONSTRAINT FK_sensor_spare_device_id_device_id FOREIGN KEY (spare_device_id) REFERENCES ex_3.device (id) ON DELETE CASCADE ON UPDATE CASCADE;

-- Create views
CREATE OR REPLACE VIEW ex_3.sensor_view AS SELECT device.id AS id, device.name AS name, sensor.device_id AS device_id, sensor.spare_device_id AS spare_device_id, sensor.id AS sensor_id
FROM ex_3.sensor, ex_3.device
WHERE device.id = sensor.device_id;

CREATE OR REPLACE VIEW ex_3.track_view AS SELECT track.id AS id, track.pos AS pos, track.exercise_id AS exercise_id
FROM abc.track
WHERE exercise_id=3;


-- --------------------------------------------------------------------------------

-- Inserts for static data i.e. enums


-- --------------------------------------------------------------------------------

-- Notify functions for callbacks (signals in db interface)


-- --------------------------------------------------------------------------------

-- Notify function trigger for callbacks (signals in db interface)


-- --------------------------------------------------------------------------------

-- Indexes 

