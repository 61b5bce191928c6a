#!/usr/bin/env python3
"""The peer a user would pick for DDL: SQLAlchemy's DDL compiler, fed the same description.

    peer_sqlalchemy.py SERVICE.xml OUT.sql

Reads the description's tables with ElementTree, builds SQLAlchemy metadata (tables, columns,
defaults, primary keys, sequences, unique constraints, indexes, foreign keys between the file's
own tables) and compiles CREATE statements for PostgreSQL. It writes no views, enumeration
rows, notifications, recording tables or checks: it does far less than codegen-sql, and stands
here as the figure a user would compare against."""
import sys
import xml.etree.ElementTree as ET

from sqlalchemy import (Column, ForeignKeyConstraint, Index, MetaData, PrimaryKeyConstraint,
                        Sequence, Table, UniqueConstraint, text)
from sqlalchemy.dialects import postgresql
from sqlalchemy.schema import CreateIndex, CreateSequence, CreateTable
from sqlalchemy.types import UserDefinedType


class Raw(UserDefinedType):
    """A column type written as the description writes it."""
    cache_ok = True

    def __init__(self, spec):
        self.spec = spec

    def get_col_spec(self, **kw):
        return self.spec


def flag(element, name):
    value = element.get(name, "")
    try:
        return int(value, 0) != 0
    except ValueError:
        return False


def main():
    source, target = sys.argv[1], sys.argv[2]
    root = ET.parse(source).getroot()
    abbreviation = root.get("abbreviation", "svc").lower()
    root_dependency = root.get("exerciseDependency", "global").lower()
    metadata = MetaData()
    tables = {}
    pending_keys = []
    sequences = []
    section = root.find("tables")
    for table in (section.findall("table") if section is not None else []):
        dependency = table.get("exerciseDependency", root_dependency).lower()
        schema = "ex_1" if dependency == "exercise" else abbreviation
        columns = []
        primary = []
        for column in table.findall("column"):
            name = column.get("name")
            kwargs = {"nullable": flag(column, "isOptional")}
            if column.get("default"):
                kwargs["server_default"] = text(column.get("default"))
            args = [name, Raw(column.get("datatype", "text"))]
            sequence = column.find("sequence")
            if sequence is not None:
                seq = Sequence(f"{table.get('name')}_{name}_seq", schema=schema,
                               start=int(sequence.get("start", "1")),
                               increment=int(sequence.get("increment", "1")))
                sequences.append(seq)
                args.append(seq)
            columns.append(Column(*args, **kwargs))
            if flag(column, "isPrimaryKey"):
                primary.append(name)
        constraints = []
        if primary:
            constraints.append(PrimaryKeyConstraint(*primary, name=f"pk_{table.get('name')}"))
        for constraint in table.findall("constraint"):
            names = [c.get("name") for c in constraint.findall("column")]
            if constraint.get("type") == "unique":
                constraints.append(UniqueConstraint(*names, name=constraint.get("name")))
        t = Table(table.get("name"), metadata, *columns, *constraints, schema=schema)
        for constraint in table.findall("constraint"):
            if constraint.get("type") == "index":
                names = [c.get("name") for c in constraint.findall("column")]
                Index(constraint.get("name"), *[t.c[n] for n in names if n in t.c])
        tables[table.get("name")] = t
        for key in table.findall("foreignKey"):
            pending_keys.append((t, key))
    for t, key in pending_keys:
        src, dst = key.find("source"), key.find("destination")
        if src is None or dst is None or dst.get("table") not in tables:
            continue  # another service's table: not in this metadata
        dest = tables[dst.get("table")]
        t.append_constraint(ForeignKeyConstraint(
            [src.get("column")], [dest.c[dst.get("column")]], name=key.get("name"),
            ondelete="RESTRICT" if key.get("referential_integrity") else "CASCADE"))
    dialect = postgresql.dialect()
    with open(target, "w", encoding="utf-8") as out:
        for seq in sequences:
            out.write(str(CreateSequence(seq).compile(dialect=dialect)) + ";\n")
        for t in metadata.sorted_tables:
            out.write(str(CreateTable(t).compile(dialect=dialect)).strip() + ";\n")
            for index in t.indexes:
                out.write(str(CreateIndex(index).compile(dialect=dialect)) + ";\n")


if __name__ == "__main__":
    main()
