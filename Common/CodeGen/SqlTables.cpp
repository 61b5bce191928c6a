// Per-table statements: DROP/CREATE TABLE, comments, sequences, primary keys, foreign keys,
// unique constraints and indexes.
#include "Report_p.h"
#include "SqlGeneratorInternal.h"

#include <CodeGen/SqlGenerator.h>
#include <CodeGen/StructBuilder.h>

#include <WexLogger/IWexLogger.h>

#include <QSet>

namespace CodeGen {

namespace {

// Turns table descriptions into PostgreSQL statement text and files it into the generator's global
// and exercise sets. handleTables feeds the tables one by one to handleTable, which emits the drop
// and create statements, then comments, a view for tables with a base class, notifications,
// foreign keys and constraints. Sequences and primary keys arise as side effects while the column
// block is being written. Statements go through the addTo methods into separate lists by kind, so
// the order of calls here fixes the order within a list, not between lists.
struct DeleteClause
{
    // The clause text starts with a space because generateForeignKey appends it directly behind
    // the closing parenthesis of the referenced column.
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

QString deleteClause(ForeignKeyInformation::OnDeleteAction action)
{
    for (const DeleteClause &row : deleteClauses) {
        if (row.action == action)
            return QLatin1String(row.clause);
    }
    // An action without a row yields no clause, and PostgreSQL then applies its default, NO
    // ACTION.
    return QString();
}

// The search path ends in PUBLIC: an unqualified name would reach a table of that schema
// whenever the script's own schema lacks it, so every drop and alter names the script's schema.
QString qualified(const QString &schema, const QString &name)
{
    return schema + QLatin1Char('.') + name;
}

// Both IF EXISTS let the statement pass on a database that has neither the table nor the
// constraint yet. CASCADE also removes what depends on the constraint, such as foreign keys that
// rest on a primary key or unique constraint.
QString dropConstraintStatement(const QString &schema, const QString &tableName,
                                const QString &constraintName)
{
    return QStringLiteral("ALTER TABLE IF EXISTS %1 DROP CONSTRAINT IF EXISTS %2 CASCADE;")
        .arg(qualified(schema, tableName), constraintName);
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
QVector<const MemberInformation *>
withoutRepeatedColumns(const QVector<MemberInformation> &columns)
{
    // The pointers refer into the caller's vector, so that vector must stay alive and unchanged
    // while the result is in use.
    QVector<const MemberInformation *> result;
    result.reserve(columns.size());
    QSet<QString> seen;
    seen.reserve(columns.size());
    for (const MemberInformation &mi : columns) {
        // The first occurrence wins, along with its type, default and comment; the order of the
        // remaining columns is kept. Columns id, state, id give id, state.
        if (seen.contains(mi.db.columnName))
            continue;
        seen.insert(mi.db.columnName);
        result.append(&mi);
    }
    return result;
}

} // namespace

// Handles the model's tables first and the recording tables after them. The first table that fails
// ends the pass, so later tables get no statements, while those already filed stay in the sets.
bool SqlGenerator::handleTables()
{
    const auto tables = m_structBuilder->getDbTables();
    for (const CompleteTableInformation &cti : tables) {
        if (!handleTable(cti))
            return false;
    }
    const QList<CompleteTableInformation> recordingTables =
        SqlGen::recordingTablesToGenerate(*m_structBuilder, m_logger);
    for (const CompleteTableInformation &cti : recordingTables) {
        if (!handleTable(cti))
            return false;
    }
    return true;
}

bool SqlGenerator::handleTable(const CompleteTableInformation &cti)
{
    WEX_LOG(m_logger, Debug) << "Handle table " << cti.name;
    // A table without columns is no failure: it leaves a warning and no statements, and true lets
    // handleTables go on with the next table.
    if (cti.columns.isEmpty()) {
        CODEGEN_REPORT(m_logger, Warning).at(cti.location)
            << "Table " << cti.name
            << " has no DatabaseServiceStruct - not generating anything for this!";
        return true;
    }

    const QString &name = cti.name;
    const ExerciseDependency ed = cti.exerciseDependency;
    for (const ExerciseDependency set : SqlGen::schemaSets(ed)) {
        addToDropTables(
            QStringLiteral("DROP TABLE IF EXISTS %1 CASCADE;").arg(qualified(scriptSchema(set), name)),
            set);
    }

    // Both passes of a table in both schemas give the same comment texts: collect them once.
    QStringList tableComments;
    bool commentsCollected = false;
    // The line break before the closing parenthesis is needed: the last column line may end in a
    // "--" comment, which would otherwise swallow the parenthesis and the semicolon.
    const QString createTemplate = QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2\n);");
    if (ed & Global) {
        // The block is built separately for each schema because sequence defaults name the schema,
        // and because the call also files that schema's sequences and primary keys.
        const QString block =
            getTableColumnCreateStatements(name, cti.columns, &tableComments, Global);
        // Passing both values in one arg call matters: they are substituted together, so a "%1"
        // inside a column comment or default stays as it is.
        addToCreateTables(createTemplate.arg(name, block), Global);
        commentsCollected = true;
    }
    if (ed & Exercise) {
        // When the global pass has already filled tableComments, a null pointer keeps this pass
        // from adding every column comment a second time.
        const QString block = getTableColumnCreateStatements(
            name, cti.columns, commentsCollected ? nullptr : &tableComments, Exercise);
        addToCreateTables(createTemplate.arg(name, block), Exercise);
    }
    addToTables(name, ed);

