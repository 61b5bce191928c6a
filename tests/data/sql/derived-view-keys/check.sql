-- Rows through the views of derived-view-keys: each employee with its own person's name, each
-- garage with its site's label, whatever the other keys say.
INSERT INTO abc.person (id, name) VALUES (1, 'boss'), (2, 'worker');
INSERT INTO abc.employee (id, manager_id, person_id, title) VALUES (10, 1, 2, 'driver');
INSERT INTO abc.site (id, parent_id, label) VALUES (1, NULL, 'depot'), (2, 1, 'yard');
INSERT INTO abc.garage (id, site_id, capacity) VALUES (5, 2, 40);
DO $$
DECLARE got text;
BEGIN
  SELECT string_agg(name || '/' || title, ',') INTO got FROM abc.employee_view;
  IF got IS DISTINCT FROM 'worker/driver' THEN
    RAISE EXCEPTION 'employee_view gives %, expected worker/driver', got;
  END IF;
  SELECT string_agg(label || '/' || capacity, ',') INTO got FROM abc.garage_view;
  IF got IS DISTINCT FROM 'yard/40' THEN
    RAISE EXCEPTION 'garage_view gives %, expected yard/40', got;
  END IF;
  IF EXISTS (SELECT 1 FROM pg_views WHERE schemaname = 'abc' AND viewname = 'vault_view') THEN
    RAISE EXCEPTION 'vault_view exists, but vault has no key to site';
  END IF;
END $$;
