// Per-table statements: DROP/CREATE TABLE, comments, sequences, primary keys, foreign keys,
// unique constraints and indexes.
#include "diagnostics/Report_p.h"
#include "sql/ScriptSections_p.h"
#include "sql/SqlGenerator_p.h"
#include "sql/SqlParser_p.h"
#include "sql/SqlValidation_p.h"
#include "sql/TableOutcome_p.h"
#include "model/TypeMapping_p.h"

#include <CodeGen/SqlGenerator.h>
#include <CodeGen/StructBuilder.h>

#include <WexLogger/IWexLogger.h>

#include <QRegularExpression>
#include <QSet>

#include <utility>

namespace CodeGen {

namespace {

// Turns each table record into SQL text and files every statement under a section of a
// TableOutcome, once for each schema the table belongs to. The sections, not the order of calls,
// decide where a statement stands in the script, so a table's drops, keys and view can be written
// while the table is being handled. tableStatements drives the work: drop and create, then the
// view of a derived table, the checks of defaults and foreign names, the notifications, and last
// the foreign keys and constraints. Next to the text it records names and relations for the script
// checks. generatedTables and its companions rebuild the finished records on demand from a stored
// source and index.
struct DeleteClause
{
    ForeignKeyInformation::OnDeleteAction action;
    const char *clause;
};

// Only Cascade carries an update rule as well.
// clang-format off
constexpr DeleteClause deleteClauses[] = {
    {ForeignKeyInformation::NoAction,   " ON DELETE NO ACTION"},
    {ForeignKeyInformation::Cascade,    " ON DELETE CASCADE ON UPDATE CASCADE"},
    {ForeignKeyInformation::Restrict,   " ON DELETE RESTRICT"},
    {ForeignKeyInformation::SetNull,    " ON DELETE SET NULL"},
    {ForeignKeyInformation::SetDefault, " ON DELETE SET DEFAULT"},
};
// clang-format on

const char *deleteClause(ForeignKeyInformation::OnDeleteAction action)
{
    for (const DeleteClause &row : deleteClauses) {
        if (row.action == action)
            return row.clause;
    }
    // An action without a row adds no clause to the key, which PostgreSQL then treats as NO
    // ACTION.
    return "";
}

using Sections = SqlGen::ScriptSections;

// Appends "<schema>.<name>". The search path ends in PUBLIC: an unqualified name would reach a
// table of that schema whenever the script's own schema lacks it, so every drop and alter names
// the script's schema.
void appendQualified(QByteArray &out, const QString &schema, const QString &name)
{
    SqlGen::appendUtf8(out, schema);
    out += '.';
    SqlGen::appendUtf8(out, name);
}

// Every constraint made here gets its drop through this method. Both IF EXISTS let the script run
// on a schema that holds neither the table nor the constraint yet. CASCADE also takes what rests
// on the constraint, such as a foreign key of another table that needs this primary key.
void appendDropConstraint(SqlGen::TableOutcome &outcome, ExerciseDependency set,
                          const QString &schema, const QString &tableName,
                          const QString &constraintName)
{
    QByteArray &out = outcome.begin(set, Sections::DropConstraints);
    out += "ALTER TABLE IF EXISTS ";
    appendQualified(out, schema, tableName);
    out += " DROP CONSTRAINT IF EXISTS ";
    SqlGen::appendUtf8(out, constraintName);
    out += " CASCADE;";
}

// A line comment ends at the first CR or LF; a comment holding one would turn the rest of its
// text into SQL.
QString inlineCommentText(const QString &fixedComment)
{
    QString text = fixedComment;
    // Each character is replaced on its own, so a CR LF pair becomes two spaces.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// A table can receive a column twice from the model (two enumerations in one table, or an
// enumeration's table that is also a service struct's table); PostgreSQL rejects a CREATE TABLE
// naming a column twice, so only the first member of each column name is generated. Points at
// the members instead of copying them: this runs twice for every table of the service.
QVector<const MemberInformation *> withoutRepeatedColumns(const QVector<MemberInformation> &columns)
{
    // The pointers lead into the caller's vector: the result is usable only while that vector
    // lives and is not changed.
    QVector<const MemberInformation *> result;
    result.reserve(columns.size());
    QSet<QString> seen;
    seen.reserve(columns.size());
    for (const MemberInformation &mi : columns) {
        if (seen.contains(mi.db.columnName))
            continue;
        seen.insert(mi.db.columnName);
        result.append(&mi);
    }
    return result;
}

} // namespace

// Builds every record anew on each call. A caller that needs one table at a time spares the memory
// by going through generatedTableCount and generatedTableAt.
QList<CompleteTableInformation> SqlGenerator::generatedTables() const
{
    QList<CompleteTableInformation> tables;
    tables.reserve(m_generatedTables.size());
    for (qsizetype i = 0; i < m_generatedTables.size(); ++i)
        tables.append(generatedTableAt(i));
    return tables;
}

qsizetype SqlGenerator::generatedTableCount() const
{
    return m_generatedTables.size();
}

// Fetches the record from where it is kept and gives it the columns its CREATE TABLE has. An index
// out of range yields an empty record, not a failure.
CompleteTableInformation SqlGenerator::generatedTableAt(qsizetype index) const
{
    if (index < 0 || index >= m_generatedTables.size())
        return {};
    const GeneratedTable &generated = m_generatedTables.at(index);
    CompleteTableInformation table;
    switch (generated.source) {
    case GeneratedTable::ModelTable:
        table = m_structBuilder->dbTableAt(generated.index);
        break;
    case GeneratedTable::RecordingTable:
        // The model holds a recorded topic without the columns and the index that recording adds,
        // so they are put on here. The completion appends its columns at the end and runs before
        // repeated names are dropped: a topic with its own insert_time keeps that one and loses
        // the added one.
        table = m_structBuilder->recordingTopicTableAt(generated.index);
        if (m_recordingCompletion)
            table = m_recordingCompletion->complete(table);
        break;
    case GeneratedTable::OwnRecord:
        table = m_generatedRecords.at(generated.index);
        break;
    }
    const QVector<const MemberInformation *> columns = withoutRepeatedColumns(table.columns);
    // The list is rebuilt only when a name was repeated. The pointers lead into table.columns, so
    // all members have to be copied into the new list before it replaces the old one.
    if (columns.size() != table.columns.size()) {
        QList<MemberInformation> unique;
        unique.reserve(columns.size());
        for (const MemberInformation *mi : columns)
            unique.append(*mi);
        table.columns = unique;
    }
    return table;
}

// Writes everything one table contributes to the scripts. False comes only from
// generateDbNotifications; a table without columns is warned about, skipped and counted as
// handled. A negative index stands for a record that the generator holds itself, not the model.
bool SqlGenerator::tableStatements(const CompleteTableInformation &cti, qsizetype index,
                                   bool recorded, SqlGen::TableOutcome &out) const
{
    WEX_LOG(out.logger, Debug) << "Handle table " << cti.name;
    if (cti.columns.isEmpty()) {
        CODEGEN_REPORT(out.logger, Warning).at(cti.location)
            << "Table " << cti.name
            << " has no DatabaseServiceStruct - not generating anything for this!";
        return true;
    }

    out.setFallbackLocation(cti.location);
    const QString &name = cti.name;
    const ExerciseDependency ed = cti.exerciseDependency;
    for (const ExerciseDependency set : SqlGen::schemaSets(ed)) {
        QByteArray &drop = out.begin(set, Sections::DropTables);
        drop += "DROP TABLE IF EXISTS ";
        appendQualified(drop, out.schema(set), name);
        drop += " CASCADE;";
    }
    const SqlGen::Owner owner("table '%1'", name);
    // The table is registered for all its schemas in one call, while the statements around it are
    // written schema by schema.
    out.relation(ed, SqlGen::ScriptChecks::TableRelation, name, owner, QString(), cti.location);

    // Both passes of a table in both schemas give the same comment texts: collect them once,
    // as column and literal, and name each schema's table in its own script.
    QList<std::pair<QString, QString>> columnComments;
    bool commentsCollected = false;
    const QVector<const MemberInformation *> columns = withoutRepeatedColumns(cti.columns);
    const QString tableComment =
        cti.comment.isEmpty() ? QString() : SqlGen::stringLiteral(fixupComment(cti.comment));
    for (const ExerciseDependency set : SqlGen::schemaSets(ed)) {
        const QString &schema = out.schema(set);
        // The reference is held while the columns are written, and for a sequence or key column
        // that begins statements in other sections. This relies on begin for another section
        // leaving the reference valid and pointing at this same statement.
        QByteArray &create = out.begin(set, Sections::CreateTables);
        create += "CREATE TABLE IF NOT EXISTS ";
        appendQualified(create, schema, name);
        create += " (";
        // Only the first pass gets the list to fill. Passing it again for the second schema would
        // append each comment a second time, and that script would comment every column twice.
        getTableColumnCreateStatements(create, name, columns,
                                       commentsCollected ? nullptr : &columnComments, set, out);
        create += "\n);";
        commentsCollected = true;
        if (!cti.comment.isEmpty()) {
            QByteArray &text = out.begin(set, Sections::CreateTables);
            text += "COMMENT ON TABLE ";
            appendQualified(text, schema, name);
            text += " IS ";
            SqlGen::appendUtf8(text, tableComment);
            text += ';';
        }
        for (const auto &comment : std::as_const(columnComments)) {
            QByteArray &text = out.begin(set, Sections::CreateTables);
            text += "COMMENT ON COLUMN ";
            appendQualified(text, schema, name);
            text += '.';
            SqlGen::appendUtf8(text, comment.first);
            text += " IS ";
            SqlGen::appendUtf8(text, comment.second);
            text += ';';
        }
    }
    out.item(SqlGen::TableOutcome::TableItem, name, ed);
    // Where the model keeps the record: a copy of every column of every table would double
    // what the model takes. generatedTables() makes the records when called.
    if (ed & GlobalAndExercise) {
        // Source and index are what generatedTableAt later needs to fetch the record again. The
        // sign of the index is looked at first, so a record of the generator's own is filed as
        // such whatever recorded says.
        out.item(index < 0  ? SqlGen::TableOutcome::OwnRecordItem
                 : recorded ? SqlGen::TableOutcome::RecordingTableItem
                            : SqlGen::TableOutcome::ModelTableItem,
                 QString(), ed, index);
    }

    // An empty name means that the table is derived from no other and gets no view here.
    const QString parent = m_structBuilder->baseTableOf(name);
    // Only a derived table's view needs the structure's members, which the builder puts
    // together for each call.
    const CompleteStructInformation csi = parent.isEmpty()
                                              ? m_structBuilder->structHeaderByTableName(name)
                                              : m_structBuilder->structInformationByTableName(name);
    if (!parent.isEmpty() && csi.primaryTable) {
        // The builder refuses a base relation that returns to a table; the walk stops there too.
        QStringList chain{name};
        // The chain begins with the table itself and climbs to the root: for C derived from B
        // derived from A it is C, B, A. The set ends the walk at a table already met, which would
        // otherwise go on for ever.
        QSet<QString> inChain{name};
        for (QString base = parent; !base.isEmpty() && !inChain.contains(base);
             base = m_structBuilder->baseTableOf(base)) {
            chain.append(base);
            inChain.insert(base);
        }
        bool noted = false;
        bool viewChecked = false;
        for (const ExerciseDependency set : SqlGen::schemaSets(ed)) {
            // The view is put together for each schema, as its text depends on that schema's name
            // and on where ownTableIn finds each table for this script.
            const SqlGen::ViewStatements view = SqlGen::derivedStructureView(
                out.schema(set), chain, csi,
                [this, set, &out](const QString &table) { return ownTableIn(set, table, out); });
            // The same keys in both schemas: told once.
            for (const SqlGen::ViewStatements::Note &note : view.notes) {
                if (noted)
                    break;
                CODEGEN_REPORT(out.logger, Warning)
                        .at(note.location.isValid() ? note.location : cti.location)
                    << note.text;
            }
            noted = true;
            // Registered for one schema at a time, unlike the table, because the text of the view
            // goes along and differs between the schemas.
            out.relation(set, SqlGen::ScriptChecks::ViewRelation, csi.viewName, owner, view.create,
                         cti.location);
            if (!view.create.isEmpty()) {
                // Its columns and tables are those of the other schema's view.
                if (!viewChecked) {
                    out.checkDerivedView(name, parent, csi.viewName, view.columnTables,
                                         view.columnNames, view.from, cti.location);
                    viewChecked = true;
                }
                out.append(set, Sections::CreateViews, view.create);
            }
            // The drop is filed even when no view could be created, so a view left by an earlier
            // run does not stay behind.
            out.append(set, Sections::DropViews, view.drop);
        }
    }

    // Only a notification names a column.
    QSet<QString> columnNames;
    if (!csi.dbNotifications.isEmpty()) {
        // The names are stored folded, so a lookup has to fold its name the same way. Without
        // notifications the set stays empty, which does not mean that the table has no columns.
        columnNames.reserve(cti.columns.size());
        for (const MemberInformation &mi : cti.columns)
            columnNames.insert(SqlGen::foldedName(mi.db.columnName));
    }
    // A table that goes into neither schema reaches no script, so its defaults and foreign names
    // are not judged.
    if (ed & GlobalAndExercise) {
        refuseDefaults(cti, out);
        refuseForeignNames(cti, out);
    }
    // A failure leaves the foreign keys and constraints out, but what was filed for this table
    // before stays in the outcome.
    if (!generateDbNotifications(name, csi.dbNotifications, columnNames, ed, out))
        return false;

    generateForeignKeys(cti.foreignKeys, ed, out);
    generateConstraints(name, cti.constraints, ed, out);
    return true;
}

// Tells why a default's nextval can not work because no script creates its sequence. An empty
// answer means either that nothing is wrong or that the name is not one to be judged here.
QString SqlGenerator::sequenceFault(const QString &defaultValue, SqlGen::TableOutcome &out) const
{
    if (!defaultValue.contains(QLatin1String("nextval"), Qt::CaseInsensitive))
        return QString();
    // Judged from every table of the service, put together once by the thread that files the
    // tables.
    if (out.onWorker) {
        // The empty answer on a worker is no verdict; it only leaves the question to the later
        // turn. The set of sequence names below is filled on first use without a lock, so this
        // return has to stay ahead of it.
        out.needTurn();
        return QString();
    }
    const QString sequence = SqlGen::sequenceOfDefault(defaultValue);
    // Only plain names are judged: a quoted one is the author's.
    static const QRegularExpression plain(
        QStringLiteral("^(?:([A-Za-z_][A-Za-z0-9_$]*)\\.)?([A-Za-z_][A-Za-z0-9_$]*)$"));
    // 'abc.unit_id_seq' gives the schema abc and the name unit_id_seq; 'unit_id_seq' gives an
    // empty schema and is judged as one of this service's. A default without a literal name gives
    // an empty text, which does not match and ends the check.
    const QRegularExpressionMatch match = plain.match(sequence);
    if (!match.hasMatch())
        return QString();
    const QString schema = SqlGen::asciiLower(match.captured(1));
    const QString globalSchema = SqlGen::asciiLower(m_xmlReader->getServiceAbbr());
    const QString exerciseSchema = scriptSchema(Exercise);
    if (!schema.isEmpty() && schema != globalSchema && schema != exerciseSchema)
        return QString(); // another service's, whose scripts are not these
    // Collected once and kept in m_checks, since going through every table for each default with a
    // nextval would be costly. The names have to be built as generateSequence builds them, table,
    // column and _seq; a change there without one here would refuse sound defaults.
    if (!m_checks->createdSequences) {
        QSet<QString> names;
        const auto add = [&names](const CompleteTableInformation &cti) {
            for (const MemberInformation &mi : cti.columns) {
                if (mi.db.hasSequence)
                    names.insert(SqlGen::foldIdentifier(cti.name + QLatin1Char('_') +
                                                        mi.db.columnName + QStringLiteral("_seq")));
            }
        };
        // One table at a time, as the model puts them together.
        for (qsizetype i = 0; i < m_structBuilder->dbTableCount(); ++i)
            add(m_structBuilder->dbTableAt(i));
        for (qsizetype i = 0; i < m_structBuilder->recordingTopicTableCount(); ++i)
            add(m_structBuilder->recordingTopicTableAt(i));
        m_checks->createdSequences = names;
    }
    // Folded by the same function as the collected names, so spelling that PostgreSQL does not
    // tell apart does not count as a missing sequence.
    const QString name = SqlGen::foldIdentifier(match.captured(2));
    if (m_checks->createdSequences->contains(name))
        return QString();
    // Written as the end of a sentence: refuseDefaults puts "Default ... of column ... of table
    // ..." in front of it.
    return QStringLiteral("names the sequence '%1', which the scripts do not create: a sequence "
                          "of this service is made by a <sequence> element of its column, and "
                          "named <table>_<column>_seq")
        .arg(sequence);
}

// Goes through all columns instead of stopping at the first fault, so one run reports each column
// at fault. A column is refused at most once, because each finding moves on to the next column.
void SqlGenerator::refuseDefaults(const CompleteTableInformation &cti,
                                  SqlGen::TableOutcome &out) const
{
    for (const MemberInformation &mi : cti.columns) {
        const FullQualifiedColumnInformation &ci = mi.db;
        const QString subject =
            QStringLiteral("column %1 of table %2").arg(ci.columnName, cti.name);
        // A sequence column is written with the sequence's default only.
        if (ci.hasSequence) {
            if (!SqlGen::takesSequence(ci.datatype)) {
                refuse(ci.location, subject,
                       QStringLiteral("Column '%1' of table '%2' of type %3 can not take the "
                                      "numbers of a sequence (bigint)")
                           .arg(ci.columnName, cti.name, ci.datatype),
                       out);
            }
            // Any default text of such a column is left unjudged, as
            // getTableColumnCreateStatements does not write it either.
            continue;
        }
        if (ci.defaultValue.isEmpty())
            continue;
        if (const QString fault = sequenceFault(ci.defaultValue, out); !fault.isEmpty()) {
            refuse(ci.location, subject,
                   QStringLiteral("Default '%1' of column '%2' of table '%3' %4")
                       .arg(ci.defaultValue, ci.columnName, cti.name, fault),
                   out);
            continue;
        }
        // A time the rewrite knows is a number of milliseconds already.
        const bool milliseconds = ci.holdsMilliseconds && !isMillisecondsDefault(ci.defaultValue);
        // The verdict comes from the store of this outcome, which reads an expression again only
        // for another datatype or another milliseconds flag.
        const QString fault = out.defaultVerdicts.fault(ci.defaultValue, ci.datatype, milliseconds);
        if (fault.isEmpty())
            continue;
        refuse(ci.location, subject,
               QStringLiteral("Default '%1' of column '%2' of table '%3' %4")
                   .arg(ci.defaultValue, ci.columnName, cti.name, fault),
               out);
    }
}

// generateForeignKey writes these names without quotes, so a name with a blank or a semicolon
// would change the statement around it. Each unfit name of a key is refused by itself, so one key
// can give several errors.
void SqlGenerator::refuseForeignNames(const CompleteTableInformation &cti,
                                      SqlGen::TableOutcome &out) const
{
    for (const auto &fk : cti.foreignKeys) {
        if (!fk)
            continue;
        const ForeignKeyInformation::Endpoint &destination = fk->destination;
        // A key into this service names tables and columns that the checks of its own tables
        // cover; the abbreviation also stands in a dependency comment line.
        const bool own = pointsIntoOwnService(destination, out.foldedAbbreviation());
        // Abbreviation and schema are judged whenever they are given, for keys into this service
        // too. Table and column are judged only for a key into another service, and then even when
        // empty. The rows refer to the strings of the key and do not copy them.
        const struct
        {
            const char *what;
            const QString &name;
            bool check;
        } names[] = {
            {"service abbreviation", destination.serviceAbbr, !destination.serviceAbbr.isEmpty()},
            {"schema", destination.schema, !destination.schema.isEmpty()},
            {"table", destination.tableName, !own},
            {"column", destination.columnName, !own},
        };
        for (const auto &name : names) {
            if (!name.check || SqlGen::isPlainIdentifier(name.name))
                continue;
            refuse(fk->location,
                   QStringLiteral("foreign key %1 of table %2").arg(fk->name, cti.name),
                   QStringLiteral("Foreign key '%1' of table '%2': its destination %3 '%4' is not "
                                  "a plain SQL identifier (letters, digits, _ and $, beginning "
                                  "with a letter or _)")
                       .arg(fk->name, cti.name, QLatin1String(name.what), name.name),
                   out);
        }
    }
}

// Writes the lines between the parentheses of a CREATE TABLE; the caller writes what stands around
// them. It also files the sequences and the primary key that the columns ask for. It takes exactly
// one schema at a time, because the sequence default and the key statements name it. A null
// columnComments means that the comments were collected before.
void SqlGenerator::getTableColumnCreateStatements(
    QByteArray &block, const QString &tableName, const QVector<const MemberInformation *> &columns,
    QList<std::pair<QString, QString>> *columnComments, ExerciseDependency ed,
    SqlGen::TableOutcome &out) const
{
    Q_ASSERT(ed == Global || ed == Exercise);

    // The types stand in one column: each name is padded to the longest, counted in UTF-16
    // units as the names are.
    qsizetype maxLength = 1;
    for (const MemberInformation *mi : columns)
        maxLength = qMax(maxLength, mi->db.columnName.size());
    // One more than the longest name, so that even this name is set apart from its type. With id
    // and status the width is 7: id is followed by five spaces, status by one.
    maxLength += 1;

    const QString &schema = out.schema(ed);

    // Each line after "\n  ", written in place.
    QStringList keyColumns;
    for (int i = 0; i < columns.size(); ++i) {
        const FullQualifiedColumnInformation &ci = columns.at(i)->db;
        block += "\n  ";
        SqlGen::appendUtf8(block, ci.columnName);
        block.append(maxLength - ci.columnName.size(), ' ');
        SqlGen::appendUtf8(block, ci.datatype);
        if (ci.hasSequence) {
            const QString seq = generateSequence(tableName, ci, ed, out);
            // The cast through text makes PostgreSQL look the sequence up when a row is inserted,
            // not when the table is created. A plain regclass literal would be resolved at once
            // and fail, as the script creates its sequences after its tables.
            block += " DEFAULT nextval(( '";
            // The name stands inside a single-quoted literal; fixupComment takes out any quote
            // that would end it early.
            SqlGen::appendUtf8(block, fixupComment(schema + QLatin1Char('.') + seq));
            block += "'::text)::regclass)";
        }
        if (!ci.canBeNull)
            block += " NOT NULL";
        // A sequence column already has its DEFAULT, and PostgreSQL rejects a second one on the
        // same column.
        if (!ci.hasSequence && !ci.defaultValue.isEmpty()) {
            block += " DEFAULT ";
            SqlGen::appendUtf8(block, ci.defaultValue);
        }
        // The comma has to come before the comment: after the two dashes it would be part of the
        // comment, and the next column would follow without a separator.
        if (i != columns.size() - 1)
            block += ',';
        if (!ci.comment.isEmpty()) {
            const QString fixed = fixupComment(ci.comment);
            // The two forms of a comment differ: the literal for COMMENT ON COLUMN keeps line
            // breaks, while the one at the end of the line must lose them.
            if (columnComments)
                columnComments->append({ci.columnName, SqlGen::stringLiteral(fixed)});
            block += "  -- ";
            SqlGen::appendUtf8(block, inlineCommentText(fixed));
        }
        if (ci.isPrimaryKey)
            keyColumns.append(ci.columnName);
    }
    // A table has one primary key: several key columns form it together, in column order.
    if (!keyColumns.isEmpty())
        generatePrimaryKey(tableName, keyColumns, ed, out);
}

// Files the CREATE SEQUENCE for one column in one schema and returns the name without the schema;
// the caller puts the schema in front for the column's default.
QString SqlGenerator::generateSequence(const QString &tableName,
                                       const FullQualifiedColumnInformation &ci,
                                       ExerciseDependency ed, SqlGen::TableOutcome &outcome) const
{
    const QString name = tableName + QLatin1Char('_') + ci.columnName + QStringLiteral("_seq");
    // PostgreSQL rejects a START below MINVALUE. A start of 100 gives MINVALUE 1, a start of 0
    // gives 0, and a start of -5 gives -5.
    const int minimum = ci.sequenceStart > 0 ? 1 : ci.sequenceStart;
    QByteArray &out = outcome.begin(ed, Sections::CreateSequences);
    out += "CREATE SEQUENCE IF NOT EXISTS ";
    appendQualified(out, outcome.schema(ed), name);
    out += " INCREMENT ";
    out += QByteArray::number(ci.sequenceIncrement);
    out += " START ";
    out += QByteArray::number(ci.sequenceStart);
    out += " MINVALUE ";
    out += QByteArray::number(minimum);
    out += ';';
    outcome.item(SqlGen::TableOutcome::SequenceItem, name, ed);
    outcome.relation(ed, SqlGen::ScriptChecks::SequenceRelation, name,
                     SqlGen::Owner("column '%1' of table '%2'", ci.columnName, tableName),
                     QString(), ci.location);
    return name;
}

void SqlGenerator::generatePrimaryKey(const QString &tableName, const QStringList &keyColumns,
                                      ExerciseDependency ed, SqlGen::TableOutcome &outcome) const
{
    // Table orders with the key columns id and line gives PK_orders_id_line, cut where it would be
    // too long for an identifier. The same cut name goes into the checks, the ADD and the DROP, so
    // that all three speak of one constraint.
    const QString pk = SqlGen::cutIdentifier(QStringLiteral("PK_") + tableName + QLatin1Char('_') +
                                             keyColumns.join(QLatin1Char('_')));
    const SqlGen::Owner owner("table '%1'", tableName);
    // PostgreSQL backs a primary key with an index of the same name. The name must therefore be
    // free among the relations of the schema as well as among the constraints of the table, and it
    // is registered for both.
    outcome.relation(ed, SqlGen::ScriptChecks::PrimaryKeyRelation, pk, owner);
    outcome.tableConstraint(ed, SqlGen::ScriptChecks::PrimaryKeyConstraint, tableName, pk, owner);
    outcome.item(SqlGen::TableOutcome::PrimaryKeyItem, pk, ed);
    const QString &schema = outcome.schema(ed);
    QByteArray &out = outcome.begin(ed, Sections::CreatePrimaryKeys);
    out += "ALTER TABLE IF EXISTS ";
    appendQualified(out, schema, tableName);
    out += " ADD CONSTRAINT ";
    SqlGen::appendUtf8(out, pk);
    out += " PRIMARY KEY (";
    for (qsizetype i = 0; i < keyColumns.size(); ++i) {
        if (i > 0)
            out += ", ";
        SqlGen::appendUtf8(out, keyColumns.at(i));
    }
    out += ");";
    appendDropConstraint(outcome, ed, schema, tableName, pk);
}

// Single quotes are dropped, not doubled, and semicolons become commas: "it's done; ok" turns into
// "its done, ok". It also serves for the sequence name in a column default, so a change made for
// comments reaches that default too.
QString SqlGenerator::fixupComment(const QString &comment)
{
    QString fixed = comment;
    fixed.remove(QLatin1Char('\''));
    fixed.replace(QLatin1Char(';'), QLatin1Char(','));
    return fixed;
}

void SqlGenerator::generateForeignKeys(
    const QVector<QSharedPointer<ForeignKeyInformation>> &foreignKeys, ExerciseDependency ed,
    SqlGen::TableOutcome &out) const
{
    for (const auto &foreignKey : foreignKeys)
        generateForeignKey(foreignKey, ed, out);
}

// Files one key for every schema of its table, each with its matching drop. A null key is passed
// over, as in refuseForeignNames.
void SqlGenerator::generateForeignKey(const QSharedPointer<ForeignKeyInformation> &foreignKey,
                                      ExerciseDependency ed, SqlGen::TableOutcome &outcome) const
{
    if (!foreignKey)
        return;
    const ForeignKeyInformation::Endpoint &source = foreignKey->source;
    const ForeignKeyInformation::Endpoint &destination = foreignKey->destination;

    // A key from unit.type_id to type.id is named FK_unit_type_id_type_id. The four names are
    // filled in together, so a percent sign within one of them is not taken for a placeholder.
    QString fkName = QStringLiteral("FK_%1_%2_%3_%4")
                         .arg(source.tableName, source.columnName, destination.tableName,
                              destination.columnName);
    // Cutting could make two keys' names equal; the declared name is the author's choice.
    if (SqlGen::utf8Length(fkName) > SqlGen::maxIdentifierBytes)
        fkName = foreignKey->name;
    // Registered as a constraint of the table only: a foreign key creates no index, so its name
    // takes no place among the relations of the schema.
    outcome.tableConstraint(
        ed, SqlGen::ScriptChecks::ForeignKeyConstraint, source.tableName, fkName,
        SqlGen::Owner("foreign key '%1' of table '%2'", foreignKey->name, source.tableName),
        foreignKey->location);
    outcome.item(SqlGen::TableOutcome::ForeignKeyItem, fkName, ed);

    // A target in another service without a schema stays unqualified, so PostgreSQL finds the
    // table through the search path.
    const QString target = destination.schema.isEmpty()
                               ? destination.tableName
                               : destination.schema + QLatin1Char('.') + destination.tableName;
    // Only a key that reaches a script names its service in the script's header: the checks of
    // its names ran for such a key alone.
    if ((ed & GlobalAndExercise) && !destination.serviceAbbr.isEmpty())
        outcome.item(SqlGen::TableOutcome::ReferencedServiceItem, destination.serviceAbbr);

    // A table of this service is named with the schema that holds it for the script.
    const bool ownDestination = destination.schema.isEmpty() &&
                                pointsIntoOwnService(destination, outcome.foldedAbbreviation());
    const char *const onDelete = deleteClause(foreignKey->deleteAction);
    for (const ExerciseDependency set : SqlGen::schemaSets(ed)) {
        const QString &schema = outcome.schema(set);
        QByteArray &out = outcome.begin(set, Sections::CreateForeignKeys);
        out += "ALTER TABLE ";
        appendQualified(out, schema, source.tableName);
        out += " ADD CONSTRAINT ";
        SqlGen::appendUtf8(out, fkName);
        out += " FOREIGN KEY (";
        SqlGen::appendUtf8(out, source.columnName);
        out += ") REFERENCES ";
        // Resolved inside the loop, because the schema holding the destination table can differ
        // between the two scripts; the target of another service is the same in both.
        SqlGen::appendUtf8(out, ownDestination ? ownTableIn(set, destination.tableName, outcome)
                                               : target);
        out += " (";
        SqlGen::appendUtf8(out, destination.columnName);
        out += ')';
        out += onDelete;
        out += ';';
        appendDropConstraint(outcome, set, schema, source.tableName, fkName);
    }
}

void SqlGenerator::generateConstraints(const QString &tableName,
                                       const QVector<ConstraintInformation> &constraints,
                                       ExerciseDependency ed, SqlGen::TableOutcome &out) const
{
    for (const ConstraintInformation &constraint : constraints)
        generateConstraint(tableName, constraint, ed, out);
}

// The name is made from table and columns, and the one the constraint carries is not used: the
// index that recording declares as IDX_sample_time becomes IDX_<table>_sample_time. Name and drop
// are the same for each schema the table belongs to.
void SqlGenerator::generateConstraint(const QString &tableName,
                                      const ConstraintInformation &constraint,
                                      ExerciseDependency ed, SqlGen::TableOutcome &outcome) const
{
    // The columns a and b are joined twice: as a_b for the name and as "a, b" for the list in the
    // statement.
    const QString nameColumns = constraint.affectedColumns.join(QLatin1Char('_'));
    const QString columnList = constraint.affectedColumns.join(QStringLiteral(", "));
    const QList<ExerciseDependency> sets = SqlGen::schemaSets(ed);
    // Only a constraint over a single column can count as referenced, since a foreign key here
    // names one destination column. m_foreignKeyTargets has to hold the targets of all tables by
    // now: a key found later could no longer move this constraint ahead of the foreign keys.
    const bool referenced =
        constraint.affectedColumns.size() == 1 &&
        m_foreignKeyTargets.contains(SqlGen::foldedName(tableName) + QLatin1Char('.') +
                                     SqlGen::foldedName(constraint.affectedColumns.constFirst()));
    const SqlGen::Owner owner("table '%1'", tableName);
    QString name;
    switch (constraint.type) {
    case ConstraintInformation::unique:
        name = SqlGen::cutIdentifier(QStringLiteral("UQ_") + tableName + QLatin1Char('_') +
                                     nameColumns);
        // A unique constraint also brings an index of its own name, hence the entry among the
        // relations besides the one among the constraints.
        outcome.relation(ed, SqlGen::ScriptChecks::UniqueRelation, name, owner, QString(),
                         constraint.location);
        outcome.tableConstraint(ed, SqlGen::ScriptChecks::UniqueConstraint, tableName, name, owner,
                                constraint.location);
        for (const ExerciseDependency set : sets) {
            // A foreign key can only point at a unique column once the constraint exists, so
            // such a constraint goes with the primary keys, ahead of the foreign keys.
            QByteArray &out = outcome.begin(set, referenced ? Sections::CreatePrimaryKeys
                                                            : Sections::CreateConstraints);
            out += "ALTER TABLE ";
            appendQualified(out, outcome.schema(set), tableName);
            out += " ADD CONSTRAINT ";
            SqlGen::appendUtf8(out, name);
            out += " UNIQUE (";
            SqlGen::appendUtf8(out, columnList);
            out += ");";
        }
        break;
    case ConstraintInformation::index:
        name = SqlGen::cutIdentifier(QStringLiteral("IDX_") + tableName + QLatin1Char('_') +
                                     nameColumns);
        outcome.relation(ed, SqlGen::ScriptChecks::IndexRelation, name, owner, QString(),
                         constraint.location);
        for (const ExerciseDependency set : sets) {
            QByteArray &out = outcome.begin(set, Sections::CreateConstraints);
            out += "CREATE INDEX ";
            // The index name takes no schema: PostgreSQL allows none there and puts the index into
            // the schema of its table.
            SqlGen::appendUtf8(out, name);
            out += " ON ";
            appendQualified(out, outcome.schema(set), tableName);
            out += " (";
            SqlGen::appendUtf8(out, columnList);
            out += ");";
        }
        break;
    case ConstraintInformation::unknown:
        break;
    }
    // An unknown type leaves the name empty and ends here, before an item or a drop is filed for
    // it.
    if (name.isEmpty())
        return;
    outcome.item(SqlGen::TableOutcome::ConstraintItem, name, ed);
    for (const ExerciseDependency set : sets)
        appendDropConstraint(outcome, set, outcome.schema(set), tableName, name);
}

} // namespace CodeGen
