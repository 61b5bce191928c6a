#!/usr/bin/env python3
"""Seeded random upgrades against a PostgreSQL 15 cluster.

Each case takes a fixture description as the old version and mutates it into the new one
(columns, tables, types, defaults, keys, indexes, enumeration values, notifications, topic
members, comments, renames). The old scripts are applied, rows go into every table, the upgrade
is applied (psql -1); the catalog of the schemas must then equal that of a fresh database where
the new scripts were applied, every row must keep the values of the columns both versions have,
and sequences their values. A destructive change must be refused without --allow-data-loss.
Applied to a database that is not in the old state, the upgrade must fail and change nothing.

Usage: upgrade_random.py CODEGEN_SQL FIXTURE_DIR WORK_DIR
Environment: PSQL (the psql binary), PGHOST (the cluster's socket directory),
CODEGEN_UPGRADE_SEED (default 22), CODEGEN_UPGRADE_CASES (default 220),
CODEGEN_UPGRADE_JOBS (default 3).
"""
import concurrent.futures
import copy
import json
import os
import random
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
import zlib

CODEGEN, FIXTURES, WORK = sys.argv[1:4]
PSQL = os.environ.get("PSQL", "psql")
SEED = int(os.environ.get("CODEGEN_UPGRADE_SEED", "22"))
CASES = int(os.environ.get("CODEGEN_UPGRADE_CASES", "220"))
JOBS = int(os.environ.get("CODEGEN_UPGRADE_JOBS", "3"))
SEP = "\x1f"

# Column types a mutation may give, and values every one of them takes from a row's number
# (text that reads as a number, so that a conversion with --allow-data-loss keeps it).
TYPES = ["integer", "bigint", "smallint", "text", "double precision", "numeric", "boolean"]
IDL_TYPES = ["long", "long long", "double", "string", "short", "boolean"]


def value_for(sql_type, n):
    t = sql_type
    if t.endswith("[]"):
        return "'{%d,%d}'" % (n, n + 1)
    if t in ("integer", "bigint", "smallint", "numeric") or t.startswith("numeric("):
        return str(n)
    if t in ("double precision", "real"):
        return "%d.5" % n
    if t == "boolean":
        return "true"
    if t in ("json", "jsonb"):
        return "'{\"n\": %d}'" % n
    if t == "bytea":
        return "'\\x0102'"
    if t.startswith("character(") or t == "\"char\"":
        return "'7'"
    return "'%d'" % (n % 2)


def psql(db, sql, single=False, check=True):
    args = [PSQL, "-X", "-q", "-At", "-F", SEP, "-v", "ON_ERROR_STOP=1", "-d", db]
    if single:
        args.append("-1")
    r = subprocess.run(args, input=sql, capture_output=True, text=True,
                       env=dict(os.environ, PGOPTIONS="-c client_min_messages=warning"))
    if check and r.returncode != 0:
        raise RuntimeError("psql on %s failed: %s" % (db, r.stderr.strip()))
    return r


def run_codegen(args):
    return subprocess.run([CODEGEN] + args, capture_output=True, text=True)


# ---------------------------------------------------------------------------------------------
# Mutations: each changes the tree in place and returns a name, or None when it does not apply.

def tables(root):
    return root.findall("./tables/table")


def referenced_columns(root):
    """Columns (table, column) that something other than their own definition names."""
    used = set()
    for fk in root.iter("foreignKey"):
        for end in ("source", "destination"):
            e = fk.find(end)
            if e is not None:
                used.add((e.get("table"), e.get("column")))
    for p in root.iter("parameter"):
        for s in root.iter("serviceStruct"):
            if p in list(s.iter("parameter")):
                used.add((s.get("table"), p.get("name")))
    # The rows of an enumeration's table come from the scripts, and its defaults too.
    enum_tables = {e.get("table") for e in root.iter("enumeration") if e.get("table")}
    for t in root.iter("table"):
        if t.get("name") in enum_tables:
            for c in t.findall("column"):
                used.add((t.get("name"), c.get("name")))
    # A declared view's condition names columns as text.
    # The exercise view of a global table selects its own rows by exercise_id.
    words = {"exercise_id"}
    for v in root.iter("view"):
        for value in v.attrib.values():
            words.update(w.lower() for w in re.findall(r"[A-Za-z_][A-Za-z0-9_]*", value))
    for t in root.iter("table"):
        for c in t.findall("column"):
            if c.get("name").lower() in words:
                used.add((t.get("name"), c.get("name")))
    return used


