#!/usr/bin/env python3
"""codegen-model as a user runs it, and its document against its schema and the C++ API.

    check_model.py CODEGEN_MODEL CODEGEN_SQL SOURCE_DIR WORK_DIR

- every generator fixture and example service gives a document that validates against
  schema/codegen-model.schema.json (python3-jsonschema), the same bytes on a second run, with
  keys in the schema's order;
- the schema's objects hold exactly the fields the installed headers declare, in their order: a
  field added to a record and not to the document (or the other way round) is found here;
- --schema prints the schema file;
- a description codegen-sql refuses is refused alike: exit status, the same lines (under the
  program's own name), and no output written;
- dot takes every --format dot output, and the pictures under docs/ are what it renders from
  the example services' current output.

Prints one line per finding and exits 1 when there is any."""
import json
import os
import re
import subprocess
import sys

import jsonschema

FINDINGS = []


def finding(text):
    FINDINGS.append(text)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, **kwargs)


# The documents: name, file, configuration directories.
def fixtures(source):
    examples = os.path.join(source, "examples")
    generator = os.path.join(source, "tests", "data", "generator")
    dirs = [examples, generator]
    cases = []
    for folder in (os.path.join(examples, "xml"), os.path.join(generator, "xml")):
        for name in sorted(os.listdir(folder)):
            if name.endswith(".xml"):
                cases.append((name[:-4], os.path.join(folder, name), dirs))
    return cases


def config_args(dirs):
    args = []
    for d in dirs:
        args += ["-c", d]
    return args


def check_key_order(value, schema, defs, where):
    """Objects of records hold their keys in the order of the schema's properties."""
    if "$ref" in schema:
        schema = defs[schema["$ref"].rsplit("/", 1)[1]]
    if "anyOf" in schema:
        for option in schema["anyOf"]:
            if option.get("type") != "null" and value is not None:
                check_key_order(value, option, defs, where)
        return
    if isinstance(value, dict) and "properties" in schema:
        if list(value) != list(schema["properties"]):
            finding(f"{where}: keys {list(value)} not in the order {list(schema['properties'])}")
            return
        for key, sub in schema["properties"].items():
            check_key_order(value[key], sub, defs, f"{where}.{key}")
    elif isinstance(value, list) and "items" in schema:
        for i, item in enumerate(value):
            check_key_order(item, schema["items"], defs, f"{where}[{i}]")


# ---- the schema against the headers -------------------------------------------------------
FIELD = re.compile(r"^\s+(?:const\s+)?[A-Za-z_][\w:<>, ]*?[\s*&]([A-Za-z_]\w*)\s*(?:=[^;]*)?;")
STRUCT = re.compile(r"^(?:struct|class)\s+(?:CODEGEN_BASE_EXPORT\s+)?(\w+)(?:\s*:\s*public\s+([\w:]+))?")
NESTED = re.compile(r"^\s+struct\s+(?:CODEGEN_BASE_EXPORT\s+)?(\w+)\s*$")