    if (!cti.comment.isEmpty()) {
        addToCreateTables(
            QStringLiteral("COMMENT ON TABLE %1 IS '%2';").arg(name, fixupComment(cti.comment)),
            ed);
    }
    // Comment statements share the list of the CREATE TABLE statements and must be added after
    // them, since PostgreSQL rejects a comment on a table that does not exist yet.
    addToCreateTables(tableComments, ed);

    const QString parent = m_xmlReader->getStruct2BaseClassRelations().value(name);
    const CompleteStructInformation csi = m_structBuilder->structInformationByTableName(name);
    // derivedStructureView requires a primary table, so the check on csi.primaryTable has to stay
    // ahead of the call.
    if (!parent.isEmpty() && csi.primaryTable) {
        for (const ExerciseDependency set : SqlGen::schemaSets(ed)) {
            const SqlGen::ViewStatements view =
                SqlGen::derivedStructureView(scriptSchema(set), name, csi);
            if (!view.create.isEmpty())
                addToCreateViews(view.create, set);
            // The drop is filed even when no view is created, so a view left in the database by an
            // earlier script still goes.
            addToDropViews(view.drop, set);
        }
    }

    // A failure here leaves the table's earlier statements in the sets but skips its foreign keys
    // and constraints; handleTables passes the false on.
    if (!generateDbNotifications(name, csi.dbNotifications, ed))
        return false;