def referenced_tables(root):
    used = set()
    for fk in root.iter("foreignKey"):
        for end in ("source", "destination"):
            e = fk.find(end)
            if e is not None and not e.get("schema"):
                used.add(e.get("table"))
    for s in root.iter("serviceStruct"):
        used.add(s.get("table"))
    for e in root.iter("enumeration"):
        used.add(e.get("table"))
    for t in root.iter("table"):
        if t.get("base"):
            used.add(t.get("base"))
            used.add(t.get("name"))
    return used


def plain_columns(root, rng):
    used = referenced_columns(root)
    found = []
    for t in tables(root):
        for c in t.findall("column"):
            if (t.get("name"), c.get("name")) in used or c.get("isPrimaryKey") == "1":
                continue
            if c.find("sequence") is not None:
                continue
            found.append((t, c))
    return found


def fresh_name(rng, prefix):
    return "%s_%d" % (prefix, rng.randrange(100000))


def m_add_column(root, rng):
    ts = tables(root)
    if not ts:
        return None
    t = rng.choice(ts)
    c = ET.SubElement(t, "column", name=fresh_name(rng, "added"), datatype=rng.choice(TYPES))
    if rng.random() < 0.5:
        c.set("default", "1" if c.get("datatype") != "boolean" else "false")
    return "add column"


def m_remove_column(root, rng):
    cs = [(t, c) for t, c in plain_columns(root, rng) if len(t.findall("column")) > 1
          and not constraint_names(t, c)]
    if not cs:
        return None
    t, c = rng.choice(cs)
    t.remove(c)
    return "remove column"


def constraint_names(t, c):
    return [k for k in t.findall("constraint") if any(x.get("name") == c.get("name")
                                                       for x in k.findall("column"))]


# PostgreSQL casts boolean from and to integer and text only.
def castable(a, b):
    if a.endswith("]") or b.endswith("]"):
        return False
    return "boolean" not in (a, b) or {a, b} <= {"boolean", "integer", "text"}


def m_change_type(root, rng):
    cs = plain_columns(root, rng)
    if not cs:
        return None
    t, c = rng.choice(cs)
    targets = [x for x in TYPES if x != c.get("datatype") and castable(c.get("datatype"), x)]
    if not targets:
        return None
    c.set("datatype", rng.choice(targets))
    if c.get("default"):
        c.set("default", "1" if c.get("datatype") != "boolean" else "false")
    return "change type"


def m_default(root, rng):
    cs = plain_columns(root, rng)
    if not cs:
        return None
    t, c = rng.choice(cs)
    if c.get("default"):
        del c.attrib["default"]
    elif c.get("datatype") in ("integer", "bigint", "smallint", "numeric", "double precision"):
        c.set("default", str(rng.randrange(50)))
    elif c.get("datatype") == "text":
        c.set("default", "'x'")
    else:
        return None
    return "default"


def m_add_table(root, rng):
    section = root.find("./tables")
    if section is None:
        section = ET.SubElement(root, "tables")
    name = fresh_name(rng, "new_table")
    t = ET.SubElement(section, "table", name=name)
    if rng.random() < 0.3:
        t.set("exerciseDependency", rng.choice(["global", "exercise", "global,exercise"]))
    ET.SubElement(t, "column", name="id", datatype="integer", isPrimaryKey="1")
    c = ET.SubElement(t, "column", name="label", datatype=rng.choice(TYPES))
    if rng.random() < 0.3 and c.get("datatype") in ("integer", "bigint"):
        ET.SubElement(c, "sequence", start="1", increment="1")
    structs = root.find("./dbServiceStructs")
    if structs is None:
        structs = ET.SubElement(root, "dbServiceStructs")
    ET.SubElement(structs, "serviceStruct", name="S" + name, table=name)
    return "add table"


