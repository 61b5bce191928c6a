// The upgrade of one schema: the guard, then what differs between the two descriptions, in an
// order PostgreSQL accepts: what depends on a table goes before the table changes and comes
// back after them.
#include "sql/SqlGenerator_p.h"
#include "sql/SqlUpgrade_p.h"

#include <CodeGen/SqlUpgrade.h>

#include <QFile>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <functional>

namespace CodeGen {

using namespace SqlGen;

namespace {

// A DO block whose dollar quote the body does not hold.
QString doBlock(const QString &body)
{
    // PostgreSQL ends a dollar quote at the first repeat of its tag, so the tag must not occur in
    // the body. A body that holds $upgrade$ gets $upgrade0$, one that holds that too gets
    // $upgrade1$, and so on. The body is finite, so the loop ends.
    QString tag = QStringLiteral("$upgrade$");
    for (int n = 0; body.contains(tag); ++n)
        tag = QStringLiteral("$upgrade%1$").arg(n);
    return QStringLiteral("DO ") + tag + body + tag + QLatin1Char(';');
}

// The key that pairs an object of the old schema with one of the new. The table is part of it
// because PostgreSQL lets two tables each have a constraint or trigger of the same name. An object
// without a table gets an empty table part, so its key is a space and its folded name.
QString objectKey(const QString &table, const QString &name)
{
    return table + QLatin1Char(' ') + foldedName(name);
}

// Plans the script of one schema. The steps are prepare(), then followGlobal() on the exercise
// plan, then plan(), each called once: the lists below are only appended to, so a second plan()
// would write their statements twice. The plan keeps references and pointers into the
// descriptions, so these must outlive it.
class SchemaPlan
{
public:
    SchemaPlan(const UpgradeSchema &from, const UpgradeSchema &to, const UpgradeSchema &fromOther,
               const UpgradeSchema &toOther, ExerciseDependency set, bool allowDataLoss,
               const QSet<QString> &newFunctions, Diagnostics *diagnostics)
        : m_from(from), m_to(to), m_fromOther(fromOther), m_toOther(toOther), m_set(set),
          m_allowDataLoss(allowDataLoss), m_newFunctions(newFunctions), m_diagnostics(diagnostics)
    {
    }

    // Matches the tables and finds what changes shape; plan() needs it done.
    void prepare();
    // The exercise schema's plan learns what the global schema's plan changes: its views and
    // foreign keys that reach a global table that changes are made anew.
    void followGlobal(const SchemaPlan &global)
    {
        // Only the addresses are kept, so the global plan must live until the exercise plan has
        // run plan(), and its prepare() must have filled both sets by then.
        m_globalReshaped = &global.m_reshaped;
        m_globalRekeyed = &global.m_rekeyed;
    }
    QStringList plan();

private:
    // Old and new names alike get the old description's schema, which is the one the script
    // changes in place.
    QString qualified(const QString &name) const { return m_from.schema + QLatin1Char('.') + name; }
    // False when the change is refused; the refusal is recorded.
    bool allow(const SourceLocation &location, const QString &subject, const QString &text);
    void matchTables();
    QString guard() const;
    void planColumns(const UpgradeTable &from, const UpgradeTable &to);
    void planSequence(const UpgradeColumn *from, const UpgradeColumn &to);
    void planComments(const UpgradeTable *from, const UpgradeTable &to);
    // Old objects to drop, new ones to create; force tells which old ones go even unchanged.
    void diffObjects(const QList<UpgradeObject> &from, const QList<UpgradeObject> &to,
                     const std::function<bool(const UpgradeObject &)> &force,
                     QList<const UpgradeObject *> *drops, QList<const UpgradeObject *> *creates);
    QString dropStatement(const UpgradeObject &object) const;
    QString oldTableName(const QString &key) const;
    QString columnAfterRename(const QString &oldTable, const QString &oldColumn) const;

    // The same schema in the old and the new description, then the other schema of the service in
    // both. The other pair is read to find tables that move between the schemas and objects that
    // reach across them.
    const UpgradeSchema &m_from;
    const UpgradeSchema &m_to;
    const UpgradeSchema &m_fromOther;
    const UpgradeSchema &m_toOther;
    const ExerciseDependency m_set;
    const bool m_allowDataLoss;
    // Function names of both new schemas together, so that a function that leaves one schema's
    // list but stays in the other's is not dropped.
    const QSet<QString> &m_newFunctions;
    Diagnostics *m_diagnostics;

    // Table keys: new -> old and old -> new, for every table both versions have.
    QHash<QString, QString> m_oldOf;
    // An old table without an entry here is one that goes. Once matchTables() has run, the rest of
    // the plan tests for a dropped table this way.
    QHash<QString, QString> m_newOf;
    // Per old table key: old column key -> new column key.
    QHash<QString, QHash<QString, QString>> m_columnsOf;
    // Old tables whose columns change type or go, or that go themselves: what reads them must
    // go first.
    QSet<QString> m_reshaped;
    // Old tables whose primary key or referenced unique constraint is made anew, or that go.
    QSet<QString> m_rekeyed;
    // Filled by prepare() and not by plan(), because the keys made anew decide which foreign keys
    // must go, in this schema and in the other. The pointers lead into the key lists of the two
    // descriptions.
    QList<const UpgradeObject *> m_dropKeys;
    QList<const UpgradeObject *> m_createKeys;
    // Both stay null in the global schema's plan, so every use tests them first.
    const QSet<QString> *m_globalReshaped = nullptr;
    const QSet<QString> *m_globalRekeyed = nullptr;

