// The checks of the objects a script creates (tables, their keys and constraints, foreign keys,
// enumeration rows, views) against what PostgreSQL 15 takes.
#include "sql/SqlValidation_p.h"

#include <CodeGen/StructBuilder.h>

#include <QRegularExpression>

namespace CodeGen {
namespace SqlGen {

namespace {

// The family of a column type for comparing the two ends of a foreign key: integers, exact
// numbers, floating-point numbers, character strings, booleans; any other type stands for itself
// (an array with its element type).
QString keyTypeFamily(const QString &datatype)
{
    // The array marker is split off first, so the family table below is asked about scalar types
    // alone; isArray then decides whether that table is used at all.
    bool isArray = false;
    const QString type = withoutArrayBrackets(normalizedType(datatype), &isArray);
    // Length and precision are dropped, since they do not decide whether two types compare:
    // "numeric(10,2)" becomes "numeric" and "character varying(20)" becomes "character varying".
    const QString base = type.section(QLatin1Char('('), 0, 0).trimmed();
    // An array skips the family table, because PostgreSQL has no equality between arrays of
    // different element types: integer[] against bigint[] gives "array of integer" and "array of
    // bigint", which do not match, although plain integer and bigint do.
    if (isArray)
        return QLatin1String("array of ") + base;
    // Filled once, on the first call that gets here, and only read afterwards. The keys are
    // lower-case spellings without length or array brackets, so a lookup has to use the stripped
    // base.
    static const QHash<QString, QString> families = [] {
        QHash<QString, QString> map;
        for (const char *name :
             {"smallint", "int2", "integer", "int", "int4", "bigint", "int8", "smallserial",
              "serial2", "serial", "serial4", "bigserial", "serial8"})
            map.insert(QLatin1String(name), QStringLiteral("integer"));
        for (const char *name : {"numeric", "decimal", "dec"})
            map.insert(QLatin1String(name), QStringLiteral("numeric"));
        for (const char *name : {"real", "float4", "float8", "double precision", "float"})
            map.insert(QLatin1String(name), QStringLiteral("float"));
        for (const char *name :
             {"text", "varchar", "character varying", "char varying", "char", "character", "name"})
            map.insert(QLatin1String(name), QStringLiteral("string"));
        for (const char *name : {"boolean", "bool"})
            map.insert(QLatin1String(name), QStringLiteral("boolean"));
        return map;
    }();
    // A type outside the table is returned unchanged, so uuid compares with uuid and with nothing
    // else.
    return families.value(base, base);
}

// Whether PostgreSQL can compare a key column of type `source` with the destination's type: the
// same family, or one the source widens to without a cast (an integer to an exact or floating
// number, an exact number to a floating one).
bool keyTypesCompare(const QString &source, const QString &destination)
{
    // The order of the arguments matters. A bigint source may refer to a numeric(12,0)
    // destination, because integer widens to numeric, but a numeric source with a bigint
    // destination falls through to the last line and is refused.
    const QString from = keyTypeFamily(source);
    const QString to = keyTypeFamily(destination);
    if (from == to)
        return true;
    if (from == QLatin1String("integer"))
        return to == QLatin1String("numeric") || to == QLatin1String("float");
    return from == QLatin1String("numeric") && to == QLatin1String("float");
}

// Every PostgreSQL table has these columns already; a column of the same name is refused.
bool isSystemColumn(const QString &folded)
{
    static const QSet<QString> names{QStringLiteral("tableoid"), QStringLiteral("xmin"),
                                     QStringLiteral("cmin"),     QStringLiteral("xmax"),
                                     QStringLiteral("cmax"),     QStringLiteral("ctid")};
    // The longest name in the set, tableoid, has 8 characters, so a longer name is turned down
    // without being hashed. A longer name added to the set needs this bound raised with it.
    return folded.size() <= 8 && names.contains(folded);
}

// Takes the type as the model writes it, in any mixture of ASCII case, not the datatype of the
// stored coordinate columns.
bool isPoint(const QString &modelType)
{
    const QString lower = asciiLower(modelType);
    return lower == QLatin1String("point_2d") || lower == QLatin1String("point_3d");
}

} // namespace

// Examines one table by itself and gathers the outcome in the returned value: the problems, the
// facts later checks look up, and the foreign keys, which can not be judged until the other tables
// are known. It writes to no member of the class; fileTable takes the result over. An empty topic
// means a table of the description, any other a table that records that topic, and the two differ
// in how columns are described and told apart.
ScriptChecks::TableExamination ScriptChecks::examineTable(const CompleteTableInformation &cti,
                                                          const QString &topic, TypeCache &types)
{
    TableExamination examination;
    const QString where =
        topic.isEmpty() ? QStringLiteral("table '%1'").arg(cti.name)
                        : QStringLiteral("table '%1' of recorded topic '%2'").arg(cti.name, topic);
    // The description is passed as a function, here and in the calls below, so that its text need
    // not be put together for a name that has nothing wrong with it.
    examination.checkName([&] { return capitalized(where); }, cti.name, true, cti.location);
    examination.name = cti.name;
    // Tables are filed and looked up under the folded name, while the name as written is kept for
    // messages. Every later lookup in m_tables has to fold its argument the same way.
    examination.key = foldIdentifier(cti.name);
    examination.topic = topic;

    // A reference into the result, so whatever is added to facts below is part of what is
    // returned.
    TableFacts &facts = examination.facts;
    facts.name = cti.name;
    facts.ed = cti.exerciseDependency;
    facts.columns.reserve(cti.columns.size());
    facts.location = cti.location;

    // A column the model gives twice (an enumeration's table that is also a service struct's
    // table) is written once; two columns that PostgreSQL names alike are a clash.
    struct Seen
    {
        // Points into cti.columns, which is not changed while this function runs, so it stays
        // valid as long as the hash does.
        const MemberInformation *member;
        // The place in cti.columns, which serves as the column's origin in a recording table.
        qsizetype index;
    };
    QHash<QString, Seen> seen;
    seen.reserve(cti.columns.size());
    // A point column arrives as several coordinate columns that share one ea.column. Remembering
    // that name keeps a point used as primary key from being reported once for each coordinate.
    QSet<QString> pointKeysReported;
    const auto describe = [&topic](const MemberInformation &mi) {
        if (!topic.isEmpty()) {
            return mi.cpp.memberName.isEmpty()
                       ? QStringLiteral("the generated column '%1'").arg(mi.db.columnName)
                       : QStringLiteral("member '%1' (column '%2')")
                             .arg(mi.cpp.memberName, mi.db.columnName);
        }
        // The two names differ where one column of the description is stored under another name,
        // as a point 'position' is with 'position_x'. Both are given, so the reader can find the
        // column in the description and in the script.
        if (!mi.ea.column.isEmpty() && mi.ea.column != mi.db.columnName)
            return QStringLiteral("column '%1' (stored as '%2')")
                .arg(mi.ea.column, mi.db.columnName);
        return QStringLiteral("column '%1'").arg(mi.db.columnName);
    };

    // The model hands a column of the description over once per structure that draws on the
    // table, so a column written twice in the description is only seen here.
    if (topic.isEmpty()) {
        // Compares the names exactly as written. Spellings that differ but fold to the same name
        // are left to the loop over cti.columns below, which in turn passes over exact repeats
        // without a word; each of the two catches what the other does not.
        QSet<QString> declared;
        declared.reserve(cti.plainColumns.size());
        for (const ColumnInformation &column : cti.plainColumns) {
            if (declared.contains(column.columnName)) {
                examination.problem(
                    QStringLiteral("%1 declares column '%2' twice: each column name may "
                                   "stand once in a table")
                        .arg(capitalized(where), column.columnName),
                    column.location);
            }
            declared.insert(column.columnName);
        }
    }
    // What makes two members one column: the same column of the description (or, in a
    // recording table, the same member).
    const auto origin = [&topic](const MemberInformation &mi, qsizetype index) {
        // In a recording table the origin is the index, which no two entries share, so two members
        // with one column name are reported there even when they are spelled alike. In other
        // tables it is the column of the description, or the stored name where there is none.
        return !topic.isEmpty()         ? QString::number(index)
               : mi.ea.column.isEmpty() ? mi.db.columnName
                                        : mi.ea.column;
    };
    // Generated columns (a recording table's rec_id, dds_is_alive, insert_time) have no element
    // of their own: what is wrong with them is told at the table's.
    const auto at = [&cti](const SourceLocation &location) {
        return location.isValid() ? location : cti.location;
    };

    for (qsizetype i = 0; i < cti.columns.size(); ++i) {
        const MemberInformation &mi = cti.columns.at(i);
        const FullQualifiedColumnInformation &db = mi.db;
        const QString folded = foldIdentifier(db.columnName);
        const auto found = seen.constFind(folded);
        if (found != seen.constEnd()) {
            // Both conditions are needed for a harmless repeat. If the model hands over 'id' twice
            // from the description's 'id', the second is dropped silently. If 'pos_x' comes once
            // from a point 'pos' and once from a column really called 'pos_x', the stored names
            // agree but the origins 'pos' and 'pos_x' do not, and the clash is reported.
            if (origin(*found->member, found->index) == origin(mi, i) &&
                found->member->db.columnName == db.columnName)
                continue;
            // The place given is the later column's, else the earlier one's, else the table's, so
            // the message has a location even if one of the two is generated.
            examination.problem(
                QStringLiteral("%1 gets two columns that PostgreSQL takes as one name '%2': "
                               "%3 and %4")
                    .arg(capitalized(where), folded, describe(*found->member), describe(mi)),
                at(db.location.isValid() ? db.location : found->member->db.location));
            // The first column keeps the name. The second is neither checked further nor added to
            // the facts, so facts.columns and facts.primaryKey hold a folded name once.
            continue;
        }
        // Entered before the checks below, so a column with a bad name or type still takes part in
        // the clash test and in the column count.
        seen.insert(folded, Seen{&mi, i});

        const auto column = [&db, &where] {
            return QStringLiteral("Column '%1' of %2").arg(db.columnName, where);
        };
        examination.checkName(column, db.columnName, true, at(db.location));
        if (isSystemColumn(folded)) {
            examination.problem(
                QStringLiteral("%1: the name is a system column of every PostgreSQL table "
                               "(tableoid, xmin, cmin, xmax, cmax, ctid); expected another "
                               "name")
                    .arg(column()),
                at(db.location));
        }
        const TypeFacts &type = typeFacts(types, db.datatype);
        if (!type.known) {
            examination.problem(QStringLiteral("%1 has the type '%2', which is no PostgreSQL type")
                                    .arg(column(), db.datatype),
                                at(db.location));
        }
        // Added even when the type is unknown or the name is refused; otherwise each constraint or
        // key on this column would bring a further message that the column does not exist. The
        // last value tells whether the database fills the column by itself, from a sequence, a
        // default or a serial type, which checkEnumerationColumns relies on.
        facts.columns.add(Column{folded, db.columnName, db.datatype, type.indexable,
                                 db.hasSequence || !db.defaultValue.isEmpty() || type.serial});

        if (db.isPrimaryKey) {
            // Asked before the question of indexing, and of the model's type rather than the
            // stored one: a coordinate may well have an indexable type of its own, so the second
            // test alone would let a point through as primary key.
            if (isPoint(mi.ea.type)) {
                if (!pointKeysReported.contains(mi.ea.column)) {
                    pointKeysReported.insert(mi.ea.column);
                    examination.problem(
                        QStringLiteral("Column '%1' of %2 is a point (%3) and can not be "
                                       "the primary key")
                            .arg(mi.ea.column, where, mi.ea.type),
                        at(db.location));
                }
            } else if (!type.indexable) {
                examination.problem(
                    QStringLiteral("%1 is the primary key, but its type '%2' can not be "
                                   "indexed (no btree operator class)")
                        .arg(column(), db.datatype),
                    at(db.location));
            }
            // Appended whatever was reported above, because the length of this list matters later:
            // with two key columns, neither is unique by itself, and a foreign key may not refer
            // to one of them alone.
            facts.primaryKey.append(folded);
        }
    }

    // Stands after the last add and before the first lookup, which is made by checkIndexColumns
    // for the constraints below. A column added to the facts later than this would break that
    // order.
    facts.columns.finish();
    // Counts the distinct folded names, not cti.columns, so a column the model hands over twice
    // counts once, as it is written once.
    if (seen.size() > maxTableColumns) {
        examination.problem(
            QStringLiteral("%1 has %2 columns%3; PostgreSQL takes at most %4 in a table")
                .arg(capitalized(where), QString::number(seen.size()),
                     topic.isEmpty() ? QString()
                                     : QStringLiteral(" (the topic's members and the "
                                                      "generated rec_id, dds_is_alive and "
                                                      "insert_time)"),
                     QString::number(maxTableColumns)),
            cti.location);
    }

    for (const ConstraintInformation &constraint : cti.constraints) {
        if (!constraint.name.isEmpty()) {
            examination.checkName(
                [&] { return QStringLiteral("Constraint '%1' of %2").arg(constraint.name, where); },
                constraint.name, false, constraint.location);
        }
        // A constraint of unknown kind has had its name checked but goes no further: its columns
        // are not looked up and it makes no column unique.
        if (constraint.type == ConstraintInformation::unknown)
            continue;
        const bool unique = constraint.type == ConstraintInformation::unique;
        checkIndexColumns(
            examination,
            [&] {
                return QStringLiteral("%1 %2 of %3")
                    .arg(unique ? QStringLiteral("The unique constraint")
                                : QStringLiteral("The index"),
                         constraint.affectedColumns.join(QLatin1Char('_')), where);
            },
            constraint.affectedColumns, constraint.location);
        // Only a unique constraint over a single column makes that column unique by itself. Under
        // unique (a, b) the value of a may repeat, so a is not entered and can not be the target
        // of a foreign key on its strength. The column need not exist here; those who read the set
        // look the column up first.
        if (unique && constraint.affectedColumns.size() == 1)
            facts.uniqueColumns.insert(foldIdentifier(constraint.affectedColumns.first()));
    }

    for (const auto &fk : cti.foreignKeys) {
        // Null entries are dropped here, which is why the checks of pending keys can dereference
        // the key without asking.
        if (!fk)
            continue;
        if (!fk->name.isEmpty()) {
            examination.checkName(
                [&] { return QStringLiteral("Foreign key '%1' of %2").arg(fk->name, where); },
                fk->name, false, fk->location);
        }
        // Put off rather than checked, as the destination may be a table that is examined later.
        // The table's name and exercise dependency go along because the checks need them once cti
        // is no longer at hand.
        examination.foreignKeys.append(PendingKey{fk, cti.name, cti.exerciseDependency});
    }
    return examination;
}

// Takes over what examineTable found: passes the problems on, queues the foreign keys and files
// the facts for lookup. The order of calls decides the order of the messages and which of two
// tables with the same name is kept.
void ScriptChecks::fileTable(TableExamination &&examination)
{
    // Stays valid to the end, because only the facts are moved out of the examination below, not
    // its key.
    const QString &key = examination.key;
    // Done before the test for a table already filed, so the topic is noted even if another table
    // holds the name; a later topic with the same key replaces an earlier one.
    if (!examination.topic.isEmpty())
        m_recordingTopics.insert(key, examination.topic);
    for (const Problem &found : std::as_const(examination.problems))
        problem(found.text, found.location);
    m_foreignKeys.append(examination.foreignKeys);
    // The first table filed under a name keeps its facts. For a second one the problems and
    // foreign keys above still count, but keys, enumerations and views are checked against the
    // columns of the first.
    if (!m_tables.contains(key))
        m_tables.insert(key, std::move(examination.facts));
}

// Checks the columns of one index or unique constraint against the facts gathered so far, so those
// must already hold the whole table. The problems go into the examination, not to the class, and
// what() is called only when a message is made.
void ScriptChecks::checkIndexColumns(TableExamination &examination,
                                     const std::function<QString()> &what,
                                     const QStringList &columns, const SourceLocation &location)
{
    const TableFacts &facts = examination.facts;
    QSet<QString> named;
    for (const QString &column : columns) {
        const QString folded = foldIdentifier(column);
        // A repeated column is reported as repeated and then left, so a missing or unindexable one
        // is not reported a second time for the same constraint.
        if (named.contains(folded)) {
            examination.problem(QStringLiteral("%1 names column '%2' twice").arg(what(), column),
                                location);
            continue;
        }
        named.insert(folded);
        const Column *found = facts.columns.find(folded);
        if (!found) {
            // A point is known here by its stored coordinates: for a constraint on 'position' the
            // column is absent but 'position_x' is found, and the message then explains which
            // names to use.
            const bool point = facts.columns.contains(foldIdentifier(column + QLatin1String("_x")));
            examination.problem(
                QStringLiteral("%1 names column '%2', which the table does not have%3")
                    .arg(what(), column,
                         point ? QStringLiteral(" (a point column is stored as its "
                                                "coordinates %1_x, %1_y ...)")
                                     .arg(column)
                               : QString()),
                location);
        } else if (!found->indexable) {
            examination.problem(
                QStringLiteral("%1 names column '%2' of type '%3', which can not be indexed "
                               "(no btree operator class)")
                    .arg(what(), column, found->datatype),
                location);
        }
    }
}

// To be called once every table has been filed, since a key may refer to a table filed after its
// own. Each key goes through both checks: the first judges the source and a destination in this
// service, the second a destination in another service or exercise.
void ScriptChecks::checkForeignKeys(const XmlReader &reader, const QString &exerciseSchema)
{
    for (const PendingKey &pending : std::as_const(m_foreignKeys)) {
        checkForeignKey(pending);
        checkForeignServiceKey(pending, reader, exerciseSchema);
    }
    // The queue is emptied so that another call does not report the same keys again.
    m_foreignKeys.clear();
}

// Checks a key's destination against the description of the other service, as the tables filed in
// this class belong to this one. The steps narrow down from schema to table, column, uniqueness
// and type, and the first failure ends the check because the later steps build on it.
void ScriptChecks::checkForeignServiceKey(const PendingKey &pending, const XmlReader &reader,
                                          const QString &exerciseSchema)
{
    const ForeignKeyInformation &fk = *pending.key;
    const ForeignKeyInformation::Endpoint &destination = fk.destination;
    const QString what =
        QStringLiteral("Foreign key '%1' of table '%2'").arg(fk.name, pending.table);
    const SourceLocation at = destination.location.isValid() ? destination.location : fk.location;

    // The scripts of one run are made for one exercise: another exercise's schema may not even
    // exist, and its rows are no rows of this one.
    static const QRegularExpression exerciseSchemaName(QStringLiteral("^ex_\\d+$"),
                                                       QRegularExpression::CaseInsensitiveOption);
    // Stands before the test for a foreign service, so it holds for keys within this service too.
    // In a run for ex_12 the destination schema 'ex_7' is refused, while 'ex_12' and a schema left
    // out go on.
    if (!destination.schema.isEmpty() && exerciseSchemaName.match(destination.schema).hasMatch() &&
        foldIdentifier(destination.schema) != foldIdentifier(exerciseSchema)) {
        problem(QStringLiteral("%1: its destination schema '%2' is the schema of another "
                               "exercise; the scripts are made for %3, whose tables a key may "
                               "name by leaving the schema out")
                    .arg(what, destination.schema, exerciseSchema),
                at);
        return;
    }

    // A destination without a service, or with this one's name, is left to checkForeignKey.
    if (destination.service.isEmpty() || destination.service == reader.getServiceNamespace())
        return;
    const XmlReader *other = reader.readExternalService(destination.service);
    if (!other)
        return; // not found: the builder has said so
    const QString service = QStringLiteral("service '%1'").arg(destination.service);
    // The other service's schemas are its abbreviation and the exercise's: any other name is a
    // schema its scripts never create.
    const QString otherSchema = foldIdentifier(other->getServiceAbbr());
    // The abbreviation may be left out. If it is given, it has to fit the description that was
    // read, or the steps below would judge the key by the wrong service's tables.
    if (!destination.serviceAbbr.isEmpty() &&
        foldIdentifier(destination.serviceAbbr) != otherSchema) {
        problem(QStringLiteral("%1: its destination's serviceAbbr '%2' is not the abbreviation "
                               "'%3' of %4, whose description was read")
                    .arg(what, destination.serviceAbbr, other->getServiceAbbr(), service),
                at);
        return;
    }
    // An exercise schema that gets this far is the one of this run, since any other has returned
    // above. What remains to refuse is a name that is neither an exercise schema nor the other
    // service's own.
    if (!destination.schema.isEmpty() && !exerciseSchemaName.match(destination.schema).hasMatch() &&
        foldIdentifier(destination.schema) != otherSchema) {
        problem(
            QStringLiteral("%1: its destination schema '%2' is no schema of %3; expected its "
                           "global schema '%4' or the exercise schema %5")
                .arg(what, destination.schema, service, other->getServiceAbbr(), exerciseSchema),
            at);
        return;
    }
    const QSharedPointer<TableInformation> table = other->getTable(destination.tableName);
    if (!table) {
        problem(QStringLiteral("%1: its destination table '%2' is no table of %3; expected one "
                               "of the tables its description declares")
                    .arg(what, destination.tableName, service),
                at);
        return;
    }
    const QString column = foldIdentifier(destination.columnName);
    const ColumnInformation *target = nullptr;
    int keyColumns = 0;
    // Runs through all columns even after the target is found, because the number of primary key
    // columns is needed as well. The target points into the table, which the shared pointer keeps
    // alive to the end of the function.
    for (const ColumnInformation &ci : std::as_const(table->plainColumns)) {
        if (ci.isPrimaryKey)
            ++keyColumns;
        if (!target && foldIdentifier(ci.columnName) == column)
            target = &ci;
    }
    if (!target) {
        problem(QStringLiteral("%1: its destination table '%2' of %3 has no column '%4'")
                    .arg(what, destination.tableName, service, destination.columnName),
                at);
        return;
    }
    // PostgreSQL wants the referenced column to be unique by itself. With primary key (id)
    // keyColumns is 1 and id qualifies; with (id, version) it is 2, and id then needs a unique
    // constraint that names it alone.
    bool unique = target->isPrimaryKey && keyColumns == 1;
    for (const ConstraintInformation &constraint : std::as_const(table->constraints)) {
        unique = unique || (constraint.type == ConstraintInformation::unique &&
                            constraint.affectedColumns.size() == 1 &&
                            foldIdentifier(constraint.affectedColumns.first()) == column);
    }
    if (!unique) {
        problem(QStringLiteral("%1: its destination column '%2.%3' of %4 is neither the primary "
                               "key of '%2' nor under a unique constraint of its own")
                    .arg(what, destination.tableName, destination.columnName, service),
                at);
        return;
    }
    // A named schema that is the other service's own is its global schema.
    const ExerciseDependency ed = table->exerciseDependency == Undefined
                                      ? other->defaultExerciseDependency()
                                      : table->exerciseDependency;
    if (!destination.schema.isEmpty() &&
        foldIdentifier(destination.schema) == foldIdentifier(other->getServiceAbbr()) &&
        !(ed & Global)) {
        problem(QStringLiteral("%1: its destination '%2.%3' names the global schema of %4, "
                               "which does not hold table '%3'")
                    .arg(what, destination.schema, destination.tableName, service),
                at);
        return;
    }
    // A missing source table or column ends the check without a message: checkForeignKey runs
    // first for the same key and has already reported it.
    const auto sourceTable = m_tables.constFind(foldIdentifier(fk.source.tableName));
    if (sourceTable == m_tables.constEnd())
        return;
    const Column *sourceColumn = sourceTable->columns.find(foldIdentifier(fk.source.columnName));
    if (sourceColumn && !keyTypesCompare(sourceColumn->datatype, target->datatype)) {
        problem(QStringLiteral("%1: its source column '%2' of type '%3' can not refer to "
                               "'%4.%5' of %6, of type '%7': PostgreSQL does not compare the two")
                    .arg(what, fk.source.columnName, sourceColumn->datatype, destination.tableName,
                         destination.columnName, service, target->datatype),
                at);
    }
}

// Checks the source end and the name of the key, then, if the destination lies in this service's
// own tables, the destination end. Problems of the source and the name do not end the check, so
// one key can bring several messages; a problem of the destination does, as the later steps need
// what it failed to find.
void ScriptChecks::checkForeignKey(const PendingKey &pending)
{
    const ForeignKeyInformation &fk = *pending.key;
    const ForeignKeyInformation::Endpoint &source = fk.source;
    const ForeignKeyInformation::Endpoint &destination = fk.destination;
    const QString what =
        QStringLiteral("Foreign key '%1' of table '%2'").arg(fk.name, pending.table);

    const auto sourceTable = m_tables.constFind(foldIdentifier(source.tableName));
    // The source table must stand in every schema the key is created in. For a key made in both
    // the global and the exercise schema and a source table in the global one alone, the left side
    // is just the global bit and the right side both, so the key is refused.
    if (sourceTable == m_tables.constEnd() ||
        (sourceTable->ed & pending.ed) != (pending.ed & GlobalAndExercise)) {
        problem(QStringLiteral("%1: its source table '%2' is not a table of this service in the "
                               "same schema")
                    .arg(what, source.tableName),
                fk.location);
    } else if (!sourceTable->columns.contains(foldIdentifier(source.columnName))) {
        problem(QStringLiteral("%1: its source column '%2' is no column of table '%3'")
                    .arg(what, source.columnName, source.tableName),
                fk.location);
    }

    const QString generatedName = QStringLiteral("FK_%1_%2_%3_%4")
                                      .arg(source.tableName, source.columnName,
                                           destination.tableName, destination.columnName);
    // The limit is in bytes of UTF-8, not characters. "FK_" and the three underscores between the
    // names take 6 of the 63, which leaves 57 for the two table and two column names together; a
    // letter such as ä uses two of them.
    if (utf8Length(generatedName) > maxIdentifierBytes) {
        // The key's own name is a fallback for a generated name that is too long. That is why its
        // absence, length or use of a reserved word is complained about only inside this branch.
        if (fk.name.isEmpty()) {
            problem(QStringLiteral("%1: its generated name '%2' is longer than 63 bytes, and "
                                   "the key has no name of its own to use instead")
                        .arg(what, generatedName),
                    fk.location);
        } else if (utf8Length(fk.name) > maxIdentifierBytes) {
            problem(QStringLiteral("%1: its generated name '%2' is longer than 63 bytes, and so "
                                   "is its own name, which is used instead")
                        .arg(what, generatedName),
                    fk.location);
        } else if (isReservedWord(fk.name)) {
            problem(QStringLiteral("%1: its own name, used instead of the generated name '%2' "
                                   "(longer than 63 bytes), is a reserved word of PostgreSQL 15")
                        .arg(what, generatedName),
                    fk.location);
        }
    }

    // Keys into another service's schema are that service's to check.
    if (!destination.schema.isEmpty() &&
        foldIdentifier(destination.schema) != foldIdentifier(m_abbreviation))
        return;
    const auto target = m_tables.constFind(foldIdentifier(destination.tableName));
    if (target == m_tables.constEnd()) {
        problem(QStringLiteral("%1: its destination table '%2' is no table of this service "
                               "that the scripts create")
                    .arg(what, destination.tableName),
                fk.location);
        return;
    }
    // An exercise table reaches a table of the global schema by its schema name; the global
    // schema can not see the exercise schema, and a named schema is the global one.
    const bool inGlobal = target->ed & Global;
    // A key that is created in the global schema, even if in the exercise schema as well, needs
    // its destination there too. A key of an exercise table alone may refer to either schema.
    if ((pending.ed & Global) && !inGlobal) {
        problem(QStringLiteral("%1: its destination table '%2' is not in the global schema '%3', "
                               "where the key is created")
                    .arg(what, destination.tableName, m_abbreviation),
                fk.location);
        return;
    }
    // What is left for this test is a key of an exercise table that names the global schema
    // although its destination stands in the exercise schema alone.
    if (!destination.schema.isEmpty() && !inGlobal) {
        problem(QStringLiteral("%1: its destination '%2.%3' names the global schema, which does "
                               "not hold table '%3'")
                    .arg(what, destination.schema, destination.tableName),
                fk.location);
        return;
    }
    const QString column = foldIdentifier(destination.columnName);
    if (!target->columns.contains(column)) {
        problem(QStringLiteral("%1: its destination table '%2' has no column '%3'")
                    .arg(what, destination.tableName, destination.columnName),
                fk.location);
        return;
    }
    // The same rule as for another service: the column is the whole primary key, or it has a
    // single-column unique constraint, which examineTable recorded in uniqueColumns.
    const bool isKey = target->primaryKey.size() == 1 && target->primaryKey.first() == column;
    if (!isKey && !target->uniqueColumns.contains(column)) {
        problem(QStringLiteral("%1: its destination column '%2.%3' is neither the primary key of "
                               "'%2' nor under a unique constraint of its own")
                    .arg(what, destination.tableName, destination.columnName),
                fk.location);
        return;
    }
    // Already reported at the top, where the check went on regardless; the iterator must not be
    // dereferenced below if the table was not found.
    if (sourceTable == m_tables.constEnd())
        return;
    const Column *sourceColumn = sourceTable->columns.find(foldIdentifier(source.columnName));
    // The lookup can not fail, since the column was found in this table a few steps above.
    const QString targetType = target->columns.find(column)->datatype;
    if (sourceColumn && !keyTypesCompare(sourceColumn->datatype, targetType)) {
        problem(QStringLiteral("%1: its source column '%2' of type '%3' can not refer to "
                               "'%4.%5' of type '%6': PostgreSQL does not compare the two")
                    .arg(what, source.columnName, sourceColumn->datatype, destination.tableName,
                         destination.columnName, targetType),
                fk.location);
    }
}

// Checks the rows an enumeration inserts against the table that stores it, so the tables have to
// be filed first. Several enumerations may share one table; the values and names already used are
// therefore kept per table in members, not in local variables.
void ScriptChecks::checkEnumeration(const EnumInformation &ei)
{
    const QString tableKey = foldIdentifier(ei.tableName);
    const auto table = m_tables.constFind(tableKey);
    if (table == m_tables.constEnd())
        return;
    QStringList missing;
    for (const char *column : {"id", "name"}) {
        if (!table->columns.contains(QLatin1String(column)))
            missing.append(QLatin1String(column));
    }
    if (!missing.isEmpty()) {
        problem(QStringLiteral("Enumeration '%1' is stored in table '%2', which has no column "
                               "%3: its inserts fill the columns id and name")
                    .arg(ei.enumName, ei.tableName,
                         missing.size() == 1 ? missing.first() : QStringLiteral("id and name")),
                ei.location);
    }
    // Called even if id or name is missing; it looks both up again and passes over the one that is
    // not there.
    checkEnumerationColumns(ei, table.value());
    // Fetches the values used so far in this table, or an empty hash on the first visit. If two
    // enumerations stored in one table both have the value 3, the second is reported against the
    // first.
    QHash<int, QString> &values = m_enumValues[tableKey];
    for (const EnumKeyValuePair &pair : ei.values) {
        const QString enumerator =
            QStringLiteral("enumerator '%1' of enumeration '%2'").arg(pair.key, ei.enumName);
        const auto found = values.constFind(pair.value);
        if (found != values.constEnd()) {
            problem(QStringLiteral("%1 and %2 have the same value %3 in table '%4'")
                        .arg(capitalized(found.value()), enumerator, QString::number(pair.value),
                             ei.tableName),
                    ei.location);
            // The first enumerator keeps the value, so a third with the same value is also
            // reported against the first.
            continue;
        }
        values.insert(pair.value, enumerator);
    }
}

void ScriptChecks::checkEnumerationColumns(const EnumInformation &ei, const TableFacts &table)
{
    // Without values there are no inserts, so nothing can be left empty or be too large.
    if (ei.values.isEmpty())
        return;
    const QString what =
        QStringLiteral("Enumeration '%1' is stored in table '%2'").arg(ei.enumName, ei.tableName);
    // Every other column the insert leaves out must be filled by the database.
    for (const QString &key : table.primaryKey) {
        // Primary key columns are the ones looked at because PostgreSQL makes them NOT NULL: an
        // insert that gives such a column no value fails unless a sequence or default supplies
        // one.
        const Column column = table.columns.value(key);
        if (key != QLatin1String("id") && key != QLatin1String("name") && !column.filled) {
            problem(QStringLiteral("%1, whose primary key holds column '%2' as well: its inserts "
                                   "fill only id and name and would leave '%2' empty; expected a "
                                   "sequence or a default on '%2', or a table keyed by id")
                        .arg(what, column.name),
                    ei.location);
        }
    }

    const Column *id = table.columns.find(QStringLiteral("id"));
    if (id) {
        bool isArray = false;
        const QString type = withoutArrayBrackets(normalizedType(id->datatype), &isArray);
        // Only the two-byte types are tested. The values are handled as int, which fits the wider
        // integer types. With id as smallint, 40000 is above 32767 and is reported.
        if (!isArray &&
            (type == QLatin1String("smallint") || type == QLatin1String("int2") ||
             type == QLatin1String("smallserial") || type == QLatin1String("serial2"))) {
            for (const EnumKeyValuePair &pair : ei.values) {
                if (pair.value < -32768 || pair.value > 32767) {
                    problem(QStringLiteral("%1: enumerator '%2' has the value %3, which its column "
                                           "id of type '%4' can not hold (expected -32768 to "
                                           "32767)")
                                .arg(what, pair.key, QString::number(pair.value), id->datatype),
                            ei.location);
                }
            }
        }
    }

    const Column *name = table.columns.find(QStringLiteral("name"));
    if (!name)
        return;
    // char is char(1); a longer key does not fit a fixed or bounded character column.
    static const QRegularExpression bounded(QStringLiteral(
        "^(character varying|char varying|varchar|character|char)(?: ?\\( ?(\\d+) ?\\))?$"));
    bool isArray = false;
    const QRegularExpressionMatch match =
        bounded.match(withoutArrayBrackets(normalizedType(name->datatype), &isArray));
    // Tells char and character from the varying kinds, all of which contain "var". The difference
    // matters if no length is given: the fixed ones then hold one character, the varying ones have
    // no limit.
    const bool fixed =
        match.hasMatch() && !isArray && !match.captured(1).contains(QLatin1String("var"));
    // -1 stands for no limit. So varchar(20) gives 20, char(10) gives 10, char gives 1, and
    // varchar, text and arrays give -1.
    const qsizetype length = !match.hasMatch() || isArray  ? -1
                             : match.captured(2).isEmpty() ? (fixed ? 1 : -1)
                                                           : match.captured(2).toLongLong();
    // A primary key of (id, name) does not count, as the same name may then stand beside different
    // ids.
    const bool unique =
        table.uniqueColumns.contains(QStringLiteral("name")) ||
        (table.primaryKey.size() == 1 && table.primaryKey.first() == QLatin1String("name"));
    // Shared by the enumerations stored in this table, like the values in checkEnumeration, so
    // equal names are found across enumerations as well.
    QHash<QString, QString> &keys = m_enumKeys[foldIdentifier(table.name)];
    for (const EnumKeyValuePair &pair : ei.values) {
        // The text the insert writes: without apostrophes, semicolons as commas.
        QString inserted = pair.key;
        // Length and uniqueness are judged by the text after these changes, which must stay in
        // step with what the insert writes. "Don't;stop" has 10 characters but becomes "Dont,stop"
        // with 9 and fits varchar(9), while "O'K" and "OK" turn into the same name.
        inserted.remove(QLatin1Char('\''));
        inserted.replace(QLatin1Char(';'), QLatin1Char(','));
        if (length >= 0 && inserted.size() > length) {
            problem(QStringLiteral("%1: enumerator '%2' is longer than its column name of type "
                                   "'%3' holds (expected at most %4 characters)")
                        .arg(what, pair.key, name->datatype, QString::number(length)),
                    ei.location);
        }
        // If the column is not unique, equal names are allowed and need not be remembered; the
        // length test above applies in both cases.
        if (!unique)
            continue;
        const QString enumerator =
            QStringLiteral("enumerator '%1' of enumeration '%2'").arg(pair.key, ei.enumName);
        const auto found = keys.constFind(inserted);
        if (found != keys.constEnd()) {
            problem(QStringLiteral("%1 and %2 both insert the name '%3' into table '%4', whose "
                                   "column name is unique")
                        .arg(capitalized(found.value()), enumerator, inserted, ei.tableName),
                    ei.location);
            continue;
        }
        keys.insert(inserted, enumerator);
    }
}

// Checks the view that joins a table with those it extends. columnTables and columnNames belong
// together by index, one entry for each selected column, and from lists the tables the view really
// joins.
void ScriptChecks::checkDerivedView(const QString &table, const QString &base,
                                    const QString &viewName, const QStringList &columnTables,
                                    const QStringList &columnNames, const QStringList &from,
                                    const SourceLocation &location)
{
    // Made only for a message: most views have none.
    const auto what = [&] {
        return QStringLiteral("View '%1' of table '%2' (which extends '%3')")
            .arg(viewName, table, base);
    };
    // Folded like the column tables below, so a difference in spelling alone does not make a
    // joined table look missing.
    QSet<QString> joined;
    for (const QString &name : from)
        joined.insert(foldIdentifier(name));
    if (columnNames.size() > maxViewColumns) {
        problem(
            QStringLiteral("%1 selects %2 columns; PostgreSQL takes at most %3 in a view")
                .arg(what(), QString::number(columnNames.size()), QString::number(maxViewColumns)),
            location);
    }
    // Maps the name of a view column to the table and column that gave it first. The table does
    // not make the name distinct: if both the table and its base have 'id', the view would get two
    // columns 'id', which PostgreSQL refuses.
    QHash<QString, QString> names;
    QSet<QString> unjoinedReported;
    for (qsizetype i = 0; i < columnNames.size() && i < columnTables.size(); ++i) {
        const QString source = columnTables.at(i) + QLatin1Char('.') + columnNames.at(i);
        const QString folded = foldIdentifier(columnNames.at(i));
        const auto found = names.constFind(folded);
        if (found != names.constEnd()) {
            problem(QStringLiteral("%1 gives the column name '%2' twice: for %3 and for %4")
                        .arg(what(), folded, found.value(), source),
                    location);
        } else {
            names.insert(folded, source);
        }
        const QString columnTable = foldIdentifier(columnTables.at(i));
        // Reported once for each table, not for each of its columns. A column whose name was
        // reported above is tested as well, since the two faults are independent.
        if (!joined.contains(columnTable) && !unjoinedReported.contains(columnTable)) {
            unjoinedReported.insert(columnTable);
            problem(QStringLiteral("%1 selects columns of table '%2', which no foreign key of the "
                                   "chain joins")
                        .arg(what(), columnTables.at(i)),
                    location);
        }
    }
}

// Checks a view of the description that selects from one base table of the global schema.
// filtersByExercise says that the view keeps the rows of one exercise, which calls for a column
// exercise_id that can be compared with a number.
void ScriptChecks::checkDeclaredView(const ViewInformation &vi, const QString &viewName,
                                     const QStringList &columnTables,
                                     const QStringList &columnNames, bool filtersByExercise)
{
    const QString what =
        QStringLiteral("Declared view '%1' (created as '%2')").arg(vi.name, viewName);
    const QString base = foldIdentifier(vi.baseTable);
    const auto table = m_tables.constFind(base);
    // Ends the check, as everything below reads the facts of the base table.
    if (table == m_tables.constEnd() || !(table->ed & Global)) {
        problem(QStringLiteral("%1 selects from table '%2', which is not in the global schema "
                               "'%3'")
                    .arg(what, vi.baseTable, m_abbreviation),
                vi.location);
        return;
    }
    if (filtersByExercise && (vi.exerciseDependency & Global)) {
        problem(QStringLiteral("%1 selects the rows of one exercise but stands in the global "
                               "schema '%2': the global script would fix the exercise number of "
                               "the run that wrote it for every exercise; expected "
                               "exerciseDependency=\"exercise\"")
                    .arg(what, m_abbreviation),
                vi.location);
    }
    // May be null, which is a problem only for a view that filters by exercise; the branch after
    // it is reached with a column to look at whenever the filter is on.
    const Column *exerciseColumn = table->columns.find(QStringLiteral("exercise_id"));
    if (filtersByExercise && !exerciseColumn) {
        problem(QStringLiteral("%1 selects the rows of one exercise, but table '%2' has no column "
                               "exercise_id")
                    .arg(what, vi.baseTable),
                vi.location);
    } else if (filtersByExercise &&
               keyTypeFamily(exerciseColumn->datatype) != QLatin1String("integer") &&
               keyTypeFamily(exerciseColumn->datatype) != QLatin1String("numeric") &&
               keyTypeFamily(exerciseColumn->datatype) != QLatin1String("float")) {
        problem(QStringLiteral("%1 selects the rows of one exercise by comparing column "
                               "exercise_id of table '%2' with the exercise number, but its type "
                               "is '%3'; expected an integer type")
                    .arg(what, vi.baseTable, exerciseColumn->datatype),
                vi.location);
    }
    QHash<QString, QString> names;
    bool otherTableReported = false;
    for (qsizetype i = 0; i < columnNames.size() && i < columnTables.size(); ++i) {
        const QString source = columnTables.at(i) + QLatin1Char('.') + columnNames.at(i);
        // The view reads from its base table alone, so a column of another table shows that the
        // structure extends one. This is said once, and such columns are left out of the name
        // test, where they would bring follow-up messages about names the view can not select
        // anyway.
        if (foldIdentifier(columnTables.at(i)) != base) {
            if (!otherTableReported) {
                otherTableReported = true;
                problem(QStringLiteral("%1 selects from table '%2' alone, but the structure of "
                                       "'%2' extends a base table ('%3'): a declared view needs a "
                                       "table that extends none")
                            .arg(what, vi.baseTable, columnTables.at(i)),
                        vi.location);
            }
            continue;
        }
        const QString folded = foldIdentifier(columnNames.at(i));
        const auto found = names.constFind(folded);
        if (found != names.constEnd()) {
            problem(QStringLiteral("%1 gives the column name '%2' twice: for %3 and for %4")
                        .arg(what, folded, found.value(), source),
                    vi.location);
        } else {
            names.insert(folded, source);
        }
    }
}

} // namespace SqlGen
} // namespace CodeGen
