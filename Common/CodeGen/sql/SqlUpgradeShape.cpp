// The upgrade's picture of one schema, taken from a generator after generateData: tables and
// columns from its model, everything else from its statements.
#include "sql/SqlGenerator_p.h"
#include "sql/SqlUpgrade_p.h"

#include <CodeGen/SqlGenerator.h>
#include <CodeGen/StructBuilder.h>

#include <QRegularExpression>
#include <QSet>

namespace CodeGen {
namespace SqlGen {

namespace {

// A name as the statement gives it, without the schema in front.
QString bareKey(const QString &name)
{
    // Cuts at the last dot, so "svc.Orders" leaves "Orders" to be folded; a name without a dot is
    // folded whole. Tables from the model and names parsed from statements meet under this key.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return foldedName(dot < 0 ? name : name.mid(dot + 1));
}

// Splits at whatever is not a letter, digit, _ or $, so a dotted "svc.orders" gives the two words
// "svc" and "orders". Keywords stay in the list: a reader of it must expect words that name no
// object.
QStringList wordsOf(const QString &statement)
{
    static const QRegularExpression separators(QStringLiteral("[^A-Za-z0-9_$]+"));
    QStringList words = statement.split(separators, Qt::SkipEmptyParts);
    for (QString &word : words)
        word = foldedName(word);
    return words;
}

// The comment text as the generator writes it into a literal.
QString commentText(const QString &comment)
{
    // An apostrophe is dropped and a semicolon becomes a comma: "it's old; unused" gives "its old,
    // unused".
    QString fixed = comment;
    fixed.remove(QLatin1Char('\''));
    fixed.replace(QLatin1Char(';'), QLatin1Char(','));
    return fixed;
}

// "ALTER TABLE [IF EXISTS] s.t ADD CONSTRAINT name ..." and "CREATE INDEX name ON t (...)".
bool parseTableObject(const QString &statement, UpgradeObject *object)
{
    // The constraint form is tried first, the index form second; false means neither matched and
    // the object is left as it was. The dot has to match line breaks too, because the definition
    // after the name may run over several lines.
    static const QRegularExpression constraint(
        QStringLiteral("^ALTER TABLE (?:IF EXISTS )?(\\S+) ADD CONSTRAINT (\\S+) (.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression index(
        QStringLiteral("^CREATE (?:UNIQUE )?INDEX (?:IF NOT EXISTS )?(\\S+) ON (?:ONLY )?(\\S+) "));
    static const QRegularExpression references(QStringLiteral(" REFERENCES (\\S+) \\("));
    QRegularExpressionMatch match = constraint.match(statement);
    if (match.hasMatch()) {
        object->kind = UpgradeObject::Constraint;
        object->table = bareKey(match.captured(1));
        object->name = match.captured(2);
        const QRegularExpressionMatch target = references.match(match.captured(3));
        if (target.hasMatch())
            object->references = target.captured(1);
    } else {
        match = index.match(statement);
        if (!match.hasMatch())
            return false;
        object->kind = UpgradeObject::Index;
        object->name = match.captured(1);
        object->table = bareKey(match.captured(2));
    }
    object->create = statement;
    return true;
}

// Keeps the order of the statements. One that fits neither form is passed over without a trace in
// the result.
void addTableObjects(const QStringList &statements, QList<UpgradeObject> *objects)
{
    for (const QString &statement : statements) {
        UpgradeObject object;
        if (parseTableObject(statement, &object))
            objects->append(object);
    }
}

QString schemaName(const SqlGenerator &generator, ExerciseDependency set)
{
    return set == Exercise ? getExerciseSchemaName(generator.exerciseId())
                           : generator.getServiceAbbr();
}

} // namespace

// Works in two halves: tables and columns come from the model and are joined to their CREATE TABLE
// text by folded name, then the remaining objects are read out of the statements with one pattern
// per kind. Statements that fit no pattern are skipped.
UpgradeSchema upgradeSchema(const SqlGenerator &generator, ExerciseDependency set)
{
    UpgradeSchema shape;
    shape.schema = schemaName(generator, set);
    const SqlGenerator::SqlStatements statements = generator.getStatements(set);
    shape.generatesAnything = !statements.isEmpty();

    static const QRegularExpression createTable(
        QStringLiteral("^CREATE TABLE (?:IF NOT EXISTS )?(\\S+) \\("));
    QHash<QString, QString> creates;
    for (const QString &statement : statements.createTables) {
        const QRegularExpressionMatch match = createTable.match(statement);
        if (match.hasMatch())
            creates.insert(bareKey(match.captured(1)), statement);
    }

    // One table's columns at a time.
    for (qsizetype i = 0; i < generator.generatedTableCount(); ++i) {
        const CompleteTableInformation cti = generator.generatedTableAt(i);
        // The dependency is a bit mask: a table that belongs to both schemas passes for either
        // set.
        if (!(cti.exerciseDependency & set))
            continue;
        UpgradeTable table;
        table.name = cti.name;
        table.key = foldedName(cti.name);
        // Two tables whose names fold alike share one key; the first is kept and later ones are
        // left out, so tableIndex and tables stay in step.
        if (shape.tableIndex.contains(table.key))
            continue;
        table.previousKey = foldedName(cti.previousName);
        table.comment = commentText(cti.comment);
        table.create = creates.value(table.key);
        table.location = cti.location;
        for (const MemberInformation &mi : cti.columns) {
            const FullQualifiedColumnInformation &ci = mi.db;
            UpgradeColumn column;
            column.name = ci.columnName;
            column.key = foldedName(ci.columnName);
            column.previousKey = foldedName(ci.previousName);
            column.type = ci.datatype;
            column.canonicalType = canonicalType(ci.datatype);
            column.notNull = !ci.canBeNull;
            column.comment = commentText(ci.comment);
            column.location = ci.location.isValid() ? ci.location : cti.location;
            if (ci.hasSequence) {
                // Table "orders" and column "id" in schema "svc" give the sequence "orders_id_seq"
                // and the default nextval(( 'svc.orders_id_seq'::text)::regclass). The qualified
                // name goes through commentText, so no apostrophe can end the literal early.
                column.sequence =
                    cti.name + QLatin1Char('_') + ci.columnName + QStringLiteral("_seq");
                column.sequenceStart = ci.sequenceStart;
                column.sequenceIncrement = ci.sequenceIncrement;
                column.defaultText =
                    QStringLiteral("nextval(( '%1'::text)::regclass)")
                        .arg(commentText(shape.schema + QLatin1Char('.') + column.sequence));
            } else {
                column.defaultText = ci.defaultValue;
            }
            // The size before the append is the position the column is about to take; with the two
            // lines swapped the index would be one too high.
            table.columnIndex.insert(column.key, int(table.columns.size()));
            table.columns.append(column);
        }
        shape.tableIndex.insert(table.key, int(shape.tables.size()));
        shape.tables.append(table);
    }

    addTableObjects(statements.createPrimaryKeys, &shape.keys);
    addTableObjects(statements.createForeignKeys, &shape.foreignKeys);
    addTableObjects(statements.createConstraints, &shape.indexes);

    static const QRegularExpression view(QStringLiteral("VIEW (\\S+) AS "));
    for (const QString &statement : statements.createViews) {
        const QRegularExpressionMatch match = view.match(statement);
        if (!match.hasMatch())
            continue;
        UpgradeObject object;
        object.kind = UpgradeObject::View;
        object.name = bareKey(match.captured(1));
        object.create = statement;
        // The whole statement goes in, so the list holds the view's own name as well as the tables
        // and views it reads from.
        object.words = wordsOf(statement);
        shape.views.append(object);
    }

    // The lazy match stops at the first parenthesis: "CREATE OR REPLACE FUNCTION svc.touch(" gives
    // "svc.touch". Unlike the table keys, this name keeps its schema and its case.
    static const QRegularExpression function(
        QStringLiteral("^CREATE (?:OR REPLACE )?FUNCTION (\\S+?)\\("));
    for (const QString &statement : statements.dbFunctions) {
        const QRegularExpressionMatch match = function.match(statement);
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(1);
        // A name defined twice keeps its first place in functionNames, while the insert below
        // replaces the text, just as the later statement would replace the function in the
        // database.
        if (!shape.functions.contains(name))
            shape.functionNames.append(name);
        shape.functions.insert(name, statement);
    }

    static const QRegularExpression trigger(
        QStringLiteral("^CREATE TRIGGER (\\S+)\\s+(?:BEFORE|AFTER|INSTEAD OF) \\w+ ON (\\S+) "));
    QHash<QString, int> triggerIndex;
    for (const QString &statement : statements.dbFunctionTrigger) {
        const QRegularExpressionMatch match = trigger.match(statement);
        if (!match.hasMatch())
            continue;
        UpgradeObject object;
        object.kind = UpgradeObject::Trigger;
        object.name = match.captured(1);
        object.table = bareKey(match.captured(2));
        object.create = statement;
        // The generator drops a trigger before it creates it: the last one of a name stays.
        const QString key = object.table + QLatin1Char(' ') + foldedName(object.name);
        // The replacement takes the slot of the earlier trigger, so the positions stored for the
        // others remain right. The blank in the key separates two parts that were both captured as
        // runs without white space.
        if (triggerIndex.contains(key)) {
            shape.triggers[triggerIndex.value(key)] = object;
        } else {
            triggerIndex.insert(key, int(shape.triggers.size()));
            shape.triggers.append(object);
        }
    }

    // The values are taken greedily up to the closing ");" and kept as one text, because a quoted
    // value may itself hold commas or parentheses. INSERT INTO svc.color (id, name) VALUES (1,
    // 'red'); gives table "color", columns "id" and "name", values "1, 'red'".
    static const QRegularExpression insert(
        QStringLiteral("^INSERT INTO (\\S+) \\(([^)]*)\\) VALUES \\((.*)\\);$"),
        QRegularExpression::DotMatchesEverythingOption);
    QSet<QString> seenRows;
    for (const QString &statement : statements.enumerationValues) {
        const QRegularExpressionMatch match = insert.match(statement);
        if (!match.hasMatch() || seenRows.contains(statement))
            continue;
        seenRows.insert(statement);
        UpgradeEnumRow row;
        row.table = bareKey(match.captured(1));
        for (const QString &column : match.captured(2).split(QLatin1Char(',')))
            row.columns.append(foldedName(column.trimmed()));
        row.values = match.captured(3);
        row.insert = statement;
        shape.enumRows.append(row);
    }
    return shape;
}

// Peels the type from the right: array brackets first, then a modifier list at the end; the base
// name then goes through the aliases and the parts are joined again. "VARCHAR ( 20 )[]" becomes
// "character varying(20)[]". A name without an alias is passed on in lower case, known or not.
QString canonicalType(const QString &type)
{
    QString text = type.simplified().toLower();
    QString arraySuffix;
    static const QRegularExpression array(QStringLiteral("\\s*(\\[\\s*\\d*\\s*\\])+$"));
    const QRegularExpressionMatch arrayMatch = array.match(text);
    if (arrayMatch.hasMatch()) {
        // PostgreSQL keeps neither the size nor the number of dimensions in the type, so
        // "int4[3][]" ends as "integer[]".
        text.chop(arrayMatch.capturedLength());
        arraySuffix = QStringLiteral("[]");
    }
    // Only a modifier at the very end is split off; in "timestamp(3) with time zone" it sits in
    // the middle, so that text stays whole.
    static const QRegularExpression modifier(QStringLiteral("^([a-z0-9_ ]+?)\\s*\\(([^)]*)\\)$"));
    QString base = text;
    QStringList arguments;
    const QRegularExpressionMatch modifierMatch = modifier.match(text);
    if (modifierMatch.hasMatch()) {
        base = modifierMatch.captured(1);
        for (const QString &argument : modifierMatch.captured(2).split(QLatin1Char(',')))
            arguments.append(argument.trimmed());
    }
    // clang-format off
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("int"),       QStringLiteral("integer")},
        {QStringLiteral("int4"),      QStringLiteral("integer")},
        {QStringLiteral("int8"),      QStringLiteral("bigint")},
        {QStringLiteral("int2"),      QStringLiteral("smallint")},
        {QStringLiteral("bool"),      QStringLiteral("boolean")},
        {QStringLiteral("float"),     QStringLiteral("double precision")},
        {QStringLiteral("float8"),    QStringLiteral("double precision")},
        {QStringLiteral("float4"),    QStringLiteral("real")},
        {QStringLiteral("decimal"),   QStringLiteral("numeric")},
        {QStringLiteral("char"),      QStringLiteral("character")},
        {QStringLiteral("varchar"),   QStringLiteral("character varying")},
        {QStringLiteral("timestamp"), QStringLiteral("timestamp without time zone")},
        {QStringLiteral("timestamptz"), QStringLiteral("timestamp with time zone")},
    };
    // clang-format on
    base = aliases.value(base, base);
    // Has to run after the aliases, so that "char" is already "character" here; a length left out
    // means 1.
    if (base == QLatin1String("character") && arguments.isEmpty())
        arguments.append(QStringLiteral("1"));
    // "decimal(20)" arrives as numeric with one argument and gets the scale 0. A numeric without
    // arguments is left alone, because it is unbounded.
    if (base == QLatin1String("numeric") && arguments.size() == 1)
        arguments.append(QStringLiteral("0"));
    const QString modifiers =
        arguments.isEmpty()
            ? QString()
            : QLatin1Char('(') + arguments.join(QLatin1Char(',')) + QLatin1Char(')');
    return base + modifiers + arraySuffix;
}

// Both types have to be canonical, since they are compared as text. The table lists integer to
// double precision but not bigint to double precision: a double holds whole numbers without gaps
// only up to 2^53. What is neither listed nor covered by the bounds below gives false.
bool typeWidens(const QString &from, const QString &to)
{
    if (from == to)
        return true;
    const bool fromArray = from.endsWith(QLatin1String("[]"));
    if (fromArray != to.endsWith(QLatin1String("[]")))
        return false;
    // Canonical arrays have one pair of brackets, so this goes one level deep and compares the
    // element types.
    if (fromArray)
        return typeWidens(from.chopped(2), to.chopped(2));
    // clang-format off
    static const QHash<QString, QStringList> wider = {
        {QStringLiteral("smallint"), {QStringLiteral("integer"), QStringLiteral("bigint"),
                                      QStringLiteral("numeric"), QStringLiteral("real"),
                                      QStringLiteral("double precision"), QStringLiteral("text")}},
        {QStringLiteral("integer"),  {QStringLiteral("bigint"), QStringLiteral("numeric"),
                                      QStringLiteral("double precision"), QStringLiteral("text")}},
        {QStringLiteral("bigint"),   {QStringLiteral("numeric"), QStringLiteral("text")}},
        {QStringLiteral("real"),     {QStringLiteral("double precision"), QStringLiteral("text")}},
        {QStringLiteral("double precision"), {QStringLiteral("text")}},
        {QStringLiteral("numeric"),  {QStringLiteral("text")}},
        {QStringLiteral("boolean"),  {QStringLiteral("text")}},
        {QStringLiteral("json"),     {QStringLiteral("text")}},
        {QStringLiteral("jsonb"),    {QStringLiteral("text")}},
        {QStringLiteral("character varying"), {QStringLiteral("text")}},
    };
    // clang-format on
    if (wider.value(from).contains(to))
        return true;
    // A bounded numeric or character varying fits the unbounded one, and text.
    static const QRegularExpression bounded(
        QStringLiteral("^(numeric|character varying)\\((\\d+)(?:,(\\d+))?\\)$"));
    const QRegularExpressionMatch match = bounded.match(from);
    if (!match.hasMatch())
        return false;
    if (to == match.captured(1) || to == QLatin1String("text"))
        return true;
    const QRegularExpressionMatch target = bounded.match(to);
    if (!target.hasMatch() || target.captured(1) != match.captured(1))
        return false;
    // Room for as many digits before and after the point, or as many characters.
    const int fromScale = match.captured(3).toInt();
    // A missing scale reads as 0, so character varying(20) to character varying(50) comes down to
    // 50 >= 20. numeric(10,2) to numeric(12,4) passes with 8 digits before the point on both
    // sides; numeric(10,2) to numeric(10,4) fails with 6 against 8.
    const int toScale = target.captured(3).toInt();
    return toScale >= fromScale &&
           target.captured(2).toInt() - toScale >= match.captured(2).toInt() - fromScale;
}

// Doubles the apostrophe, so O'Brien becomes 'O''Brien', where commentText would lose it. The
// result includes the outer quotes: the caller adds none.
QString sqlLiteral(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace SqlGen
} // namespace CodeGen
