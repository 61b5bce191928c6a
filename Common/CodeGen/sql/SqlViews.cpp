// Declared views and the views of tables that extend a base table.
#include "sql/SqlGenerator_p.h"
#include "sql/SqlParser_p.h"
#include "sql/SqlValidation_p.h"

#include <CodeGen/SqlGenerator.h>
#include <CodeGen/StructBuilder.h>

#include <WexLogger/IWexLogger.h>

#include <QHash>
#include <QSet>

#include <utility>

namespace CodeGen {

namespace {

// table.column AS name; written piece by piece into one buffer, as there is one entry per
// column of every view.
QString viewColumnEntry(const MemberInformation &mi)
{
    const QString viewName = mi.db.getColumnNameView();
    QString entry;
    entry.reserve(mi.db.table.size() + mi.db.columnName.size() + viewName.size() + 5);
    entry += mi.db.table;
    entry += QLatin1Char('.');
    entry += mi.db.columnName;
    entry += QLatin1String(" AS ");
    entry += viewName;
    return entry;
}

// The view's columns: every member the structure exposes in its view, in member order.
QStringList viewColumns(const CompleteStructInformation &csi)
{
    QStringList columns;
    for (const MemberInformation &mi : csi.member) {
        if (mi.db.usedForView)
            columns.append(viewColumnEntry(mi));
    }
    return columns;
}

QString createViewStatement(const QString &viewName, const QStringList &columns,
                            const QStringList &from, const QStringList &where)
{
    return QStringLiteral("CREATE OR REPLACE VIEW %1 AS SELECT %2\nFROM %3\nWHERE %4;\n")
        .arg(viewName, columns.join(QStringLiteral(", ")), from.join(QStringLiteral(", ")),
             where.join(QStringLiteral(" AND\n")));
}

// Names the script's schema: the search path ends in PUBLIC, whose view of the same name an
// unqualified drop would reach while the schema has none.
QString dropViewStatement(const QString &schema, const QString &viewName)
{
    return QStringLiteral("DROP VIEW IF EXISTS %1.%2;").arg(schema, viewName);
}

} // namespace

namespace SqlGen {

ViewStatements derivedStructureView(const QString &schema, const QStringList &chain,
                                    const CompleteStructInformation &csi,
                                    const std::function<QString(const QString &)> &inFrom)
{
    Q_ASSERT(!chain.isEmpty());
    const QString &tableName = chain.first();
    QHash<QString, QSharedPointer<TableInformation>> tablesByName;
    for (const auto &table : csi.tables) {
        if (table && !tablesByName.contains(table->name))
            tablesByName.insert(table->name, table);
    }

    // What fkInformationForColumn would find, indexed once per table: a table may hold thousands
    // of keys, and every read-only key member looks its own up.
    using KeysByColumn = QHash<QString, QSharedPointer<ForeignKeyInformation>>;
    QHash<QString, KeysByColumn> keysByTable;
    const auto keysOf = [&keysByTable](const TableInformation &table) -> const KeysByColumn & {
        auto found = keysByTable.find(table.name);
        if (found != keysByTable.end())
            return found.value();
        KeysByColumn &keys = keysByTable[table.name];
        for (const auto &fk : table.foreignKeys) {
            if (fk && fk->source.tableName == table.name && !keys.contains(fk->source.columnName))
                keys.insert(fk->source.columnName, fk);
        }
        return keys;
    };

    // The keys the model links the chain by: its read-only key members, by source and
    // destination table, in member order. A key of a table to itself links no two tables.
    struct Link
    {
        QSharedPointer<ForeignKeyInformation> key;
        bool onPrimaryKey = false;
    };
    QHash<QString, QList<Link>> links; // "source\x01destination"
    QSet<const ForeignKeyInformation *> seen;
    QStringList columns;
    ViewStatements statements;
    for (const MemberInformation &mi : csi.member) {
        if (mi.db.usedForView) {
            columns.append(viewColumnEntry(mi));
            statements.columnTables.append(mi.db.table);
            statements.columnNames.append(mi.db.getColumnNameView());
        }
        if (!mi.cpp.isReadOnly || !mi.db.isForeignKey)
            continue;
        const auto table = tablesByName.value(mi.db.table);
        if (!table)
            continue;
        const auto fk = keysOf(*table).value(mi.db.columnName);
        if (!fk || fk->destination.tableName == fk->source.tableName || seen.contains(fk.data()))
            continue;
        seen.insert(fk.data());
        links[fk->source.tableName + QLatin1Char('\x01') + fk->destination.tableName].append(
            Link{fk, mi.db.isPrimaryKey});
    }

    QStringList from{tableName};
    QStringList written{inFrom(tableName)};
    QStringList where;
    for (qsizetype i = 0; i + 1 < chain.size(); ++i) {
        const QString &child = chain.at(i);
        const QString &base = chain.at(i + 1);
        QList<Link> candidates = links.value(child + QLatin1Char('\x01') + base);
        // A table without a key of its own to its base may be linked to it from further down.
        for (qsizetype j = i - 1; candidates.isEmpty() && j >= 0; --j)
            candidates = links.value(chain.at(j) + QLatin1Char('\x01') + base);
        if (candidates.isEmpty()) {
            if (i == 0) {
                const auto table = tablesByName.value(child);
                statements.notes.append(
                    {QStringLiteral("Table '%1' extends '%2' but has no foreign key to it (a "
                                    "column with isForeignKey and a foreignKey to '%2'): it gets "
                                    "no view %3")
                         .arg(child, base, csi.viewName),
                     table ? table->location : SourceLocation()});
            }
            continue;
        }
        // Where several keys lead to the base, the key on the table's own primary key is the
        // one inheritance uses, then the key named after the base.
        qsizetype chosen = -1;
        for (qsizetype k = 0; chosen < 0 && k < candidates.size(); ++k) {
            if (candidates.at(k).onPrimaryKey)
                chosen = k;
        }
        const QString named = base + QLatin1String("_id");
        for (qsizetype k = 0; chosen < 0 && k < candidates.size(); ++k) {
            if (candidates.at(k).key->source.columnName == named)
                chosen = k;
        }
        if (chosen < 0)
            chosen = 0;
        const ForeignKeyInformation &fk = *candidates.at(chosen).key;
        if (candidates.size() > 1) {
            QStringList names;
            for (const Link &link : std::as_const(candidates))
                names.append(link.key->source.tableName + QLatin1Char('.') +
                             link.key->source.columnName);
            statements.notes.append(
                {QStringLiteral("Table '%1' is linked to its base table '%2' by %3 foreign keys "
                                "(%4): view %5 joins '%2' by %6.%7 (foreign key '%8'); expected "
                                "one key to the base, or the key on the table's primary key or "
                                "on a column named %9")
                     .arg(child, base, QString::number(candidates.size()),
                          names.join(QStringLiteral(", ")), csi.viewName, fk.source.tableName,
                          fk.source.columnName, fk.name, named),
                 fk.location});
        }
        where.append(QStringLiteral("%1.%2 = %3.%4")
                         .arg(fk.destination.tableName, fk.destination.columnName,
                              fk.source.tableName, fk.source.columnName));
        from.append(fk.destination.tableName);
        // Named as the foreign key names it; a table of the key's own schema as the service's
        // tables are named.
        written.append(fk.destination.schema.isEmpty()
                           ? inFrom(fk.destination.tableName)
                           : fk.destination.schema + QLatin1Char('.') + fk.destination.tableName);
    }

    if (!where.isEmpty()) {
        statements.create =
            createViewStatement(schema + QLatin1Char('.') + csi.viewName, columns, written, where);
    }
    statements.drop = dropViewStatement(schema, csi.viewName);
    statements.from = std::move(from);
    return statements;
}

} // namespace SqlGen

bool SqlGenerator::handleViews()
{
    const auto views = m_structBuilder->getDbViews();
    for (const ViewInformation &vi : views) {
        if (!handleView(vi))
            return false;
    }
    return true;
}

bool SqlGenerator::handleView(const ViewInformation &vi)
{
    WEX_LOG(m_logger, Debug) << "Handle view " << vi.name;
    // Only its mention of exercise_id is used today, but the filter is SQL of the author's
    // that must be one condition wherever it is placed.
    if (!vi.filter.isEmpty()) {
        auto verdict = m_checks->conditionFaults.constFind(vi.filter);
        if (verdict == m_checks->conditionFaults.cend()) {
            verdict = m_checks->conditionFaults.insert(vi.filter,
                                                       SqlGen::parseCondition(vi.filter).fault);
        }
        const QString &fault = verdict.value();
        if (!fault.isEmpty()) {
            refuse(vi.location, QStringLiteral("view %1").arg(vi.name),
                   QStringLiteral("Filter '%1' of view '%2' %3").arg(vi.filter, vi.name, fault));
        }
    }
    const QString &parent = vi.baseTable;
    WEX_LOG(m_logger, Debug) << "Parent = " << parent;
    if (parent.isEmpty())
        return true;

    const CompleteStructInformation csi = m_structBuilder->structInformationByTableName(parent);
    WEX_LOG(m_logger, Debug) << "csi.primaryTable = "
                             << (csi.primaryTable ? csi.primaryTable->name : QString());
    if (!csi.primaryTable)
        return true;

    const QStringList from{vi.baseSchema + QLatin1Char('.') + vi.baseTable};
    // The filter only says whether the view selects the current exercise's rows.
    QStringList where;
    if (vi.filter.contains(QLatin1String("exercise_id")))
        where.append(QStringLiteral("exercise_id=") + QString::number(m_exerciseId));
    const QStringList columns = viewColumns(csi);
    WEX_LOG(m_logger, Debug) << "fqColumnNames = " << columns.join(QStringLiteral(", "));

    // Views of one name are one view when they are alike but for the schema they are created in.
    const QString create =
        where.isEmpty() ? QString() : createViewStatement(csi.viewName, columns, from, where);
    m_checks->relation(vi.exerciseDependency, SqlGen::ScriptChecks::ViewRelation, csi.viewName,
                       SqlGen::Owner("declared view '%1'", vi.name), create, vi.location);
    if (!create.isEmpty() && (vi.exerciseDependency & GlobalAndExercise)) {
        QStringList columnTables;
        QStringList columnNames;
        for (const MemberInformation &mi : csi.member) {
            if (mi.db.usedForView) {
                columnTables.append(mi.db.table);
                columnNames.append(mi.db.getColumnNameView());
            }
        }
        m_checks->checkDeclaredView(vi, csi.viewName, columnTables, columnNames, true);
        for (const ExerciseDependency set : SqlGen::schemaSets(vi.exerciseDependency)) {
            addToCreateViews(
                createViewStatement(scriptSchema(set) + QLatin1Char('.') + csi.viewName, columns,
                                    from, where),
                set);
        }
    }
    for (const ExerciseDependency set : SqlGen::schemaSets(vi.exerciseDependency))
        addToDropViews(dropViewStatement(scriptSchema(set), csi.viewName), set);
    return true;
}

} // namespace CodeGen
