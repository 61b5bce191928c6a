#!/usr/bin/env python3
"""The example generator (examples/generator/main.cpp) again, in Python 3 with its standard
library only, from the model document of codegen-model alone:

    codegen-model -c examples -o fleet.json examples/xml/fleet.xml
    generate.py --model fleet.json --output-dir out/generated

writes out/generated/<Namespace>.h and <Namespace>.cpp, the same bytes the C++ generator writes
for the description (the test codegen.generator.python compares them). The document's keys are
the field names of the C++ API (CodeGen/StructBuilder.h), so the code below reads like its C++
twin: si["member"], mi["cpp"]["toVariantPre"], ...

Every conversion is composed from the model's fragments and nothing else:
  to a database value:   toVariantPre + M + toVariantPost
  from a database value: M + fromVariantPre1 = fromVariantPre2 + V + fromVariantPost
  to JSON:               toJson(toJsonPre + M + toJsonPost)
  from JSON:             fromJsonAssign(M, fromJsonPre2 + J + fromJsonPost)

Exit status: 0 written; 1 the document can not be used (not readable, another format version, an
error in its diagnostics, a name that is no plain C++ identifier) or a file can not be written,
and then nothing is written; 2 usage error."""
import argparse
import json
import os
import re
import sys
import tempfile

PROGRAM = "generate.py"
FORMAT_VERSION = 1


def qarg(template, *args):
    """QString::arg with several arguments: the lowest-numbered place marker %N gets the first
    argument, the next one the second, ...; the arguments' own text is not searched again."""
    markers = sorted({int(m) for m in re.findall(r"%(\d\d?)", template)})
    table = {n: str(a) for n, a in zip(markers, args)}

    def replace(match):
        n = int(match.group(1))
        return table.get(n, match.group(0))

    return re.sub(r"%(\d\d?)", replace, template)


def qt_order(text):
    """The order of QString comparison (UTF-16 code units), that of the model's maps and sets."""
    return text.encode("utf-16-be")


def c_string(text):
    """A C++ string literal of the text: backslash, quote and control characters escaped."""
    quoted = ['"']
    for ch in text:
        code = ord(ch)
        if ch in ('\\', '"'):
            quoted.append("\\" + ch)
        elif code < 0x20 or code == 0x7F:
            quoted.append("\\%03o" % code)
        else:
            quoted.append(ch)
    quoted.append('"')
    return "".join(quoted)


def lit(text):
    return "QStringLiteral(" + c_string(text) + ")"


def latin1(text):
    return "QLatin1String(" + c_string(text) + ")"


def sql_text(text):
    """An SQL text that may hold a column default, which may hold any character."""
    return lit(text) if any(ord(ch) >= 0x80 for ch in text) else latin1(text)


# --- composing the fragments -----------------------------------------------------------------
def to_variant(c, m):
    return c["toVariantPre"] + m + c["toVariantPost"]


def from_variant(c, m, v):
    return m + c["fromVariantPre1"] + " = " + c["fromVariantPre2"] + v + c["fromVariantPost"] + ";"


def to_json_value(c, m):
    return "toJson(" + c["toJsonPre"] + m + c["toJsonPost"] + ")"


def from_json_value(c, m, j):
    return "fromJsonAssign(" + m + ", " + c["fromJsonPre2"] + j + c["fromJsonPost"] + ");"


def is_optional_variant(mi):
    return mi["cpp"]["isOptional"] and mi["cpp"]["type"] == "QVariant"


def is_coordinate(mi):
    """A coordinate column of a point (.x() / .rx() and so on)."""
    return mi["cpp"]["fromVariantPre1"] != ""


def column_name_view(db):
    """FullQualifiedColumnInformation::getColumnNameView()."""
    return db["columnNameView"] or db["columnName"]


def column_key(mi):
    return mi["db"]["table"] + "." + mi["db"]["columnName"]


def coordinate_twins(si):
    """The JSON twins of an optional point's coordinate columns, keyed by table and column."""
    twins = {}
    for mi in si["member"]:
        if (is_coordinate(mi) and mi["cpp"]["isOptional"] and not mi["db"]["usedForInsert"]
                and not mi["db"]["usedForView"]):
            twins[column_key(mi)] = mi
    return twins