def header_fields(paths):
    """Data members of every struct and class the headers declare, base class first."""
    own, bases = {}, {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        stack = []  # [name, depth at which its members are, its body opened]
        depth = 0
        for line in lines:
            code = line.split("//", 1)[0]
            top = STRUCT.match(code)
            nested = NESTED.match(code)
            skipped = ("enum", "using", "public", "private", "friend", "static", "virtual")
            if top and not code.rstrip().endswith(";"):
                stack.append([top.group(1), depth + 1, False])
                own.setdefault(top.group(1), [])
                if top.group(2):
                    bases[top.group(1)] = top.group(2).rsplit("::", 1)[-1]
            elif nested and stack:
                stack.append([nested.group(1), depth + 1, False])
                own.setdefault(nested.group(1), [])
            elif (stack and stack[-1][2] and depth == stack[-1][1] and "(" not in code
                  and not code.strip().startswith(skipped)):
                m = FIELD.match(code)
                if m and not m.group(1).startswith("m_"):
                    own[stack[-1][0]].append(m.group(1))
            depth += code.count("{") - code.count("}")
            if stack and depth >= stack[-1][1]:
                stack[-1][2] = True
            while stack and stack[-1][2] and depth < stack[-1][1]:
                stack.pop()

    def all_fields(name):
        base = bases.get(name)
        return (all_fields(base) if base else []) + own.get(name, [])

    return {name: all_fields(name) for name in own}


# Schema objects that are no record of the headers, or hold accessors' answers.
NOT_RECORDS = {"Service", "JsonStructure", "DataTypeInfo"}


def check_schema_against_headers(schema, source):
    include = os.path.join(source, "Common", "CodeGen")
    fields = header_fields([os.path.join(include, h) for h in
                            ("Diagnostics.h", "XmlReader.h", "StructBuilder.h")])
    for name, definition in schema["$defs"].items():
        if name in NOT_RECORDS or "properties" not in definition:
            continue
        declared = fields.get(name)
        if declared is None:
            finding(f"schema $defs/{name}: no such struct in the installed headers")
            continue
        if list(definition["properties"]) != declared:
            finding(f"schema $defs/{name}: keys {list(definition['properties'])}, but the "
                    f"header declares {declared}: add the field to "
                    "Common/CodeGen/model/ModelJson.cpp and schema/codegen-model.schema.json")


# ---- refusals -----------------------------------------------------------------------------
def check_refusals(model, sql, source, work):
    cli = os.path.join(source, "tests", "data", "cli")
    cases = [("unknown-type.xml", []), ("unresolved-member.xml", []),
             ("no-abbreviation.xml", []), ("malformed.xml", []),
             ("typos.xml", ["--strict"]), ("missing.xml", [])]
    for name, extra in cases:
        file = os.path.join(cli, name)
        out = os.path.join(work, "refused.json")
        if os.path.exists(out):
            os.remove(out)
        got = run([model, *extra, "-o", out, file])
        want = run([sql, *extra, "--stdout", "global", file])
        if got.returncode != 1 or want.returncode != 1:
            finding(f"{name}: exit status {got.returncode} (codegen-sql {want.returncode}), not 1")
        expected = want.stderr.decode().replace("codegen-sql: ", "codegen-model: ")
        expected = expected.replace("no script written", "no model written")
        if got.stderr.decode() != expected:
            finding(f"{name}: codegen-model says\n{got.stderr.decode()}codegen-sql says\n"
                    f"{want.stderr.decode()}")
        if os.path.exists(out):
            finding(f"{name}: a document was written for a refused description")


# ---- texts and usage ----------------------------------------------------------------------
def check_texts_and_usage(model, source, work):
    """Texts of the description reach the document as they are, whatever characters they hold;
    usage errors and outputs that can not be written end the run as codegen-sql's do."""
    with open(os.path.join(source, "tests", "data", "cli", "service.xml"), encoding="utf-8") as f:
        text = f.read()
    comment = 'Qu\u00f6te &quot; back\\slash \U0001f6a2 &lt;tag&gt; tab&#9;cr&#13;nl&#10;end'
    expected = 'Qu\u00f6te " back\\slash \U0001f6a2 <tag> tab\tcr\rnl\nend'
    edited = os.path.join(work, "texts.xml")
    with open(edited, "w", encoding="utf-8") as f:
        f.write(text.replace('comment="Display name"', f'comment="{comment}"'))
    got = run([model, edited])
    if got.returncode != 0:
        finding(f"texts.xml: exit status {got.returncode}: {got.stderr.decode()}")
    else:
        table = next(t for t in json.loads(got.stdout)["service"]["tables"] if t["name"] == "unit")
        column = next(c for c in table["plainColumns"] if c["columnName"] == "name")
        if column["comment"] != expected:
            finding(f"texts.xml: the comment reads back as {column['comment']!r}")

    service = os.path.join(source, "tests", "data", "cli", "service.xml")
    for args, status, message in [
            (["--format", "svg", service], 2, "invalid --format value 'svg'"),
            (["--schema", "--format", "dot"], 2, "--schema and --format exclude each other"),
            (["--schema", service], 2, "--schema takes no SERVICE_FILE"),
            ([], 2, "missing SERVICE_FILE"),
            (["-o", work, service], 1, "can not write the output: is a directory"),
            (["-o", os.path.join(work, "no", "such", "dir", "m.json"), service], 1,
             "can not write the output")]:
        got = run([model, *args])
        if got.returncode != status or message not in got.stderr.decode():
            finding(f"codegen-model {' '.join(args)}: exit status {got.returncode}, "
                    f"said {got.stderr.decode()!r}; expected {status} and {message!r}")


# ---- pictures -----------------------------------------------------------------------------
def check_pictures(model, source, work, dot):
    examples = os.path.join(source, "examples")
    docs = os.path.join(source, "docs")
    for service in ("depot", "fleet"):
        got = run([model, "-c", examples, "--format", "dot",
                   os.path.join(examples, "xml", service + ".xml")])
        if got.returncode != 0:
            finding(f"{service}: --format dot failed: {got.stderr.decode()}")
            continue
        rendered = run([dot, "-Tsvg"], input=got.stdout)
        if rendered.returncode != 0:
            finding(f"{service}: dot refuses the graph: {rendered.stderr.decode()}")
            continue
        picture = os.path.join(docs, f"example-{service}.svg")
        with open(picture, "rb") as f:
            committed = f.read()
        version = re.compile(rb"<!-- Generated by graphviz version [^>]* -->")
        ours, theirs = version.search(rendered.stdout), version.search(committed)
        # Another release of graphviz lays out differently: then only the graph is checked.
        if ours and theirs and ours.group(0) == theirs.group(0) and rendered.stdout != committed:
            with open(os.path.join(work, f"example-{service}.svg"), "wb") as f:
                f.write(rendered.stdout)
            finding(f"{picture} is not what dot renders from the current output; rewrite it "
                    f"with: codegen-model -c examples --format dot examples/xml/{service}.xml "
                    f"| dot -Tsvg -o docs/example-{service}.svg")


def main():
    model, sql, source, work = sys.argv[1:5]
    dot = sys.argv[5] if len(sys.argv) > 5 else "dot"
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(source, "schema", "codegen-model.schema.json"), encoding="utf-8") as f:
        schema_text = f.read()
    schema = json.loads(schema_text)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)

    printed = run([model, "--schema"])
    if printed.returncode != 0 or printed.stdout.decode() != schema_text:
        finding("--schema does not print schema/codegen-model.schema.json")

    for name, file, dirs in fixtures(source):
        first = run([model, *config_args(dirs), file])
        if first.returncode != 0:
            finding(f"{name}: exit status {first.returncode}: {first.stderr.decode()}")
            continue
        document = json.loads(first.stdout)
        for error in validator.iter_errors(document):
            finding(f"{name}: {'/'.join(map(str, error.absolute_path))}: {error.message}")
        check_key_order(document, schema, schema["$defs"], name)
        out = os.path.join(work, name + ".json")
        second = run([model, *config_args(dirs), "-o", out, file])
        with open(out, "rb") as f:
            if second.returncode != 0 or f.read() != first.stdout:
                finding(f"{name}: a second run (to a file) wrote other bytes")
        graph = run([model, *config_args(dirs), "--format", "dot", file])
        if graph.returncode != 0 or run([dot, "-Tsvg"], input=graph.stdout).returncode != 0:
            finding(f"{name}: dot refuses the --format dot output")

    check_schema_against_headers(schema, source)
    check_refusals(model, sql, source, work)
    check_texts_and_usage(model, source, work)
    check_pictures(model, source, work, dot)

    for text in FINDINGS:
        print(text)
    return 1 if FINDINGS else 0


if __name__ == "__main__":
    sys.exit(main())