    // Statements are collected by kind because the tables are planned one by one, while the script
    // needs all work of one kind done before the next begins. plan() joins the lists at its end,
    // and within a list the order of appending is the order of execution.
    QStringList m_renames;
    QStringList m_sequences;
    QStringList m_columns;
    QStringList m_dropTables;
    QStringList m_dropSequences;
    QStringList m_createTables;
    QStringList m_comments;
};

// Refusing does not stop the planning. The caller leaves out its statement and goes on, so one run
// reports each refused change, and generate() discards the scripts when it finds the errors. With
// data loss allowed nothing is recorded.
bool SchemaPlan::allow(const SourceLocation &location, const QString &subject, const QString &text)
{
    if (m_allowDataLoss)
        return true;
    Diagnostic diagnostic;
    diagnostic.level = Diagnostic::Error;
    diagnostic.location = location;
    diagnostic.subject = subject;
    diagnostic.text = text + QStringLiteral("; refused without allowing data loss "
                                            "(codegen-sql --allow-data-loss)");
    m_diagnostics->append(diagnostic);
    return false;
}

// Pairs tables, then the columns of each pair, in two passes: equal names first, previous names
// second. An equal name therefore wins. If the old schema has a and b, and the new one has only b
// with the previous name a, then b stays b and a counts as dropped. This also keeps a rename from
// running into the name of an old table.
void SchemaPlan::matchTables()
{
    for (const UpgradeTable &table : m_to.tables) {
        if (m_from.tableIndex.contains(table.key)) {
            m_oldOf.insert(table.key, table.key);
            m_newOf.insert(table.key, table.key);
        }
    }
    for (const UpgradeTable &table : m_to.tables) {
        // A previous name that is unknown, or already taken by another table, is passed over
        // without an error, and the table is then created as new. When two new tables name the
        // same old one, the first in the description gets it.
        if (m_oldOf.contains(table.key) || table.previousKey.isEmpty() ||
            !m_from.tableIndex.contains(table.previousKey) || m_newOf.contains(table.previousKey))
            continue;
        m_oldOf.insert(table.key, table.previousKey);
        m_newOf.insert(table.previousKey, table.key);
    }
    for (auto it = m_oldOf.cbegin(); it != m_oldOf.cend(); ++it) {
        const UpgradeTable &to = m_to.tables.at(m_to.tableIndex.value(it.key()));
        const UpgradeTable &from = m_from.tables.at(m_from.tableIndex.value(it.value()));
        QHash<QString, QString> &columns = m_columnsOf[from.key];
        // Old column keys already paired, either by an equal name or by an earlier rename, so that
        // no old column is renamed twice.
        QSet<QString> taken;
        for (const UpgradeColumn &column : to.columns) {
            if (from.columnIndex.contains(column.key)) {
                columns.insert(column.key, column.key);
                taken.insert(column.key);
            }
        }
        for (const UpgradeColumn &column : to.columns) {
            if (from.columnIndex.contains(column.key) || column.previousKey.isEmpty() ||
                !from.columnIndex.contains(column.previousKey) ||
                taken.contains(column.previousKey))
                continue;
            // The key is the old name and the value the new one. With an old column qty and a new
            // column amount whose previous name is qty, the entry is qty -> amount, and qty is not
            // dropped.
            columns.insert(column.previousKey, column.key);
            taken.insert(column.previousKey);
        }
        // Only a column that goes or changes its type marks the table as reshaped. A column that
        // is added or merely renamed does not, since PostgreSQL lets a view stay in place through
        // both.
        for (const UpgradeColumn &column : from.columns) {
            const QString newKey = columns.value(column.key);
            if (newKey.isEmpty()) {
                m_reshaped.insert(from.key);
                continue;
            }
            const UpgradeColumn &target = to.columns.at(to.columnIndex.value(newKey));
            if (target.canonicalType != column.canonicalType)
                m_reshaped.insert(from.key);
        }
    }
}

// Gives the name as the old description writes it, for statements that run before the renames. A
// key the old schema does not know is returned as it is.
QString SchemaPlan::oldTableName(const QString &key) const
{
    const int index = m_from.tableIndex.value(key, -1);
    return index < 0 ? key : m_from.tables.at(index).name;
}

// Enumeration rows of the old description name old columns, but their DELETE runs after the
// renames. A column that goes has no new name and keeps its old one, which is still valid because
// columns are dropped later.
QString SchemaPlan::columnAfterRename(const QString &oldTable, const QString &oldColumn) const
{
    const QString renamed = m_columnsOf.value(oldTable).value(oldColumn);
    return renamed.isEmpty() ? oldColumn : renamed;
}

// Every table the old description created, with its columns and their types as format_type()
// prints them, sorted by name as PostgreSQL sorts names; no table the new one adds may exist.
QString SchemaPlan::guard() const
{
    QStringList expected;
    for (const UpgradeTable &table : m_from.tables) {
        QStringList columns;
        for (const UpgradeColumn &column : table.columns)
            columns.append(column.key + QLatin1Char(' ') + column.canonicalType);
        // Sorting the joined "name type" texts gives the order of the names alone, because the
        // space sorts before letters, digits and underscores: "id integer" comes before "id2
        // text", as id comes before id2. The database side orders by attname, and the two texts
        // are compared whole, so a different order would refuse a correct schema.
        std::sort(columns.begin(), columns.end());
        expected.append(
            QStringLiteral("(%1, %2)")
                .arg(sqlLiteral(table.key), sqlLiteral(columns.join(QStringLiteral(", ")))));
    }
    QStringList added;
    for (const UpgradeTable &table : m_to.tables) {
        // A renamed table is in m_oldOf under its new key and so is not listed here; only tables
        // the script creates are.
        if (!m_oldOf.contains(table.key) && !m_from.tableIndex.contains(table.key))
            added.append(QStringLiteral("(%1)").arg(sqlLiteral(table.key)));
    }
    const QString schema = sqlLiteral(m_from.schema);
    QString body = QStringLiteral("\nDECLARE\n  r record;\n  found text;\nBEGIN\n");
    if (!expected.isEmpty()) {
        // Both values go into one arg() call, which does not look for place markers in text it has
        // just inserted, so a %2 within a name or type stays as it is. The lone % signs are no
        // markers for arg(); they are the placeholders of RAISE and reach PostgreSQL unchanged.
        body += QStringLiteral(
                    "  FOR r IN SELECT * FROM (VALUES %1) AS t(name, columns) LOOP\n"
                    "    SELECT string_agg(a.attname || ' ' || format_type(a.atttypid, "
                    "a.atttypmod), ', ' ORDER BY a.attname) INTO found\n"
                    "      FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace\n"
                    "      JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT "
                    "a.attisdropped\n"
                    "      WHERE n.nspname = %2 AND c.relname = r.name AND c.relkind IN ('r', "
                    "'p');\n"
                    "    IF found IS NULL THEN\n"
                    "      RAISE EXCEPTION 'upgrade refused: table %.% does not exist; the schema "
                    "is not what the old service description created', %2, r.name;\n"
                    "    ELSIF found <> r.columns THEN\n"
                    "      RAISE EXCEPTION 'upgrade refused: table %.% has the columns (%), the "
                    "old service description creates (%)', %2, r.name, found, r.columns;\n"
                    "    END IF;\n"
                    "  END LOOP;\n")
                    .arg(expected.join(QStringLiteral(", ")), schema);
    }
    if (!added.isEmpty()) {
        body += QStringLiteral(
                    "  FOR r IN SELECT * FROM (VALUES %1) AS t(name) LOOP\n"
                    "    IF EXISTS (SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = "
                    "c.relnamespace WHERE n.nspname = %2 AND c.relname = r.name) THEN\n"
                    "      RAISE EXCEPTION 'upgrade refused: %.% exists already; the old service "
                    "description does not create it', %2, r.name;\n"
                    "    END IF;\n"
                    "  END LOOP;\n")
                    .arg(added.join(QStringLiteral(", ")), schema);
    }
    if (expected.isEmpty() && added.isEmpty())
        body += QStringLiteral("  NULL;\n");
    body += QStringLiteral("END\n");
    return doBlock(body);
}

// Handles a column that has a sequence in the new description; a sequence that is no longer wanted
// is dropped by the callers. A null `from` means the column, or its whole table, is new.
void SchemaPlan::planSequence(const UpgradeColumn *from, const UpgradeColumn &to)
{
    if (to.sequence.isEmpty())
        return;
    // An ascending sequence has the minimum 1 unless told otherwise, and PostgreSQL rejects a
    // start below the minimum. A start of 1000 gives MINVALUE 1, a start of 0 gives 0 and a start
    // of -5 gives -5.
    const int minimum = to.sequenceStart > 0 ? 1 : to.sequenceStart;
    if (!from || from->sequence.isEmpty()) {
        m_sequences.append(QStringLiteral("CREATE SEQUENCE %1 INCREMENT %2 START %3 MINVALUE %4;")
                               .arg(qualified(to.sequence), QString::number(to.sequenceIncrement),
                                    QString::number(to.sequenceStart), QString::number(minimum)));
        return;
    }
    // The rename has to be appended before the ALTER SEQUENCE below, which already uses the new
    // name. RENAME TO takes a name without a schema, as the sequence stays where it is. Names that
    // differ only in a way folding removes are the same sequence to PostgreSQL.
    if (foldedName(from->sequence) != foldedName(to.sequence)) {
        m_sequences.append(QStringLiteral("ALTER SEQUENCE %1 RENAME TO %2;")
                               .arg(qualified(from->sequence), to.sequence));
    }
    // START WITH sets where a restart begins; the sequence keeps its current value.
    if (from->sequenceStart != to.sequenceStart || from->sequenceIncrement != to.sequenceIncrement)
        m_sequences.append(
            QStringLiteral("ALTER SEQUENCE %1 INCREMENT BY %2 MINVALUE %3 START WITH %4;")
                .arg(qualified(to.sequence), QString::number(to.sequenceIncrement),
                     QString::number(minimum), QString::number(to.sequenceStart)));
}

// Compares a table present in both versions column by column. The statements use the table's new
// name, because m_columns and the column renames run after the table's own rename.
void SchemaPlan::planColumns(const UpgradeTable &from, const UpgradeTable &to)
{
    const QString table = qualified(to.name);
    // The hash returned by value() is a temporary; binding it to this const reference keeps it
    // alive to the end of the method.
    const QHash<QString, QString> &matched = m_columnsOf.value(from.key);
    const QString alter = QStringLiteral("ALTER TABLE %1 ").arg(table);
    QStringList drops;
    for (const UpgradeColumn &column : from.columns) {
        if (matched.contains(column.key))
            continue;
        if (allow(column.location,
                  QStringLiteral("column %1 of table %2").arg(column.name, from.name),
                  QStringLiteral("Column '%1' of table '%2' is not in the new description: the "
                                 "upgrade drops it and its values (a previousName on a column "
                                 "of the new description renames it instead)")
                      .arg(column.name, from.name))) {
            drops.append(alter + QStringLiteral("DROP COLUMN %1;").arg(column.name));
            // The sequence can not go right here: the default of the column may still call it. It
            // waits in m_dropSequences, which runs after the column changes.
            if (!column.sequence.isEmpty())
                m_dropSequences.append(
                    QStringLiteral("DROP SEQUENCE %1;").arg(qualified(column.sequence)));
        }
    }
    m_columns.append(drops);
    // The pairs turned around, from new column key to old column, since the loop below walks the
    // new columns. A new column without an entry is added.
    QHash<QString, const UpgradeColumn *> oldColumns;
    for (auto it = matched.cbegin(); it != matched.cend(); ++it)
        oldColumns.insert(it.value(), &from.columns.at(from.columnIndex.value(it.key())));
    for (const UpgradeColumn &column : to.columns) {
        const UpgradeColumn *old = oldColumns.value(column.key);
        planSequence(old, column);
        if (!old) {
            QString add = alter + QStringLiteral("ADD COLUMN %1 %2").arg(column.name, column.type);
            if (column.notNull)
                add += QStringLiteral(" NOT NULL");
            if (!column.defaultText.isEmpty())
                add += QStringLiteral(" DEFAULT ") + column.defaultText;
            m_columns.append(add + QLatin1Char(';'));
            continue;
        }
        // The rename goes into m_renames and so runs before everything in m_columns, which is why
        // the statements below can use the new name.
        if (old->key != column.key)
            m_renames.append(alter +
                             QStringLiteral("RENAME COLUMN %1 TO %2;").arg(old->name, column.name));
        const bool retyped = old->canonicalType != column.canonicalType;
        const bool redefaulted = old->defaultText != column.defaultText;
        // A widening type needs no permission. Any other change of type is asked for, and when it
        // is refused the rest of this column is skipped.
        if (retyped && !typeWidens(old->canonicalType, column.canonicalType) &&
            !allow(column.location,
                   QStringLiteral("column %1 of table %2").arg(column.name, to.name),
                   QStringLiteral("Column '%1' of table '%2' changes its type from %3 to %4, "
                                  "which can not hold every value of the old type")
                       .arg(column.name, to.name, old->type, column.type)))
            continue;
        // A default is taken off before its column changes type, because PostgreSQL may be unable
        // to cast it along, and is set again afterwards. A column with default 5 going from
        // integer to bigint gets DROP DEFAULT, TYPE and SET DEFAULT 5. If only the default changes
        // from 5 to 6, SET DEFAULT 6 is enough, and if it is removed, only DROP DEFAULT is
        // written.
        if (!old->defaultText.isEmpty() &&
            (retyped || (redefaulted && column.defaultText.isEmpty())))
            m_columns.append(alter +
                             QStringLiteral("ALTER COLUMN %1 DROP DEFAULT;").arg(column.name));
        // Without USING, PostgreSQL converts only where an assignment cast exists. The explicit
        // cast also covers pairs such as text to integer, and a stored value it can not convert
        // makes the statement fail.
        if (retyped)
            m_columns.append(alter + QStringLiteral("ALTER COLUMN %1 TYPE %2 USING %1::%2;")
                                         .arg(column.name, column.type));
        if (!column.defaultText.isEmpty() && (retyped || redefaulted))
            m_columns.append(alter + QStringLiteral("ALTER COLUMN %1 SET DEFAULT %2;")
                                         .arg(column.name, column.defaultText));
        // Comes after the type and the default are settled. SET NOT NULL makes PostgreSQL check
        // the rows already there, and one null among them fails the statement.
        if (old->notNull != column.notNull)
            m_columns.append(alter +
                             QStringLiteral("ALTER COLUMN %1 %2 NOT NULL;")
                                 .arg(column.name, QLatin1String(column.notNull ? "SET" : "DROP")));
        if (!old->sequence.isEmpty() && column.sequence.isEmpty())
            m_dropSequences.append(
                QStringLiteral("DROP SEQUENCE %1;").arg(qualified(old->sequence)));
    }
}

// Writes only comments that differ. A null `from` stands for a new table: its old comments count
// as empty, so each comment that is not empty is written. A comment that became empty is set to
// NULL, which removes it in PostgreSQL.
void SchemaPlan::planComments(const UpgradeTable *from, const UpgradeTable &to)
{
    const auto comment = [](const QString &text) {
        return text.isEmpty() ? QStringLiteral("NULL")
                              : QLatin1Char('\'') + text + QLatin1Char('\'');
    };
    if ((from ? from->comment : QString()) != to.comment)
        m_comments.append(QStringLiteral("COMMENT ON TABLE %1 IS %2;")
                              .arg(qualified(to.name), comment(to.comment)));
    const QHash<QString, QString> matched =
        from ? m_columnsOf.value(from->key) : QHash<QString, QString>();
    // Old comments under the new column keys, so a renamed column with an unchanged comment
    // produces no statement.
    QHash<QString, QString> oldComments;
    if (from) {
        for (const UpgradeColumn &column : from->columns)
            oldComments.insert(matched.value(column.key), column.comment);
    }
    for (const UpgradeColumn &column : to.columns) {
        if (oldComments.value(column.key) != column.comment)
            m_comments.append(QStringLiteral("COMMENT ON COLUMN %1.%2 IS %3;")
                                  .arg(qualified(to.name), column.name, comment(column.comment)));
    }
}

// Sorts the objects of one kind into those kept, dropped and created. An object is kept only if
// its create text is identical and it is not forced. A changed or forced one lands in both lists,
// which is how it is replaced. The lists receive pointers into `from` and `to`, so neither may
// change afterwards.
void SchemaPlan::diffObjects(const QList<UpgradeObject> &from, const QList<UpgradeObject> &to,
                             const std::function<bool(const UpgradeObject &)> &force,
                             QList<const UpgradeObject *> *drops,
                             QList<const UpgradeObject *> *creates)
{
    QHash<QString, const UpgradeObject *> newObjects;
    for (const UpgradeObject &object : to)
        newObjects.insert(objectKey(object.table, object.name), &object);
    QSet<const UpgradeObject *> kept;
    for (const UpgradeObject &object : from) {
        // A table that is dropped takes its objects with it; one renamed keeps them.
        const QString table = object.table.isEmpty() ? QString() : m_newOf.value(object.table);
        // The old table key is first translated to the new one, so an object of a renamed table
        // still finds its counterpart. An object of a table that goes finds none and gets a drop
        // statement of its own, which runs before DROP TABLE. For foreign keys this matters, as
        // PostgreSQL refuses to drop a table another one still references.
        const UpgradeObject *match = newObjects.value(objectKey(table, object.name));
        // `force` may be empty, as it is for keys, triggers and indexes, and calling an empty
        // std::function throws; hence the test before the call.
        if (match && match->create == object.create && !(force && force(object))) {
            kept.insert(match);
            continue;
        }
        drops->append(&object);
    }
    for (const UpgradeObject &object : to) {
        if (!kept.contains(&object))
            creates->append(&object);
    }
}

// These statements run before the renames, so tables appear under their old names. A constraint
// with a reference is a foreign key, and only that one gets IF EXISTS. Views have it too, because
// the global script may already have dropped them.
QString SchemaPlan::dropStatement(const UpgradeObject &object) const
{
    switch (object.kind) {
    case UpgradeObject::Constraint:
        // The global schema's script drops a foreign key of the exercise schema that points at
        // a key it makes anew.
        return QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2%3;")
            .arg(qualified(oldTableName(object.table)),
                 QLatin1String(object.references.isEmpty() ? "" : "IF EXISTS "), object.name);
    case UpgradeObject::Index:
        return QStringLiteral("DROP INDEX %1;").arg(qualified(object.name));
    case UpgradeObject::View:
        return QStringLiteral("DROP VIEW IF EXISTS %1;").arg(qualified(object.name));
    case UpgradeObject::Trigger:
        return QStringLiteral("DROP TRIGGER %1 ON %2;")
            .arg(object.name, qualified(oldTableName(object.table)));
    }
    return QString();
}

// matchTables() comes first because the steps below read m_newOf. A table that goes counts as both
// reshaped and rekeyed, so views that read it and foreign keys that point at it are dropped before
// it. Both plans must be prepared before either is planned, as the exercise plan reads the global
// plan's sets.
void SchemaPlan::prepare()
{
    matchTables();
    for (const UpgradeTable &table : m_from.tables) {
        if (!m_newOf.contains(table.key)) {
            m_reshaped.insert(table.key);
            m_rekeyed.insert(table.key);
        }
    }
    diffObjects(m_from.keys, m_to.keys, {}, &m_dropKeys, &m_createKeys);
    // A key that is only added is not among the drops and does not mark its table: no old foreign
    // key can depend on it.
    for (const UpgradeObject *key : std::as_const(m_dropKeys))
        m_rekeyed.insert(key->table);
}

QStringList SchemaPlan::plan()
{
    QStringList script;
    // The guard has to stay the first statement of the list. getAllSqlStmts() takes the first one
    // out and places it ahead of the settings.
    script << guard();

    const auto dropAll = [this](const QList<const UpgradeObject *> &objects, QStringList *into,
                                bool reverse) {
        QStringList statements;
        for (const UpgradeObject *object : objects)
            statements.append(dropStatement(*object));
        // Views are created in the order of the description, where a later one may read an earlier
        // one. PostgreSQL will not drop a view that another still reads, so the drops run from
        // last to first.
        if (reverse)
            std::reverse(statements.begin(), statements.end());
        into->append(statements);
    };
    const auto createAll = [](const QList<const UpgradeObject *> &objects, QStringList *into) {
        for (const UpgradeObject *object : objects)
            into->append(object->create);
    };

    QList<const UpgradeObject *> dropTriggers, createTriggers;
    diffObjects(m_from.triggers, m_to.triggers, {}, &dropTriggers, &createTriggers);
    QList<const UpgradeObject *> dropViews, createViews;
    // A view that reads a column whose type changes or that goes stands in the way: it goes
    // first and comes back. A view of the exercise schema may read a global table.
    const auto reads = [](const UpgradeObject &view, const QSet<QString> &tables) {
        // This compares words and does not parse the view. A word that equals the key of a
        // reshaped table is enough, even if it means something else there; the view is then
        // dropped and created again without need, which leaves it as it was.
        return std::any_of(view.words.cbegin(), view.words.cend(),
                           [&tables](const QString &word) { return tables.contains(word); });
    };
    const auto readsReshaped = [this, &reads](const UpgradeObject &view) {
        return reads(view, m_reshaped) || (m_globalReshaped && reads(view, *m_globalReshaped));
    };
    diffObjects(m_from.views, m_to.views, readsReshaped, &dropViews, &createViews);
    QList<const UpgradeObject *> dropIndexes, createIndexes;
    diffObjects(m_from.indexes, m_to.indexes, {}, &dropIndexes, &createIndexes);
    // A foreign key holds on to the key it points at (a primary key, or a unique constraint
    // among the keys): it goes while that key is made anew. One of the exercise schema may
    // point at a global table.
    const QString globalPrefix = m_fromOther.schema + QLatin1Char('.');
    // With the prefix "app." the target "app.orders" is looked up as orders, while "orders" alone
    // does not match. With an empty prefix it is the other way round: only a target without a dot
    // is accepted, so a table of another schema is not mistaken for one of this schema.
    const auto pointsAt = [](const QString &target, const QString &prefix,
                             const QSet<QString> &tables) {
        // A table of the script's own schema may be named with or without it.
        if (prefix.isEmpty() ? target.contains(QLatin1Char('.'))
                             : !foldedName(target).startsWith(foldedName(prefix)))
            return false;
        return tables.contains(foldedName(target.mid(prefix.size())));
    };
    const QString ownPrefix = m_from.schema + QLatin1Char('.');
    // Tries the target without a schema, with this schema's name and, in the exercise plan, with
    // the global schema's name.
    const auto pointsAtRekeyed = [&, this](const UpgradeObject &fk) {
        return pointsAt(fk.references, QString(), m_rekeyed) ||
               pointsAt(fk.references, ownPrefix, m_rekeyed) ||
               (m_globalRekeyed && pointsAt(fk.references, globalPrefix, *m_globalRekeyed));
    };
    QList<const UpgradeObject *> dropForeignKeys, createForeignKeys;
    diffObjects(m_from.foreignKeys, m_to.foreignKeys, pointsAtRekeyed, &dropForeignKeys,
                &createForeignKeys);

    // Dependents go before what they depend on: triggers, views and foreign keys first, then
    // indexes, and last the keys, which PostgreSQL will not drop while a foreign key refers to
    // them.
    QStringList drops;
    dropAll(dropTriggers, &drops, false);
    dropAll(dropViews, &drops, true);
    dropAll(dropForeignKeys, &drops, false);
    dropAll(dropIndexes, &drops, false);
    dropAll(m_dropKeys, &drops, false);
    // What the exercise schema holds on to in this one goes too; its script makes it anew.
    if (m_set == Global) {
        const QString prefix = m_from.schema + QLatin1Char('.');
        // Prepending puts these ahead of the drops of this schema that they would block, and also
        // turns the order of the views around, so a later view goes before an earlier one it
        // reads. The foreign keys are prepended after the views and so end up in front of them.
        for (const UpgradeObject &view : m_fromOther.views) {
            if (reads(view, m_reshaped))
                drops.prepend(QStringLiteral("DROP VIEW IF EXISTS %1.%2;")
                                  .arg(m_fromOther.schema, view.name));
        }
        for (const UpgradeObject &fk : m_fromOther.foreignKeys) {
            if (pointsAt(fk.references, prefix, m_rekeyed))
                drops.prepend(QStringLiteral("ALTER TABLE IF EXISTS %1.%2 DROP CONSTRAINT IF "
                                             "EXISTS %3;")
                                  .arg(m_fromOther.schema, fk.table, fk.name));
        }
    }
    for (const QString &function : m_from.functionNames) {
        // A function still wanted by either new schema stays. If its text changed, it is created
        // again further down.
        if (m_newFunctions.contains(function))
            continue;
        // The other schema's triggers may still call it: the last script that drops them
        // drops the function.
        const QString signature = sqlLiteral(function + QStringLiteral("()"));
        // The check runs in the database, when the script does. With a trigger of the other schema
        // still on the function, this script leaves it alone and the other script, which has the
        // same block if it lists the function, drops it once the trigger is gone.
        // to_regprocedure() gives null for a missing function instead of an error, so a second run
        // of the block does nothing.
        drops.append(doBlock(
            QStringLiteral("BEGIN IF to_regprocedure(%1) IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
                           "pg_trigger WHERE tgfoid = to_regprocedure(%1)) THEN DROP FUNCTION "
                           "%2(); END IF; END")
                .arg(signature, function)));
    }

    // Tables that go, and those that come.
    for (const UpgradeTable &table : m_from.tables) {
        if (m_newOf.contains(table.key))
            continue;
        // A table moves when the other schema has it in the new description but did not have it in
        // the old one. Its rows are lost just as with a plain drop, so it needs the same
        // permission; only the message and the reported location differ.
        const bool moves =
            m_toOther.tableIndex.contains(table.key) && !m_fromOther.tableIndex.contains(table.key);
        const QLatin1String here(m_set == Exercise ? "exercise" : "global");
        const QLatin1String there(m_set == Exercise ? "global" : "exercise");
        const bool allowed =
            moves ? allow(m_toOther.tables.at(m_toOther.tableIndex.value(table.key)).location,
                          QStringLiteral("table ") + table.name,
                          QStringLiteral("Table '%1' moves from the %2 schema to the %3 schema: "
                                         "the upgrade drops it and its rows in the %2 schema and "
                                         "creates it empty in the %3 schema")
                              .arg(table.name, here, there))
                  : allow(table.location, QStringLiteral("table ") + table.name,
                          QStringLiteral("Table '%1' is not in the new description: the upgrade "
                                         "drops it and its rows (a previousName on a table of the "
                                         "new description renames it instead)")
                              .arg(table.name));
        if (!allowed)
            continue;
        m_dropTables.append(QStringLiteral("DROP TABLE %1;").arg(qualified(table.name)));
        for (const UpgradeColumn &column : table.columns) {
            if (!column.sequence.isEmpty())
                m_dropSequences.append(
                    QStringLiteral("DROP SEQUENCE %1;").arg(qualified(column.sequence)));
        }
    }
    for (const UpgradeTable &table : m_to.tables) {
        // An empty old key means the table is new: its sequences are created, then the table, and
        // each comment it has is written.
        const QString oldKey = m_oldOf.value(table.key);
        if (oldKey.isEmpty()) {
            for (const UpgradeColumn &column : table.columns)
                planSequence(nullptr, column);
            m_createTables.append(table.create);
            planComments(nullptr, table);
            continue;
        }
        const UpgradeTable &from = m_from.tables.at(m_from.tableIndex.value(oldKey));
        // Must be appended before planColumns() adds the column renames, since those already
        // address the table by its new name.
        if (oldKey != table.key)
            m_renames.append(QStringLiteral("ALTER TABLE %1 RENAME TO %2;")
                                 .arg(qualified(from.name), table.name));
        planColumns(from, table);
        planComments(&from, table);
    }

    // Enumeration rows: a row the new description no longer writes goes, after the renames and
    // before a column it names is dropped.
    QSet<QString> oldRows;
    QStringList deletes;
    QHash<QString, const UpgradeEnumRow *> newRows;
    // Rows are compared as text: table, columns and written values. A row of status with the
    // columns id and name and the values 1, 'open' has the key status(id,name)=(1, 'open'). If the
    // text becomes 'opened' the keys differ, and the row is replaced by one DELETE and one INSERT.
    const auto rowKey = [](const QString &table, const QStringList &columns,
                           const QString &values) {
        return table + QLatin1Char('(') + columns.join(QLatin1Char(',')) + QStringLiteral(")=(") +
               values + QLatin1Char(')');
    };
    for (const UpgradeEnumRow &row : m_to.enumRows)
        newRows.insert(rowKey(row.table, row.columns, row.values), &row);
    for (const UpgradeEnumRow &row : m_from.enumRows) {
        const QString table = m_newOf.value(row.table);
        // A table that goes takes its rows along, so no DELETE is written for them.
        if (table.isEmpty())
            continue;
        QStringList columns;
        for (const QString &column : row.columns)
            columns.append(columnAfterRename(row.table, column));
        const QString key = rowKey(table, columns, row.values);
        // The key is built with the new table and column names, so a row in a renamed table or
        // column still equals its new version and is neither deleted nor inserted again.
        oldRows.insert(key);
        if (newRows.contains(key))
            continue;
        const UpgradeTable &to = m_to.tables.at(m_to.tableIndex.value(table));
        deletes.append(
            QStringLiteral("DELETE FROM %1 WHERE (%2) = (%3);")
                .arg(qualified(to.name), columns.join(QStringLiteral(", ")), row.values));
    }
    QStringList inserts;
    for (const UpgradeEnumRow &row : m_to.enumRows) {
        if (!oldRows.contains(rowKey(row.table, row.columns, row.values)))
            inserts.append(row.insert);
    }

    QStringList functions;
    for (const QString &function : m_to.functionNames) {
        const QString create = m_to.functions.value(function);
        // A function the old schema lacks yields an empty text here, differs from the new one and
        // is created.
        if (m_from.functions.value(function) != create)
            functions.append(create);
    }

    // Sequences come before the columns and tables whose defaults may call them, and are dropped
    // only after the columns and tables that used them are changed or gone. New tables follow the
    // column changes, and comments come last in this group, when each table and column they name
    // exists.
    script << drops << m_dropTables << m_renames << m_sequences << deletes << m_columns
           << m_createTables << m_dropSequences << m_comments;
    // All primary and unique keys are made before any foreign key, because PostgreSQL accepts a
    // foreign key only if the columns it points at already have such a key. Views follow once
    // tables and columns have their final shape.
    createAll(m_createKeys, &script);
    createAll(createForeignKeys, &script);
    createAll(createViews, &script);
    // Functions must exist before the triggers that call them. New or remade triggers are created
    // after the inserts, so they do not fire for these rows; triggers that were kept do.
    script << inserts << functions;
    createAll(createTriggers, &script);
    createAll(createIndexes, &script);
    return script;
}

} // namespace

SqlUpgrade::SqlUpgrade(const SqlGenerator &from, const SqlGenerator &to) : m_from(from), m_to(to)
{
}

SqlUpgrade::~SqlUpgrade() = default;

// Everything from an earlier run is cleared first, so after a refusal both scripts are empty and
// m_generated is false. The four descriptions and the set of functions are locals that outlive the
// two plans, which hold references to them.
bool SqlUpgrade::generate()
{
    m_diagnostics.clear();
    m_global.clear();
    m_exercise.clear();
    m_generated = false;
    const UpgradeSchema fromGlobal = upgradeSchema(m_from, Global);
    const UpgradeSchema fromExercise = upgradeSchema(m_from, Exercise);
    const UpgradeSchema toGlobal = upgradeSchema(m_to, Global);
    const UpgradeSchema toExercise = upgradeSchema(m_to, Exercise);
    QSet<QString> newFunctions;
    for (const QString &name : toGlobal.functionNames)
        newFunctions.insert(name);
    for (const QString &name : toExercise.functionNames)
        newFunctions.insert(name);

    SchemaPlan globalPlan(fromGlobal, toGlobal, fromExercise, toExercise, Global, m_allowDataLoss,
                          newFunctions, &m_diagnostics);
    SchemaPlan exercisePlan(fromExercise, toExercise, fromGlobal, toGlobal, Exercise,
                            m_allowDataLoss, newFunctions, &m_diagnostics);
    // The exercise plan is linked to the global one only after both are prepared and before it
    // plans. Both plans run to the end even if the first one refuses something, so the diagnostics
    // cover both schemas.
    globalPlan.prepare();
    exercisePlan.prepare();
    exercisePlan.followGlobal(globalPlan);
    QStringList global = globalPlan.plan();
    QStringList exercise = exercisePlan.plan();
    if (hasErrors(m_diagnostics))
        return false;
    // A plan is never empty, as it holds at least its guard. The script is therefore kept only if
    // the old or the new version generates something for that schema; otherwise it stays empty.
    if (fromGlobal.generatesAnything || toGlobal.generatesAnything)
        m_global = global;
    if (fromExercise.generatesAnything || toExercise.generatesAnything)
        m_exercise = exercise;
    m_generated = true;
    return true;
}

// Empty before generate(), after a refusal, and for a schema neither version generates anything
// for. Any value other than Exercise selects the global script.
QStringList SqlUpgrade::getStatements(ExerciseDependency ed) const
{
    return ed == Exercise ? m_exercise : m_global;
}

QStringList SqlUpgrade::getAllSqlStmts(ExerciseDependency ed) const
{
    const QStringList statements = getStatements(ed);
    if (statements.isEmpty())
        return statements;
    const QString schema =
        ed == Exercise ? getExerciseSchemaName(m_to.exerciseId()) : m_to.getServiceAbbr();
    // The dependency lines stay on top, where tools look for them; then the checks, before the
    // settings change anything.
    QStringList settings = m_to.getDbSettings(schema);
    QStringList script;
    // Takes only the unbroken run of dependency lines at the start; what follows the first other
    // line stays among the settings.
    while (!settings.isEmpty() && settings.first().startsWith(QLatin1String("-- DEPENDS: ")))
        script << settings.takeFirst();
    // Comes before the guard so that a missing schema is reported as such, and not as its first
    // table missing.
    script << doBlock(QStringLiteral("BEGIN IF to_regnamespace(%1) IS NULL THEN RAISE EXCEPTION "
                                     "'schema \"%\" does not exist', %1; END IF; END")
                          .arg(sqlLiteral(schema)));
    // The check above for an empty list makes first() valid. The result is in this order:
    // dependency lines, schema check, guard, settings, and then the statements that change
    // something.
    script << statements.first() << settings << statements.mid(1);
    return script;
}

QString SqlUpgrade::scriptFileName(ExerciseDependency ed) const
{
    const QString abbreviation = m_to.getServiceAbbr();
    if (ed == Exercise)
        return QStringLiteral("%1_%2_upgrade.sql")
            .arg(abbreviation, getExerciseSchemaName(m_to.exerciseId()));
    return abbreviation + QStringLiteral("_upgrade.sql");
}

// Needs a successful generate() beforehand. Errors are added to the same diagnostics and remain
// there until the next generate(); a failed write leaves the plan intact, so it can be tried
// again.
bool SqlUpgrade::writeSql(const QString &filePath, ExerciseDependency ed)
{
    const auto failure = [this](const QString &text) {
        Diagnostic diagnostic;
        diagnostic.level = Diagnostic::Error;
        diagnostic.text = text;
        m_diagnostics.append(diagnostic);
        return false;
    };
    const QString abbreviation = m_to.getServiceAbbr();
    // The abbreviation becomes part of the file name. An empty one would leave only a suffix, a
    // slash would point into another directory, and a NUL can not occur in a file name.
    if (abbreviation.isEmpty() || abbreviation.contains(QLatin1Char('/')) ||
        abbreviation.contains(QChar(0)))
        return failure(QStringLiteral("The service abbreviation '%1' can not name a script file")
                           .arg(abbreviation));
    // The path is put in front as it is, so a directory has to end with its separator.
    const QString fileName = filePath + scriptFileName(ed);
    if (!m_generated)
        return failure(QStringLiteral("Upgrade script '%1' is not written: the upgrade was refused "
                                      "(see the errors of planning it)")
                           .arg(fileName));
    const QStringList lines = getAllSqlStmts(ed);
    QByteArray content = lines.join(QLatin1Char('\n')).toUtf8();
    // An empty script still produces a file, of zero bytes; only one with content gets the final
    // line break.
    if (!content.isEmpty())
        content += '\n';
    // Written whole or not at all: a script cut short would change half a schema.
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file, and only commit() puts it in place. If opening or
    // writing fails, commit() is not reached and an existing script of that name keeps its
    // content.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return failure(
            QStringLiteral("Error writing file '%1': %2").arg(fileName, file.errorString()));
    return true;
}

} // namespace CodeGen