def m_remove_table(root, rng):
    used = referenced_tables(root) - {None}
    ts = [t for t in tables(root) if t.get("name") not in used]
    if not ts:
        # A table only a service struct names goes with its struct.
        ts = [t for t in tables(root) if not any(
            fk.find("destination") is not None and fk.find("destination").get("table") == t.get("name")
            and not fk.find("destination").get("schema") for fk in root.iter("foreignKey")
            if fk.find("source").get("table") != t.get("name"))
            and not any(e.get("table") == t.get("name") for e in root.iter("enumeration"))
            and not any(x.get("base") for x in root.iter("table"))]
        if not ts:
            return None
    t = rng.choice(ts)
    root.find("./tables").remove(t)
    structs = root.find("./dbServiceStructs")
    if structs is not None:
        for s in list(structs):
            if s.get("table") == t.get("name"):
                structs.remove(s)
    return "remove table"


def m_rename_column(root, rng):
    cs = plain_columns(root, rng)
    if not cs:
        return None
    t, c = rng.choice(cs)
    old = c.get("name")
    new = fresh_name(rng, "renamed")
    c.set("previousName", old)
    c.set("name", new)
    for k in constraint_names(t, ET.Element("column", name=old)):
        for x in k.findall("column"):
            if x.get("name") == old:
                x.set("name", new)
    return "rename column"


def m_rename_table(root, rng):
    ts = [t for t in tables(root) if not any(x.get("base") for x in root.iter("table"))]
    if not ts:
        return None
    t = rng.choice(ts)
    old = t.get("name")
    new = fresh_name(rng, "renamed_table")
    t.set("previousName", old)
    for e in root.iter():
        if e.get("table") == old and not e.get("schema"):
            e.set("table", new)
    t.set("name", new)
    return "rename table"


def m_constraint(root, rng):
    cs = plain_columns(root, rng)
    t_constraints = [(t, k) for t in tables(root) for k in t.findall("constraint")]
    if t_constraints and rng.random() < 0.4:
        t, k = rng.choice(t_constraints)
        t.remove(k)
        return "remove constraint"
    if not cs:
        return None
    t, c = rng.choice(cs)
    # The rows all hold a column's default: unique only where there is none.
    kind = "index" if c.get("default") else rng.choice(["unique", "index"])
    k = ET.SubElement(t, "constraint", type=kind)
    ET.SubElement(k, "column", name=c.get("name"))
    return "add constraint"


def m_enumeration(root, rng):
    es = [e for e in root.iter("enumeration") if e.get("table")]
    if not es:
        return None
    e = rng.choice(es)
    attrs = e.findall("attribute")
    r = rng.random()
    if attrs and r < 0.3:
        e.remove(rng.choice(attrs))
    elif attrs and r < 0.6:
        rng.choice(attrs).set("key", fresh_name(rng, "KEY"))
    else:
        ET.SubElement(e, "attribute", key=fresh_name(rng, "NEW"), value=str(200 + rng.randrange(500)))
    return "enumeration"


def m_notification(root, rng):
    ss = [s for s in root.iter("serviceStruct") if s.get("table")]
    if not ss:
        return None
    s = rng.choice(ss)
    ns = s.findall("notification")
    kinds = ["BeforeInsert", "AfterInsert", "BeforeUpdate", "AfterUpdate", "BeforeDelete",
             "AfterDelete"]
    if ns and rng.random() < 0.4:
        s.remove(rng.choice(ns))
        return "remove notification"
    if ns and rng.random() < 0.5:
        rng.choice(ns).set("notificationTypes", ",".join(rng.sample(kinds, 2)))
        return "notification types"
    table = next((t for t in tables(root) if t.get("name") == s.get("table")), None)
    if table is None or not table.findall("column"):
        return None
    n = ET.SubElement(s, "notification", name=fresh_name(rng, "changed"),
                      notificationTypes=",".join(rng.sample(kinds, 2)))
    ET.SubElement(n, "parameter", pos="1", name=table.find("column").get("name"), type="int")
    return "add notification"


def m_topic_member(root, rng):
    ts = list(root.iter("topicType"))
    if not ts:
        return None
    t = rng.choice(ts)
    cs = [c for c in t.findall("column") if c.get("isKey") != "1"]
    r = rng.random()
    if cs and r < 0.3 and len(t.findall("column")) > 1:
        t.remove(rng.choice(cs))
    elif cs and r < 0.6:
        rng.choice(cs).set("idlType", rng.choice(IDL_TYPES))
    else:
        ET.SubElement(t, "column", name=fresh_name(rng, "member"), idlType=rng.choice(IDL_TYPES))
    return "topic member"