    generateForeignKeys(cti.foreignKeys, ed);
    generateConstraints(name, cti.constraints, ed);
    return true;
}

QString SqlGenerator::getTableColumnCreateStatements(const QString &tableName,
                                                     const QVector<MemberInformation> &allColumns,
                                                     QStringList *tableComments,
                                                     ExerciseDependency ed)
{
    // Takes exactly one set, not a combination, because the block can name just one schema in its
    // sequence defaults.
    Q_ASSERT(ed == Global || ed == Exercise);
    const QVector<const MemberInformation *> columns = withoutRepeatedColumns(allColumns);

    int maxLength = 1;
    for (const MemberInformation *mi : columns)
        maxLength = qMax(maxLength, int(mi->db.columnName.size()));
    // One more than the longest name, so at least one space separates name and type. With id and
    // callsign the width is 9: id is padded with seven spaces, callsign with one.
    maxLength += 1;

    const QString schema =
        ed == Global ? m_xmlReader->getServiceAbbr() : SqlGen::getExerciseSchemaName(m_exerciseId);

    // The whole block is written into one buffer, each line after "\n  ": piecewise
    // concatenation would copy a line once per piece, for every column of every table.
    QString block;
    // The size is an estimate; longer types, defaults or comments merely make the buffer grow.
    block.reserve(columns.size() * (maxLength + 48));
    for (int i = 0; i < columns.size(); ++i) {
        const FullQualifiedColumnInformation &ci = columns.at(i)->db;
        // The leading line break also ends a "--" comment on the previous column's line.
        block += QLatin1String("\n  ");
        const qsizetype lineStart = block.size();
        block += ci.columnName;
        block.resize(lineStart + maxLength, QLatin1Char(' '));
        block += ci.datatype;
        if (ci.hasSequence) {
            // Files the CREATE SEQUENCE statement for this set and returns the bare name; the
            // schema is put in front of it below. The cast from text to regclass runs when the
            // default is used, so the sequence need not exist when the table is created.
            const QString seq = generateSequence(tableName, ci, ed);
            block += QLatin1String(" DEFAULT nextval(( '");
            block += fixupComment(schema + QLatin1Char('.') + seq);
            block += QLatin1String("'::text)::regclass)");
        }
        if (!ci.canBeNull)
            block += QLatin1String(" NOT NULL");
        // A sequence takes precedence: a column that has both a sequence and a default value gets
        // only the nextval default.
        if (!ci.hasSequence && !ci.defaultValue.isEmpty()) {
            block += QLatin1String(" DEFAULT ");
            block += ci.defaultValue;
        }
        // The comma has to come before the inline comment, or it would become part of it. The test
        // uses the list without repeated columns, so the last line really written has none.
        if (i != columns.size() - 1)
            block += QLatin1Char(',');
        if (!ci.comment.isEmpty()) {
            const QString fixed = fixupComment(ci.comment);
            // The pointer may be null; the inline comment below is written in either case.
            if (tableComments) {
                tableComments->append(
                    QStringLiteral("COMMENT ON COLUMN %1 IS '%2';")
                        .arg(ci.table + QLatin1Char('.') + ci.columnName, fixed));
            }
            block += QLatin1String("  -- ");
            block += inlineCommentText(fixed);
        }
        if (ci.isPrimaryKey)
            generatePrimaryKey(tableName, ci, ed);
    }
    return block;
}

QString SqlGenerator::generateSequence(const QString &tableName,
                                       const FullQualifiedColumnInformation &ci,
                                       ExerciseDependency ed)
{
    const QString name = tableName + QLatin1Char('_') + ci.columnName + QStringLiteral("_seq");
    // PostgreSQL rejects a START below MINVALUE. A start of 100 gives minimum 1, a start of 0
    // gives 0, and a start of -5 gives -5.
    const int minimum = ci.sequenceStart > 0 ? 1 : ci.sequenceStart;
    addToCreateSequences(
        QStringLiteral("CREATE SEQUENCE IF NOT EXISTS %1 INCREMENT %2 START %3 MINVALUE %4;")
            .arg(name, QString::number(ci.sequenceIncrement), QString::number(ci.sequenceStart),
                 QString::number(minimum)),
        ed);
    addToSequences(name, ed);
    return name;
}

void SqlGenerator::generatePrimaryKey(const QString &tableName,
                                      const FullQualifiedColumnInformation &ci,
                                      ExerciseDependency ed)
{
    // Key column id of table convoy gives PK_convoy_id. The add and the drop statement share this
    // name, so a rerun of the script finds the constraint it made before.
    const QString pk = (QStringLiteral("PK_") + tableName + QLatin1Char('_') + ci.columnName)
                           .left(SqlGen::maxIdentifierLength);
    addToPks(pk, ed);
    const QString schema = scriptSchema(ed);
    addToCreatePks(QStringLiteral("ALTER TABLE IF EXISTS %1 ADD CONSTRAINT %2 PRIMARY KEY (%3);")
                       .arg(qualified(schema, tableName), pk, ci.columnName),
                   ed);
    addToDropConstraints(dropConstraintStatement(schema, tableName, pk), ed);
}

QString SqlGenerator::fixupComment(const QString &comment)
{
    QString fixed = comment;
    // Quotes are deleted, not doubled, since the same text also goes into "--" comments where
    // doubling would show. "driver's seat; left" becomes "drivers seat, left".
    fixed.remove(QLatin1Char('\''));
    fixed.replace(QLatin1Char(';'), QLatin1Char(','));
    return fixed;
}

void SqlGenerator::generateForeignKeys(
    const QVector<QSharedPointer<ForeignKeyInformation>> &foreignKeys, ExerciseDependency ed)
{
    for (const auto &foreignKey : foreignKeys)
        generateForeignKey(foreignKey, ed);
}

void SqlGenerator::generateForeignKey(const QSharedPointer<ForeignKeyInformation> &foreignKey,
                                      ExerciseDependency ed)
{
    // Null entries in the list are skipped without a record.
    if (!foreignKey)
        return;
    const ForeignKeyInformation::Endpoint &source = foreignKey->source;
    const ForeignKeyInformation::Endpoint &destination = foreignKey->destination;

    // Column lead of convoy pointing at id of vehicle gives FK_convoy_lead_vehicle_id.
    QString fkName = QStringLiteral("FK_%1_%2_%3_%4")
                         .arg(source.tableName, source.columnName, destination.tableName,
                              destination.columnName);
    // Cutting could make two keys' names equal; the declared name is the author's choice.
    if (fkName.size() > SqlGen::maxIdentifierLength)
        fkName = foreignKey->name;
    addToFks(fkName, ed);

    // Without a schema the target is left unqualified and PostgreSQL resolves it through the
    // script's search path; this lets one text serve both schemas.
    const QString target = destination.schema.isEmpty()
                               ? destination.tableName
                               : destination.schema + QLatin1Char('.') + destination.tableName;
    if (!destination.serviceAbbr.isEmpty() &&
        !m_referencedServiceSet.contains(destination.serviceAbbr)) {
        // The set answers the membership test and the list keeps the order of first use, so both
        // must be updated together.
        m_referencedServiceSet.insert(destination.serviceAbbr);
        m_referencedSevices.append(destination.serviceAbbr);
    }

    const QString rest =
        QStringLiteral(" ADD CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (%4)")
            .arg(fkName, source.columnName, target, destination.columnName)
        + deleteClause(foreignKey->deleteAction) + QLatin1Char(';');
    for (const ExerciseDependency set : SqlGen::schemaSets(ed)) {
        const QString schema = scriptSchema(set);
        addToCreateFks(QStringLiteral("ALTER TABLE ") + qualified(schema, source.tableName) + rest,
                       set);
        addToDropConstraints(dropConstraintStatement(schema, source.tableName, fkName), set);
    }
}

void SqlGenerator::generateConstraints(const QString &tableName,
                                       const QVector<ConstraintInformation> &constraints,
                                       ExerciseDependency ed)
{
    for (const ConstraintInformation &constraint : constraints)
        generateConstraint(tableName, constraint, ed);
}

void SqlGenerator::generateConstraint(const QString &tableName,
                                      const ConstraintInformation &constraint,
                                      ExerciseDependency ed)
{
    // Columns a and b of convoy give the name part a_b, as in UQ_convoy_a_b, and the column list
    // "a, b".
    const QString nameColumns = constraint.affectedColumns.join(QLatin1Char('_'));
    const QString columnList = constraint.affectedColumns.join(QStringLiteral(", "));
    const QList<ExerciseDependency> sets = SqlGen::schemaSets(ed);
    QString name;
    switch (constraint.type) {
    case ConstraintInformation::unique:
        name = (QStringLiteral("UQ_") + tableName + QLatin1Char('_') + nameColumns)
                   .left(SqlGen::maxIdentifierLength);
        for (const ExerciseDependency set : sets) {
            addToCreateConstraints(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 UNIQUE (%3);")
                                       .arg(qualified(scriptSchema(set), tableName), name,
                                            columnList),
                                   set);
        }
        break;
    case ConstraintInformation::index:
        name = (QStringLiteral("IDX_") + tableName + QLatin1Char('_') + nameColumns)
                   .left(SqlGen::maxIdentifierLength);
        // The statement names no schema, so a single text is filed for whichever sets ed selects,
        // unlike the unique constraint above.
        addToCreateConstraints(
            QStringLiteral("CREATE INDEX %1 ON %2 (%3);").arg(name, tableName, columnList), ed);
        break;
    case ConstraintInformation::unknown:
        break;
    }
    // The name stays empty for the unknown type, which therefore leaves neither a name nor a drop
    // statement.
    if (name.isEmpty())
        return;
    addToConstraints(name, ed);
    for (const ExerciseDependency set : sets)
        addToDropConstraints(dropConstraintStatement(scriptSchema(set), tableName, name), set);
}

} // namespace CodeGen