def optional_coordinate_to_variant(twin, m):
    return qarg("%1.isNull() ? QVariant() : WexSqlQuery::databaseValue(%2)",
                m, to_variant(twin["cpp"], m + qarg(".value<%1>()", twin["cpp"]["type"])))


def optional_coordinate_from_variant(twin, m, v):
    return qarg("if (const QVariant c = %1; c.isNull()) {\n"
                "            %2 = QVariant();\n        } else {\n"
                "            %3 p = %2.value<%3>();\n            %4\n"
                "            %2 = QVariant::fromValue(p);\n        }",
                v, m, twin["cpp"]["type"], from_variant(twin["cpp"], "p", "c"))


# What a member is when there is none (a default-constructed MemberInformation).
NO_MEMBER = {"db": {"datatype": ""}, "cpp": {"type": "", "toVariantPre": "", "toVariantPost": ""}}


class Refused(Exception):
    pass


class Generator:
    def __init__(self, model):
        self.model = model
        service = model["service"]
        self.ns = service["serviceNamespace"]
        self.abbr = service["serviceAbbr"]
        self.default_ed = service["defaultExerciseDependency"]
        self.db_tables = {t["name"]: t for t in model["dbTables"]}
        self.topic_types = {}
        for ctti in model["topicTypes"]:
            self.topic_types.setdefault(ctti["name"], ctti)
        self.json = [(s["name"], s["member"]) for s in model["jsonStructures"]]
        self.json_by_name = dict(self.json)
        self.recording = model["recordingTables"]
        self.h = []
        self.cpp = []
        self.list = []
        self.other_services = set()
        self.written_topics = set()

    # The generator pastes names of the description into C++ as identifiers (and into SQL
    # texts): one that is no plain identifier would change what the generated code does.
    def check_names(self):
        identifier = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
        path = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(\(\)\.[A-Za-z_][A-Za-z0-9_]*)*$")
        qualified_name = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$")
        type_re = re.compile(r"^[A-Za-z_][A-Za-z0-9_:<>, ]*$")
        bad = []

        def check(regex, what, name, where):
            if not bad and name and not regex.match(name):
                bad.append(f"the {what} '{name}'" + (f" of {where}" if where else "")
                           + " is no C++ identifier")

        def check_member(mi, where, member, database):
            check(member, "member", mi["cpp"]["memberName"], where)
            check(type_re, "type", mi["cpp"]["type"], where)
            if mi["enumeration"] is not None:
                check(identifier, "service", mi["enumeration"]["serviceName"], where)
            if not database:
                return
            check(identifier, "table", mi["db"]["table"], where)
            check(identifier, "column", mi["db"]["columnName"], where)
            check(identifier, "view column", column_name_view(mi["db"]), where)

        check(identifier, "name space", self.ns, "")
        check(identifier, "schema", self.abbr, "")
        for ei in self.model["enumerations"]:
            check(identifier, "enumeration", ei["enumName"], "")
            for kv in ei["values"]:
                check(identifier, "key", kv["key"], "the enumeration " + ei["enumName"])
        for si in self.model["structures"]:
            check(identifier, "struct", si["structName"], "")
            check(identifier, "view", si["viewName"], si["structName"])
            for mi in si["member"]:
                check_member(mi, si["structName"], identifier, True)
        for name, members in self.json:
            check(qualified_name, "topic type", name, "")
            for mi in members:
                check_member(mi, name, identifier, False)
        for table in self.recording:
            check(identifier, "table", table["name"], "")
            check(qualified_name, "topic type", table["structName"], table["name"])
            for mi in table["columns"]:
                check_member(mi, table["name"], path, True)
        if bad:
            raise Refused(bad[0])

    def qualified(self, table, obj=None):
        """The C++ expression of `obj` qualified with the schema of `table`."""
        obj = table if obj is None else obj
        ed = self.default_ed
        if table in self.db_tables and self.db_tables[table]["exerciseDependency"] != "Undefined":
            ed = self.db_tables[table]["exerciseDependency"]
        # A table in both schemas is used through the exercise's.
        if ed in ("Exercise", "GlobalAndExercise"):
            return "exerciseSchema + " + latin1("." + obj)
        return latin1(self.abbr + "." + obj)

    def note_other_service(self, qualified_name):
        sep = qualified_name.find("::")
        if sep > 0 and qualified_name[:sep] != self.ns:
            self.other_services.add(qualified_name[:sep])

    def write_enumeration(self, ei):
        name = ei["enumName"]
        self.h.append(qarg("struct %1_def {\n    enum type {\n", name))
        for kv in ei["values"]:
            self.h.append(qarg("        %1 = %2,\n", kv["key"], str(kv["value"])))
        self.h.append(qarg("    };\n};\nusing %1 = TarnUtils::SafeEnum<%1_def>;\n", name))
        self.h.append(qarg("inline std::vector<%1> enumerators(const %1 *)\n{\n    return {",
                           name))
        values = [name + "::" + kv["key"] for kv in ei["values"]]
        self.h.append(", ".join(values) + "};\n}\n\n")

    def write_declaration(self, type_, mi):
        text = "    " + type_ + " " + mi["cpp"]["memberName"]
        if mi["cpp"]["defaultValue"]:
            text += " = " + mi["cpp"]["defaultValue"]
        self.h.append(text + ";\n")
        if mi["enumeration"] is not None:
            self.note_other_service(mi["enumeration"]["serviceName"] + "::")

    def write_service_struct(self, si):
        name = si["structName"]
        members = [mi for mi in si["member"] if mi["cpp"]["usedForCppStruct"]]
        self.h.append(qarg("struct %1 {\n", name))
        for mi in members:
            self.write_declaration(mi["cpp"]["type"], mi)
        self.h.append("};\n")
        self.h.append(qarg("bool insertRow(QSqlDatabase &db, const QString &exerciseSchema, %1 &s, "
                           "QString *error);\n"
                           "bool selectRows(QSqlDatabase &db, const QString &exerciseSchema, "
                           "QList<%1> &rows, QString *error);\n"
                           "bool deleteRows(QSqlDatabase &db, const QString &exerciseSchema, const "
                           "%1 *, QString *error);\n"
                           "QJsonObject toJsonObject(const %1 &s);\n"
                           "void fromJsonObject(const QJsonObject &o, %1 &s);\n", name))

        in_json = set()
        twins = {}
        for mi in si["member"]:
            if mi["cpp"]["usedForJson"]:
                in_json.add(mi["cpp"]["memberName"])
                twins[mi["cpp"]["memberName"]] = mi
        points = coordinate_twins(si)
        self.h.append(qarg("template <typename V>\nvoid visitMembers(%1 &s, V &v)\n{\n", name))

        def flag(b):
            return "true" if b else "false"

        for mi in members:
            member_name = mi["cpp"]["memberName"]
            twin = twins.get(member_name, NO_MEMBER)
            flags = qarg("%1, %2, %3", flag(member_name in in_json),
                         flag(mi["db"]["isPrimaryKey"] and not mi["db"]["hasSequence"]),
                         c_string(twin["db"]["datatype"]))
            if is_optional_variant(mi) and column_key(mi) in points:
                self.h.append(qarg("    v.template optional<%1>(%4, s.%2, %3, [](const %1 &x) {\n"
                                   "        return QVariant::fromValue(x);\n    });\n",
                                   points[column_key(mi)]["cpp"]["type"], member_name, flags,
                                   c_string(member_name)))
            elif is_optional_variant(mi) and member_name in twins:
                self.h.append(qarg("    v.template optional<%1>(%5, s.%2, %3, [](const %1 &x) {\n"
                                   "        return WexSqlQuery::databaseValue(%4);\n    });\n",
                                   twin["cpp"]["type"], member_name, flags,
                                   to_variant(twin["cpp"], "x"), c_string(member_name)))
            else:
                self.h.append(qarg("    v.member(%3, s.%1, %2);\n", member_name, flags,
                                   c_string(member_name)))
        self.h.append("}\n\n")
        self.list.append(qarg("    f.template serviceStruct<%1>(%2);\n", name, c_string(name)))

        self.write_service_struct_db(si)
        self.write_service_struct_json(si)

    def write_service_struct_db(self, si):
        name = si["structName"]
        # The chain's tables, root first, in the order their columns come.
        tables = []
        for mi in si["member"]:
            if mi["db"]["table"] and mi["db"]["table"] not in tables:
                tables.append(mi["db"]["table"])

        cpp = self.cpp
        cpp.append(qarg("bool insertRow(QSqlDatabase &db, const QString &exerciseSchema, %1 &s, "
                        "QString *error)\n{\n    Q_UNUSED(exerciseSchema);\n", name))
        points = coordinate_twins(si)
        for table in tables:
            columns, placeholders, binds, keys = [], [], [], []
            # Columns with a default take it when the member holds no value; the insert returns
            # what they took.
            defaulted = []
            for mi in si["member"]:
                db, c = mi["db"], mi["cpp"]
                if db["table"] != table:
                    continue
                if db["isPrimaryKey"] and not c["usedForCppStruct"] and not c["usedForJson"]:
                    keys.append(db["columnName"])
                if not db["usedForInsert"]:
                    continue
                ph = ":c%d" % len(columns)
                columns.append(db["columnName"])
                if (db["defaultValue"] and not is_coordinate(mi) and column_key(mi) not in points
                        and db["columnName"] not in keys):
                    placeholders.append(qarg("COALESCE(CAST(%1 AS %2), %3)", ph, db["datatype"],
                                             db["defaultValue"]))
                    defaulted.append(db["columnName"])
                else:
                    placeholders.append(ph)
                m = "s." + c["memberName"]
                if is_optional_variant(mi) and column_key(mi) in points:
                    value = optional_coordinate_to_variant(points[column_key(mi)], m)
                else:
                    value = to_variant(c, m)
                binds.append(qarg("        q.bindValue(%1, %2);\n", lit(ph), value))
            values = (" DEFAULT VALUES" if not columns else
                      qarg(" (%1) VALUES (%2)", ", ".join(columns), ", ".join(placeholders)))
            returned = keys + defaulted
            returning = "" if not returned else " RETURNING " + ", ".join(returned)
            cpp.append(qarg("    {\n        WexSqlQuery q(db);\n"
                            "        if (!q.prepare(QLatin1String(\"INSERT INTO \") + %1 + "
                            "%2))\n"
                            "            return failed(q, error);\n",
                            self.qualified(table), sql_text(values + returning)))
            cpp.append("".join(binds))
            cpp.append("        if (!q.exec())\n            return failed(q, error);\n")
            if returned:
                cpp.append("        if (!q.next())\n            return failed(q, error);\n")
            for k, key in enumerate(returned):
                is_key = k < len(keys)
                for mi in si["member"]:
                    if not mi["cpp"]["usedForCppStruct"]:
                        continue
                    own_key = ((not is_key or mi["db"]["isPrimaryKey"])
                               and mi["db"]["table"] == table and mi["db"]["columnName"] == key)
                    fk = mi["fk"]
                    reference = (is_key and fk is not None
                                 and fk["destination"]["tableName"] == table
                                 and fk["destination"]["columnName"] == key)
                    if own_key or reference:
                        cpp.append("        " + from_variant(mi["cpp"], "s." + mi["cpp"]["memberName"],
                                                             "q.value(%d)" % k) + "\n")
            cpp.append("    }\n")
        cpp.append("    return true;\n}\n\n")

        # Select: the structure's view for a chain of tables, else its table.
        chain = len(tables) > 1
        columns, reads, order_columns = [], [], []
        order_table = ""
        for mi in si["member"]:
            db = mi["db"]
            if not db["usedForView"]:
                continue
            column = column_name_view(db) if chain else db["columnName"]
            if (db["isPrimaryKey"] and mi["cpp"]["usedForCppStruct"] and column not in order_columns
                    and (not order_table or order_table == db["table"])):
                order_table = db["table"]
                order_columns.append(column)
            m = "s." + mi["cpp"]["memberName"]
            v = "q.value(%d)" % len(columns)
            if is_optional_variant(mi) and column_key(mi) in points:
                read = optional_coordinate_from_variant(points[column_key(mi)], m, v)
            else:
                read = from_variant(mi["cpp"], m, v)
            reads.append("        " + read + "\n")
            columns.append(column)
        order = "" if not order_columns else " ORDER BY " + ", ".join(order_columns)
        primary = si["primaryTable"]
        source = self.qualified(primary, si["viewName"] if chain else primary)
        cpp.append(qarg("bool selectRows(QSqlDatabase &db, const QString &exerciseSchema, "
                        "QList<%1> &rows, QString *error)\n{\n"
                        "    Q_UNUSED(exerciseSchema);\n    WexSqlQuery q(db);\n"
                        "    if (!q.exec(%2 + %3 + %4))\n"
                        "        return failed(q, error);\n"
                        "    while (q.next()) {\n        %1 s;\n",
                        name, latin1("SELECT " + ", ".join(columns) + " FROM "), source,
                        latin1(order)))
        cpp.append("".join(reads))
        cpp.append("        rows.append(s);\n    }\n    return true;\n}\n\n")

        cpp.append(qarg("bool deleteRows(QSqlDatabase &db, const QString &exerciseSchema, "
                        "const %1 *, QString *error)\n{\n    Q_UNUSED(exerciseSchema);\n", name))
        for table in tables:
            cpp.append(qarg("    if (WexSqlQuery q(db); !q.exec(QLatin1String(\"DELETE FROM \") + %1))\n"
                            "        return failed(q, error);\n", self.qualified(table)))
        cpp.append("    return true;\n}\n\n")

    def write_service_struct_json(self, si):
        to, frm = [], []
        for mi in si["member"]:
            c = mi["cpp"]
            if not c["usedForJson"]:
                continue
            m = "s." + c["memberName"]
            key = lit(c["memberName"])
            if c["isOptional"]:
                # The member holds the database value: the twin's database fragments give the
                # column's C++ value, its JSON fragments the JSON value; NULL is JSON null.
                if is_coordinate(mi):
                    value = m + qarg(".value<%1>()", c["type"])
                    back = "QVariant::fromValue(value)"
                else:
                    value = c["fromVariantPre2"] + m + c["fromVariantPost"]
                    back = qarg("WexSqlQuery::databaseValue(%1)", to_variant(c, "value"))
                to.append(qarg("    o.insert(%1, %2.isNull() ? QJsonValue(QJsonValue::Null) : %3);\n",
                               key, m, to_json_value(c, "(" + value + ")")))
                frm.append(qarg("    if (const QJsonValue j = o.value(%1); j.isNull() || j.isUndefined()) {\n"
                                "        %2 = QVariant();\n    } else {\n"
                                "        %3 value{};\n        %4\n"
                                "        %2 = %5;\n    }\n",
                                key, m, c["type"], from_json_value(c, "value", "j"), back))
                continue
            to.append(qarg("    o.insert(%1, %2);\n", key, to_json_value(c, m)))
            frm.append("    " + from_json_value(c, m, qarg("o.value(%1)", key)) + "\n")
        self.cpp.append(qarg("QJsonObject toJsonObject(const %1 &s)\n{\n    QJsonObject o;\n%2"
                             "    return o;\n}\n\n"
                             "void fromJsonObject(const QJsonObject &o, %1 &s)\n{\n%3}\n\n",
                             si["structName"], "".join(to), "".join(frm)))

    def base_of(self, topic_type):
        """The base type of a topic type, as the generated name of its structure."""
        ctti = self.topic_types.get(topic_type)
        return ctti["baseValueType"] if ctti else ""

    def write_topic_types(self):
        # Own types only (other services' come with their headers), each after the types it
        # holds.
        def write(name):
            if name in self.written_topics or name not in self.json_by_name or "::" in name:
                return
            self.written_topics.add(name)
            base = self.base_of(name)
            if base:
                write(base)
            ctti = self.topic_types.get(name)
            for member in (ctti["members"] if ctti else []):
                type_ = member["dataTypeInfo"]
                while type_ is not None and type_["isSequence"]:
                    type_ = type_["innerDataType"]
                if type_ is not None and type_["isStructure"]:
                    write(type_["idlType"])
            self.write_topic_type(name, self.json_by_name[name])

        for name, _ in self.json:
            if "::" in name:
                self.note_other_service(name)
            else:
                write(name)
        for table in self.recording:
            self.write_recording_table(table)

        # The data types the model stores as JSON somewhere: each must have its JSON conversions.
        types = self.model["serializeFromToJsonTopics"]
        for type_ in types:
            self.cpp.append(qarg(
                "static_assert(std::is_same_v<decltype(toJson(std::declval<const %1 &>())), "
                "QJsonValue>);\n"
                "static_assert(std::is_convertible_v<decltype(fromJson<%1>(QJsonValue())), %1>);\n",
                type_["cppType"]))
        if types:
            self.cpp.append("\n")

    def write_topic_type(self, name, members):
        base = self.base_of(name)
        self.h.append(qarg("struct %1%2 {\n", name, " : " + base if base else ""))
        for mi in members:
            self.write_declaration(mi["cpp"]["type"], mi)
        # Recording-table columns reach nested members through accessor calls, as the
        # middleware's types do: a structure answers the call with itself.
        self.h.append(qarg("    %1 &operator()() { return *this; }\n"
                           "    const %1 &operator()() const { return *this; }\n};\n", name))
        self.h.append(qarg("QJsonObject toJsonObject(const %1 &s);\n"
                           "void fromJsonObject(const QJsonObject &o, %1 &s);\n", name))
        self.h.append(qarg("template <typename V>\nvoid visitMembers(%1 &s, V &v)\n{\n", name))
        if base:
            self.h.append(qarg("    visitMembers(static_cast<%1 &>(s), v);\n", base))
        for mi in members:
            member_name = mi["cpp"]["memberName"]
            self.h.append(qarg("    v.member(%2, s.%1, true, false, \"\");\n", member_name,
                               c_string(member_name)))
        self.h.append("}\n\n")

        if base:
            to = qarg("    QJsonObject o = toJsonObject(static_cast<const %1 &>(s));\n", base)
            frm = qarg("    fromJsonObject(o, static_cast<%1 &>(s));\n", base)
        else:
            to, frm = "    QJsonObject o;\n", ""
        for mi in members:
            c = mi["cpp"]
            m = "s." + c["memberName"]
            key = lit(c["memberName"])
            to += qarg("    o.insert(%1, %2);\n", key, to_json_value(c, m))
            frm += "    " + from_json_value(c, m, qarg("o.value(%1)", key)) + "\n"
        self.cpp.append(qarg("QJsonObject toJsonObject(const %1 &s)\n{\n%2    return o;\n}\n\n"
                             "void fromJsonObject(const QJsonObject &o, %1 &s)\n{\n%3}\n\n",
                             name, to, frm))
        self.list.append(qarg("    f.template topicType<%1>(%2);\n", name, c_string(name)))

    def write_recording_table(self, table):
        type_ = table["structName"]
        columns, placeholders, binds, reads = [], [], [], []
        for mi in table["columns"]:
            c = mi["cpp"]
            # The record key (rec_id) is the database's; every other column is a sample's member.
            if not c["memberName"]:
                continue
            ph = ":c%d" % len(columns)
            binds.append(qarg("    q.bindValue(%1, %2);\n", lit(ph),
                              to_variant(c, "sample." + c["memberName"])))
            reads.append("        " + from_variant(c, "sample." + c["memberName"],
                                                   "q.value(%d)" % len(columns)) + "\n")
            columns.append(mi["db"]["columnName"])
            placeholders.append(ph)
        target = "exerciseSchema + " + latin1("." + table["name"])
        self.h.append(qarg("bool insertRecord(QSqlDatabase &db, const QString &exerciseSchema, "
                           "const %1 &sample, QString *error);\n"
                           "bool selectRecords(QSqlDatabase &db, const QString &exerciseSchema, "
                           "QList<%1> &samples, QString *error);\n\n", type_))
        self.cpp.append(qarg("bool insertRecord(QSqlDatabase &db, const QString &exerciseSchema, "
                             "const %1 &sample, QString *error)\n{\n    WexSqlQuery q(db);\n"
                             "    if (!q.prepare(QLatin1String(\"INSERT INTO \") + %2 + %3))\n"
                             "        return failed(q, error);\n",
                             type_, target,
                             latin1(qarg(" (%1) VALUES (%2)", ", ".join(columns),
                                         ", ".join(placeholders)))))
        self.cpp.append("".join(binds))
        self.cpp.append("    return q.exec() || failed(q, error);\n}\n\n")
        self.cpp.append(qarg("bool selectRecords(QSqlDatabase &db, const QString &exerciseSchema, "
                             "QList<%1> &samples, QString *error)\n{\n    WexSqlQuery q(db);\n"
                             "    if (!q.exec(%2 + %3 + QLatin1String(\" ORDER BY rec_id\")))\n"
                             "        return failed(q, error);\n"
                             "    while (q.next()) {\n        %1 sample;\n",
                             type_, latin1("SELECT " + ", ".join(columns) + " FROM "), target))
        self.cpp.append("".join(reads))
        self.cpp.append("        samples.append(sample);\n    }\n    return true;\n}\n\n")
        self.list.append(qarg("    f.template recordedTopic<%1>(%2);\n", type_, c_string(type_)))

    def generate(self):
        """The header's and the source's text."""
        self.check_names()
        for ei in self.model["enumerations"]:
            self.write_enumeration(ei)
        for si in self.model["structures"]:
            self.write_service_struct(si)
        self.write_topic_types()

        header = qarg("// Generated by codegen-example from the service %1. Do not edit.\n"
                      "#pragma once\n\n#include <CodeGenSupport.h>\n\n"
                      "#include <QJsonObject>\n#include <QList>\n#include <QSqlDatabase>\n",
                      self.ns)
        for other in sorted(self.other_services, key=qt_order):
            header += qarg("#include \"%1.h\"\n", other)
        header += qarg("\nnamespace %1 {\n\ninline const QString globalSchema = %2;\n\n",
                       self.ns, lit(self.abbr))
        header += "".join(self.h)
        header += qarg("template <typename F>\nvoid forEachGenerated(F &f)\n{\n%1}\n\n"
                       "} // namespace %2\n", "".join(self.list), self.ns)
        source = qarg("// Generated by codegen-example from the service %1. Do not edit.\n"
                      "#include \"%1.h\"\n\n#include <QSqlError>\n\nnamespace %1 {\n\nnamespace {\n"
                      "[[maybe_unused]] bool failed(const QSqlQuery &q, QString *error)\n{\n"
                      "    if (error)\n"
                      "        *error = q.lastError().text() + QLatin1String(\" in: \") + q.lastQuery();\n"
                      "    return false;\n}\n} // namespace\n\n%2} // namespace %1\n",
                      self.ns, "".join(self.cpp))
        return {self.ns + ".h": header, self.ns + ".cpp": source}