def m_comment(root, rng):
    es = tables(root) + [c for t in tables(root) for c in t.findall("column")]
    if not es:
        return None
    e = rng.choice(es)
    if e.get("comment") and rng.random() < 0.5:
        del e.attrib["comment"]
    else:
        e.set("comment", fresh_name(rng, "note"))
    return "comment"


def m_sequence(root, rng):
    cs = [c for t in tables(root) for c in t.findall("column") if c.find("sequence") is not None]
    if not cs:
        cs = [c for t in tables(root) for c in t.findall("column")
              if c.get("datatype") in ("integer", "bigint") and not c.get("default")
              and (t.get("name"), c.get("name")) not in referenced_columns(root)]
        if not cs:
            return None
        ET.SubElement(rng.choice(cs), "sequence", start="1", increment="1")
        return "add sequence"
    s = rng.choice(cs).find("sequence")
    s.set("increment", str(rng.randrange(1, 5)))
    return "sequence"


MUTATIONS = [m_add_column, m_remove_column, m_change_type, m_default, m_add_table, m_remove_table,
             m_rename_column, m_rename_table, m_constraint, m_enumeration, m_notification,
             m_topic_member, m_comment, m_sequence]


# ---------------------------------------------------------------------------------------------
# The database side.

CATALOG = """
SELECT 'table', n.nspname, c.relname, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
  WHERE n.nspname IN ({s}) ORDER BY 2, 3, 4;
SELECT 'column', n.nspname, c.relname, a.attname, format_type(a.atttypid, a.atttypmod),
       pg_get_expr(d.adbin, d.adrelid), a.attnotnull, col_description(c.oid, a.attnum)
  FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
  JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
  LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum
  WHERE n.nspname IN ({s}) ORDER BY 2, 3, 4;
SELECT 'table comment', n.nspname, c.relname, obj_description(c.oid, 'pg_class') FROM pg_class c
  JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname IN ({s}) ORDER BY 2, 3;
SELECT 'constraint', conrelid::regclass::text, conname, pg_get_constraintdef(k.oid) FROM pg_constraint k
  JOIN pg_namespace n ON n.oid = k.connamespace WHERE n.nspname IN ({s}) ORDER BY 2, 3;
SELECT 'index', schemaname, indexname, indexdef FROM pg_indexes WHERE schemaname IN ({s}) ORDER BY 2, 3;
SELECT 'view', schemaname, viewname, definition FROM pg_views WHERE schemaname IN ({s}) ORDER BY 2, 3;
SELECT 'trigger', tgrelid::regclass::text, tgname, pg_get_triggerdef(t.oid) FROM pg_trigger t
  JOIN pg_class c ON c.oid = t.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace
  WHERE NOT t.tgisinternal AND n.nspname IN ({s}) ORDER BY 2, 3;
SELECT 'function', proname, prosrc FROM pg_proc WHERE pronamespace = 'public'::regnamespace
  AND proname LIKE {f} ORDER BY 2;
SELECT 'sequence', schemaname, sequencename, data_type, start_value, min_value, max_value,
       increment_by FROM pg_sequences WHERE schemaname IN ({s}) ORDER BY 2, 3;
"""


def catalog(db, schemas, abbr):
    s = ", ".join("'%s'" % x for x in schemas)
    return psql(db, CATALOG.format(s=s, f="'%s\\_%%'" % abbr.lower())).stdout


def relations(db, schemas):
    s = ", ".join("'%s'" % x for x in schemas)
    out = psql(db, """SELECT n.nspname, c.relname FROM pg_class c JOIN pg_namespace n
        ON n.oid = c.relnamespace WHERE c.relkind = 'r' AND n.nspname IN (%s) ORDER BY 1, 2;""" % s)
    return [tuple(line.split(SEP)) for line in out.stdout.splitlines() if line]


