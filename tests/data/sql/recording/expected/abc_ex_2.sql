ALTER DEFAULT PRIVILEGES IN SCHEMA ex_2
  GRANT SELECT,INSERT,UPDATE,DELETE,TRUNCATE ON TABLES TO kor_ex_00;
ALTER DEFAULT PRIVILEGES IN SCHEMA ex_2
  GRANT SELECT, REFERENCES ON TABLES TO kor_ro;
ALTER DEFAULT PRIVILEGES IN SCHEMA ex_2
  GRANT EXECUTE ON FUNCTIONS TO kor_ex_00;
ALTER DEFAULT PRIVILEGES IN SCHEMA ex_2
  GRANT ALL ON SEQUENCES TO kor_ex_00;
SET SEARCH_PATH TO ex_2, PUBLIC;
DO $$BEGIN IF to_regnamespace('ex_2') IS NULL THEN RAISE EXCEPTION 'schema "%" does not exist', 'ex_2'; END IF; END$$;

-- Drop tables/views/sequences/constraints
ALTER TABLE IF EXISTS ex_2.rec_alarm DROP CONSTRAINT IF EXISTS PK_rec_alarm_rec_id CASCADE;
ALTER TABLE IF EXISTS ex_2.rec_vehicle_position DROP CONSTRAINT IF EXISTS PK_rec_vehicle_position_rec_id CASCADE;
ALTER TABLE IF EXISTS ex_2.rec_vehicle_position DROP CONSTRAINT IF EXISTS IDX_rec_vehicle_position_sample_time CASCADE;
DROP TABLE IF EXISTS ex_2.rec_alarm CASCADE;
DROP TABLE IF EXISTS ex_2.rec_vehicle_position CASCADE;

-- Create tables
CREATE TABLE IF NOT EXISTS ex_2.rec_alarm (
  text         text,
  rec_id       bigint DEFAULT nextval(( 'ex_2.rec_alarm_rec_id_seq'::text)::regclass),
  dds_is_alive boolean DEFAULT true,
  insert_time  bigint DEFAULT (extract(epoch from now()) * 1000)
);
COMMENT ON TABLE ex_2.rec_alarm IS 'recorded data for topic Alarm';
CREATE TABLE IF NOT EXISTS ex_2.rec_vehicle_position (
  vehicle_id   integer,
  sample_time  bigint,
  speed        double precision,
  rec_id       bigint DEFAULT nextval(( 'ex_2.rec_vehicle_position_rec_id_seq'::text)::regclass),
  dds_is_alive boolean DEFAULT true,
  insert_time  bigint DEFAULT (extract(epoch from now()) * 1000)
);
COMMENT ON TABLE ex_2.rec_vehicle_position IS 'recorded data for topic VehiclePosition';

-- Create sequence(s)
CREATE SEQUENCE IF NOT EXISTS ex_2.rec_alarm_rec_id_seq INCREMENT 1 START 1 MINVALUE 1;
CREATE SEQUENCE IF NOT EXISTS ex_2.rec_vehicle_position_rec_id_seq INCREMENT 1 START 1 MINVALUE 1;

-- Create primary keys
ALTER TABLE IF EXISTS ex_2.rec_alarm ADD CONSTRAINT PK_rec_alarm_rec_id PRIMARY KEY (rec_id);
ALTER TABLE IF EXISTS ex_2.rec_vehicle_position ADD CONSTRAINT PK_rec_vehicle_position_rec_id PRIMARY KEY (rec_id);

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

CREATE INDEX IDX_rec_vehicle_position_sample_time ON ex_2.rec_vehicle_position (sample_time);