def fail(message):
    print(f"{PROGRAM}: {message}", file=sys.stderr)
    return 1


def main(argv):
    parser = argparse.ArgumentParser(
        prog=PROGRAM, description="Writes C++ structures with database and JSON conversions "
                                  "from a model document of codegen-model.")
    parser.add_argument("--model", required=True, metavar="FILE",
                        help="the document codegen-model wrote")
    parser.add_argument("--output-dir", "-o", required=True, metavar="DIR",
                        help="where <Namespace>.h and <Namespace>.cpp go (created when missing)")
    args = parser.parse_args(argv)

    try:
        with open(args.model, encoding="utf-8") as f:
            model = json.load(f)
    except (OSError, ValueError) as e:
        return fail(f"{args.model}: can not read the model: {e}")
    if not isinstance(model, dict) or model.get("formatVersion") != FORMAT_VERSION:
        return fail(f"{args.model}: not a model document of format version {FORMAT_VERSION}")
    # codegen-model writes no document with an error; one that holds any was made otherwise.
    errors = [d for d in model.get("diagnostics", []) if d.get("level") == "Error"]
    if errors:
        return fail(f"{args.model}: the model holds {len(errors)} error(s): {errors[0]['text']}")
    try:
        files = Generator(model).generate()
    except Refused as e:
        return fail(str(e))
    except (KeyError, TypeError) as e:
        return fail(f"{args.model}: not a complete model document: {e!r}")

    umask = os.umask(0)
    os.umask(umask)
    try:
        os.makedirs(args.output_dir, exist_ok=True)
        # Each file is replaced only once it is complete, as QSaveFile does.
        for name, text in files.items():
            target = os.path.join(args.output_dir, name)
            fd, temp = tempfile.mkstemp(dir=args.output_dir, prefix="." + name + ".")
            try:
                with os.fdopen(fd, "wb") as f:
                    f.write(text.encode("utf-8", "surrogatepass"))
                os.chmod(temp, 0o666 & ~umask)
                os.replace(temp, target)
            except BaseException:
                os.unlink(temp)
                raise
    except OSError as e:
        return fail(f"cannot write {e.filename or args.output_dir}: {e.strerror}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