def columns_of(db, schema, table):
    out = psql(db, """SELECT a.attname, format_type(a.atttypid, a.atttypmod),
        pg_get_expr(d.adbin, d.adrelid) FROM pg_attribute a
        LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
        WHERE a.attrelid = '%s.%s'::regclass AND a.attnum > 0 AND NOT a.attisdropped
        ORDER BY a.attnum;""" % (schema, table))
    return [line.split(SEP) for line in out.stdout.splitlines() if line]


def rows_of(db, schema, table):
    out = psql(db, "SELECT row_to_json(t) FROM %s.%s t;" % (schema, table))
    return [json.loads(line) for line in out.stdout.splitlines() if line]


def sequences_of(db, schemas):
    s = ", ".join("'%s'" % x for x in schemas)
    out = psql(db, "SELECT schemaname || '.' || sequencename, coalesce(last_value, 0) FROM "
                   "pg_sequences WHERE schemaname IN (%s);" % s)
    return dict(line.split(SEP) for line in out.stdout.splitlines() if line)


def setup_sql(db, scripts):
    text = "".join(open(f).read() for f in scripts if os.path.exists(f))
    lines = ["DROP DATABASE IF EXISTS %s;" % db, "CREATE DATABASE %s;" % db, "\\connect %s" % db]
    own = sorted(set(re.findall(r"^SET SEARCH_PATH TO ([a-z0-9_]+)", text, re.M)))
    for schema in own:
        lines.append("CREATE SCHEMA %s;" % schema)
    for schema, table, column in sorted(set(re.findall(
            r"REFERENCES ([a-z0-9_]+)\.([a-z0-9_]+) \(([a-z0-9_]+)\)", text))):
        if schema in own:
            continue
        lines.append("CREATE SCHEMA IF NOT EXISTS %s;" % schema)
        lines.append("CREATE TABLE IF NOT EXISTS %s.%s (%s integer PRIMARY KEY);"
                     % (schema, table, column))
    return "\n".join(lines) + "\n"


def apply_scripts(db, scripts):
    for f in scripts:
        if os.path.exists(f) and os.path.getsize(f) > 0:
            psql(db, open(f).read(), single=True)


def insert_rows(db, schemas):
    """Two rows into every table; columns fed by a sequence take its value, others a value of
    their type (references stay NULL)."""
    sql = []
    for schema, table in relations(db, schemas):
        cols = [(n, t) for n, t, d in columns_of(db, schema, table) if not (d or "").startswith("nextval")]
        fk = psql(db, """SELECT a.attname FROM pg_constraint k JOIN pg_attribute a ON
            a.attrelid = k.conrelid AND a.attnum = ANY (k.conkey) WHERE k.contype = 'f' AND
            k.conrelid = '%s.%s'::regclass;""" % (schema, table)).stdout.split()
        for r in range(2):
            n = 1000 + r + 10 * (zlib.crc32(table.encode()) % 1000)
            values = ["NULL" if name in fk else value_for(t, n) for name, t in cols]
            if cols:
                sql.append("INSERT INTO %s.%s (%s) VALUES (%s);" % (
                    schema, table, ", ".join(name for name, _ in cols), ", ".join(values)))
            else:
                sql.append("INSERT INTO %s.%s DEFAULT VALUES;" % (schema, table))
    psql(db, "\n".join(sql), single=True)


def normalized(v):
    return v if isinstance(v, str) else json.dumps(v)


# ---------------------------------------------------------------------------------------------

