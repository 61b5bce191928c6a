ALTER DEFAULT PRIVILEGES IN SCHEMA abc
  GRANT SELECT,INSERT,UPDATE,DELETE,TRUNCATE ON TABLES TO kor_ex_00;
ALTER DEFAULT PRIVILEGES IN SCHEMA abc
  GRANT SELECT, REFERENCES ON TABLES TO kor_ro;
ALTER DEFAULT PRIVILEGES IN SCHEMA abc
  GRANT EXECUTE ON FUNCTIONS TO kor_ex_00;
ALTER DEFAULT PRIVILEGES IN SCHEMA abc
  GRANT ALL ON SEQUENCES TO kor_ex_00;
SET SEARCH_PATH TO abc, PUBLIC;

-- Drop tables/views/sequences/constraints
DROP VIEW IF EXISTS track_view;

-- Create tables

-- Create sequence(s)

-- Create primary keys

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