class Case:
    def __init__(self, index, fixture, exercise, rng):
        self.index = index
        self.fixture = fixture
        self.exercise = exercise
        self.dir = os.path.join(WORK, "case%03d" % index)
        os.makedirs(self.dir, exist_ok=True)
        tree = ET.parse(os.path.join(fixture, "service.xml"))
        self.abbr = tree.getroot().get("abbreviation")
        old = copy.deepcopy(tree)
        for _ in range(rng.randrange(2)):
            rng.choice(MUTATIONS)(old.getroot(), rng)
        self.strip_previous(old.getroot())
        new = copy.deepcopy(old)
        self.changes = []
        for _ in range(1 + rng.randrange(3)):
            done = rng.choice(MUTATIONS)(new.getroot(), rng)
            if done:
                self.changes.append(done)
        self.renamed_tables = {t.get("previousName"): t.get("name")
                               for t in new.getroot().iter("table") if t.get("previousName")}
        self.renamed_columns = {}
        for t in tables(new.getroot()):
            for c in t.findall("column"):
                if c.get("previousName"):
                    self.renamed_columns[(t.get("name"), c.get("previousName"))] = c.get("name")
        self.old = os.path.join(self.dir, "old.xml")
        self.new = os.path.join(self.dir, "new.xml")
        old.write(self.old, encoding="UTF-8", xml_declaration=True)
        new.write(self.new, encoding="UTF-8", xml_declaration=True)

    @staticmethod
    def strip_previous(root):
        for e in root.iter():
            e.attrib.pop("previousName", None)

    def scripts(self, sub, upgrade=False):
        suffix = "_upgrade" if upgrade else ""
        d = os.path.join(self.dir, sub)
        return [os.path.join(d, "%s%s.sql" % (self.abbr, suffix)),
                os.path.join(d, "%s_ex_%d%s.sql" % (self.abbr, self.exercise, suffix))]

    def generate(self):
        e = ["-e", str(self.exercise)]
        for sub, xml in (("old", self.old), ("new", self.new)):
            r = run_codegen(e + ["-q", "-o", os.path.join(self.dir, sub), xml])
            # A mutation may make a description the generator refuses: no case then. Anything
            # else is a failure of its own.
            if r.returncode == 1 and ": error: " in r.stderr:
                return "skip"
            if r.returncode != 0:
                raise RuntimeError("codegen-sql failed on %s: %s" % (xml, r.stderr))
        up = ["-q", "-e", str(self.exercise), "--upgrade-from", self.old, "-o",
              os.path.join(self.dir, "up"), self.new]
        r = run_codegen(up)
        self.lossy = r.returncode != 0
        if self.lossy:
            if "allow-data-loss" not in r.stderr or not re.search(r"\.xml:\d+:\d+: error:", r.stderr):
                raise RuntimeError("refusal without a located message: " + r.stderr)
            r = run_codegen(up + ["--allow-data-loss"])
            if r.returncode != 0:
                raise RuntimeError("--allow-data-loss failed: " + r.stderr)
        return "ok"

    def run(self):
        schemas = [self.abbr, "ex_%d" % self.exercise]
        old_scripts = self.scripts("old")
        new_scripts = self.scripts("new")
        up_scripts = self.scripts("up", upgrade=True)
        a, b = "case%03d_up" % self.index, "case%03d_fresh" % self.index
        setup = setup_sql("DBNAME", old_scripts + new_scripts)
        for db in (a, b):
            psql("postgres", setup.replace("DBNAME", db))
        apply_scripts(a, old_scripts)
        before_insert = {(s, t): rows_of(a, s, t) for s, t in relations(a, schemas)}
        insert_rows(a, schemas)
        rows_before = {k: rows_of(a, *k) for k in before_insert}
        types_before = {k: {n: t for n, t, _ in columns_of(a, *k)} for k in before_insert}
        sequences_before = sequences_of(a, schemas)

        # Not the old state: one table of the old schema gets a column more.
        if before_insert:
            s, t = sorted(before_insert)[self.index % len(before_insert)]
            psql(a, "ALTER TABLE %s.%s ADD COLUMN stray_column integer;" % (s, t))
            state = catalog(a, schemas, self.abbr)
            f = up_scripts[schemas.index(s)]
            r = psql(a, open(f).read(), single=True, check=False)
            if r.returncode == 0 or "upgrade refused" not in r.stderr:
                raise RuntimeError("the upgrade applied to a schema not in the old state: "
                                   + r.stderr)
            if catalog(a, schemas, self.abbr) != state:
                raise RuntimeError("the refused upgrade changed the catalog")
            psql(a, "ALTER TABLE %s.%s DROP COLUMN stray_column;" % (s, t))

        apply_scripts(a, up_scripts)
        apply_scripts(b, new_scripts)
        got, want = catalog(a, schemas, self.abbr), catalog(b, schemas, self.abbr)
        if got != want:
            import difflib
            diff = "\n".join(difflib.unified_diff(want.splitlines(), got.splitlines(),
                                                  "fresh", "upgraded", lineterm=""))
            raise RuntimeError("catalogs differ:\n" + diff)

        # Rows: the old rows with the values of the columns both have; the new scripts' own rows.
        for (s, t), rows in rows_before.items():
            nt = self.renamed_tables.get(t, t)
            if (s, nt) not in [(x, y) for x, y in relations(a, schemas)]:
                continue
            new_types = {n: ty for n, ty, _ in columns_of(a, s, nt)}
            after = rows_of(a, s, nt)
            enum_rows = rows_of(b, s, nt)
            test_rows = [r for r in rows if r not in before_insert[(s, t)]]
            if len(after) != len(enum_rows) + len(test_rows):
                raise RuntimeError("%s.%s holds %d rows, expected %d" % (
                    s, nt, len(after), len(enum_rows) + len(test_rows)))
            for r in enum_rows:
                if r not in after:
                    raise RuntimeError("%s.%s lacks the row %s" % (s, nt, r))

            def project(row, old):
                out = []
                for col, v in sorted(row.items()):
                    name = self.renamed_columns.get((nt, col), col) if old else col
                    if old:
                        if name not in new_types:
                            continue
                        ot, ny = types_before[(s, t)][col], new_types[name]
                        if ot != ny and not widens(ot, ny):
                            continue
                        out.append((name, normalized(v)))
                    else:
                        out.append((name, normalized(v)))
                return out
            keep = [project(r, True) for r in test_rows]
            have = [project(r, False) for r in after]
            for k in keep:
                if not any(all(item in h for item in k) for h in have):
                    raise RuntimeError("%s.%s lost the values %s" % (s, nt, k))
        after_seq = sequences_of(a, schemas)
        for name, value in sequences_before.items():
            if name in after_seq and after_seq[name] != value and value != "0":
                raise RuntimeError("sequence %s went from %s to %s" % (name, value, after_seq[name]))
        for db in (a, b):
            psql("postgres", "DROP DATABASE %s;" % db)


WIDER = {
    "smallint": {"integer", "bigint", "numeric", "real", "double precision", "text"},
    "integer": {"bigint", "numeric", "double precision", "text"},
    "bigint": {"numeric", "text"}, "real": {"double precision", "text"},
    "double precision": {"text"}, "numeric": {"text"}, "boolean": {"text"},
}


def widens(a, b):
    return b in WIDER.get(a, ())


def fixture_list():
    found = []
    for name in sorted(os.listdir(FIXTURES)):
        d = os.path.join(FIXTURES, name)
        if not os.path.exists(os.path.join(d, "service.xml")):
            continue
        exercises = [int(m.group(1)) for f in os.listdir(os.path.join(d, "expected"))
                     for m in [re.search(r"_ex_(\d+)\.sql$", f)] if m]
        found.append((d, exercises[0] if exercises else 0))
    return found


def main():
    rng = random.Random(SEED)
    fixtures = fixture_list()
    roles = "".join("DO $$BEGIN CREATE ROLE %s; EXCEPTION WHEN duplicate_object THEN NULL; END$$;\n" % r
                    for r in ("kor_abc", "kor_ro", "kor_ex_00"))
    psql("postgres", roles)
    cases = []
    index = 0
    attempts = 0
    while len(cases) < CASES and attempts < CASES * 5:
        attempts += 1
        fixture, exercise = fixtures[attempts % len(fixtures)]
        case = Case(index, fixture, exercise, rng)
        index += 1
        try:
            if case.generate() == "ok":
                cases.append(case)
        except RuntimeError as e:
            print("FAIL: %s: %s" % (case.dir, e), file=sys.stderr)
            return 1
    failures = []

    def one(case):
        try:
            case.run()
            return None
        except Exception as e:  # noqa: BLE001 - every failure is reported with its case
            return "%s (%s from %s): %s" % (case.dir, ", ".join(case.changes),
                                            os.path.basename(case.fixture), e)
    with concurrent.futures.ThreadPoolExecutor(JOBS) as pool:
        for result in pool.map(one, cases):
            if result:
                failures.append(result)
    lossy = sum(1 for c in cases if c.lossy)
    print("%d upgrades (%d refused without --allow-data-loss), %d failed; seed %d"
          % (len(cases), lossy, len(failures), SEED))
    for f in failures:
        print("FAIL: " + f, file=sys.stderr)
    return 1 if failures or len(cases) < CASES else 0


if __name__ == "__main__":
    sys.exit(main())
