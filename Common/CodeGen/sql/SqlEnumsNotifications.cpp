// Enumeration table content, and the notification functions and triggers of service structs.
#include "sql/ScriptSections_p.h"
#include "sql/SqlGenerator_p.h"
#include "sql/SqlParser_p.h"
#include "sql/SqlValidation_p.h"
#include "sql/TableOutcome_p.h"

#include <CodeGen/SqlGenerator.h>
#include <CodeGen/StructBuilder.h>

#include "diagnostics/Report_p.h"

#include <WexLogger/IWexLogger.h>

#include <QSet>

namespace CodeGen {

namespace {

// The payload is taken from the new row on insert, from the old row on update and delete.
const char notifyFunctionTemplate[] = "CREATE OR REPLACE FUNCTION public.%1()\n"
                                      "RETURNS TRIGGER AS $$\n"
                                      "DECLARE\n"
                                      "  toNotify RECORD;\n"
                                      "  toReturn RECORD;\n"
                                      "BEGIN\n"
                                      "  IF (TG_OP = 'INSERT') THEN\n"
                                      "    toNotify = NEW;\n"
                                      "    toReturn = NEW;\n"
                                      "  ELSIF (TG_OP = 'UPDATE') THEN\n"
                                      "    toNotify = OLD;\n"
                                      "    toReturn = NEW;\n"
                                      "  ELSIF (TG_OP = 'DELETE') THEN\n"
                                      "    toNotify = OLD;\n"
                                      "    toReturn = OLD;\n"
                                      "  END IF;\n"
                                      "  \n"
                                      "  PERFORM pg_notify(%2, CAST(toNotify.%3 AS text));\n"
                                      "  RETURN toReturn;\n"
                                      "END;\n"
                                      "$$ LANGUAGE plpgsql;";

// Produces the rows of enumeration tables as INSERT statements, and the functions and triggers
// that send a notification when a row changes. Enumerations are matched against the tables already
// generated and written straight into the sections of the global or the exercise script.
// Notifications are checked first, since their names are pasted into a PL/pgSQL body; each one
// that passes gives one function and a trigger per event, handed to the TableOutcome. Function and
// trigger build the function's name through the same helpers, which is what ties them together.
struct TriggerEvent
{
    DbNotifcationInformation::NotificationType type;
    const char *timing;
    // Part of the trigger's name: a method unit_moved gives trg_bi_unit_moved before and
    // trg_ai_unit_moved after an insert. The short forms have to stay distinct, or two events of
    // one notification would give the same trigger name on a table.
    const char *shortForm;
};

// clang-format off
constexpr TriggerEvent triggerEvents[] = {
    {DbNotifcationInformation::BeforeInsert, "BEFORE INSERT", "bi"},
    {DbNotifcationInformation::AfterInsert,  "AFTER INSERT",  "ai"},
    {DbNotifcationInformation::BeforeUpdate, "BEFORE UPDATE", "bu"},
    {DbNotifcationInformation::AfterUpdate,  "AFTER UPDATE",  "au"},
    {DbNotifcationInformation::BeforeDelete, "BEFORE DELETE", "bd"},
    {DbNotifcationInformation::AfterDelete,  "AFTER DELETE",  "ad"},
};
// clang-format on

// The reserved words of PL/pgSQL 15 (pl_reserved_kwlist.h): the trigger function's body names
// the payload column as toNotify.<column>, which none of them may stand in. Those that are
// reserved in SQL as well are refused as column names already.
bool isPlpgsqlReservedWord(const QString &name)
{
    // Built once, on the first call, and only read after that.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char *word :
             {"all",  "begin",   "by",     "case", "declare", "else",  "end",  "execute",
              "for",  "foreach", "from",   "if",   "in",      "into",  "loop", "not",
              "null", "or",      "strict", "then", "to",      "using", "when", "while"})
            set.insert(QLatin1String(word));
        return set;
    }();
    // Seven is the length of the longest words in the set (declare, execute, foreach), so longer
    // names skip the folding and the lookup. A longer word added to the set needs this limit
    // raised, or it would not be found. The name is folded because the keywords ignore letter
    // case.
    return name.size() <= 7 && words.contains(SqlGen::foldedName(name));
}

const TriggerEvent *triggerEvent(DbNotifcationInformation::NotificationType type)
{
    // The result points into the constant table, so it stays valid and is not to be freed. A type
    // without a row gives nullptr, which the caller has to test.
    for (const TriggerEvent &row : triggerEvents) {
        if (row.type == type)
            return &row;
    }
    return nullptr;
}

} // namespace

QStringList SqlGenerator::getEnumerationInsertValues(const QString &table,
                                                     const QString &dbSchema) const
{
    const QList<EnumInformation> enumerations = m_xmlReader->getEnumerations();
    for (const EnumInformation &ei : enumerations) {
        // The first enumeration with this table name wins, and the comparison respects letter
        // case. Unlike handleEnumerations, this does not ask whether the table was generated in
        // this run.
        if (ei.tableName == table)
            return handleEnumeration(ei, dbSchema);
    }
    return QStringList();
}

bool SqlGenerator::handleEnumerations()
{
    // Both sets are rebuilt from the table lists on each call, so the tables have to be listed
    // before this runs: one added later would get no rows.
    m_tableNamesGlobal =
        QSet<QString>(m_sqlItemsGlobal.tables.cbegin(), m_sqlItemsGlobal.tables.cend());
    m_tableNamesExercise =
        QSet<QString>(m_sqlItemsExercise.tables.cbegin(), m_sqlItemsExercise.tables.cend());
    const QList<EnumInformation> enumerations = m_xmlReader->getEnumerations();
    for (const EnumInformation &ei : enumerations) {
        // An enumeration without a table counts as handled, so it does not end the loop.
        if (!handleEnumeration(ei))
            return false;
    }
    return true;
}

bool SqlGenerator::handleEnumeration(const EnumInformation &ei)
{
    WEX_LOG(m_logger, Debug) << "Handle enumeration " << ei.enumName;
    // Such an enumeration exists only in the code; this is logged and reported as success.
    if (ei.tableName.isEmpty()) {
        WEX_LOG(m_logger, Info) << "No table for enumeration " << ei.enumName
                                << " - not creating inserts for this enum";
        return true;
    }
    // Inserts follow the table: only a table generated in this run receives them, named with
    // the schema of its script.
    if (m_tableNamesGlobal.contains(ei.tableName) || m_tableNamesExercise.contains(ei.tableName))
        m_checks->checkEnumeration(ei);
    // A table may be in both sets and then gets its rows in both scripts, each time under that
    // script's schema. A table in neither set passes through the loop without a statement.
    const std::pair<const QSet<QString> *, ExerciseDependency> sets[] = {
        {&m_tableNamesGlobal, Global}, {&m_tableNamesExercise, Exercise}};
    for (const auto &[names, set] : sets) {
        if (!names->contains(ei.tableName))
            continue;
        SqlGen::ScriptSections &sections = set == Exercise ? *m_sqlExercise : *m_sqlGlobal;
        // Calls the overload that takes a schema: it only builds the statements, and the target
        // sections are chosen here.
        const QStringList inserts = handleEnumeration(ei, scriptSchema(set));
        for (const QString &insert : inserts)
            sections.append(SqlGen::ScriptSections::EnumerationValues, insert);
    }
    return true;
}

QStringList SqlGenerator::handleEnumeration(const EnumInformation &ei,
                                            const QString &dbSchema) const
{
    // Reached with an empty name through getEnumerationInsertValues, when an empty table name
    // matches an enumeration without a table.
    if (ei.tableName.isEmpty())
        return QStringList();
    // Without a schema the name stands alone; a leading dot would be a syntax error.
    const QString table =
        dbSchema.isEmpty() ? ei.tableName : dbSchema + QLatin1Char('.') + ei.tableName;
    const QString insertTemplate = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);");
    QStringList statements;
    statements.reserve(ei.values.size());
    for (const EnumKeyValuePair &pair : ei.values) {
        const QString values = QString::number(pair.value) + QStringLiteral(", ") +
                               SqlGen::stringLiteral(fixupComment(pair.key));
        // All three values go into one arg() call, which replaces the markers in a single pass: a
        // key containing %1 is not expanded again. A pair idle = 3 in the table fleet.unit_kind
        // gives INSERT INTO fleet.unit_kind (id, name) VALUES (3, 'idle');
        statements.append(insertTemplate.arg(table, QStringLiteral("id, name"), values));
    }
    return statements;
}

bool SqlGenerator::generateDbNotifications(const QString &tableName,
                                           const QVector<DbNotifcationInformation> &notifications,
                                           const QSet<QString> &columns, ExerciseDependency ed,
                                           SqlGen::TableOutcome &out) const
{
    // A notification that fails a check is reported and skipped, and the loop goes on, so one run
    // reports the faults of all of them. Only a failing trigger step ends it early.
    for (const DbNotifcationInformation &notification : notifications) {
        // The payload is one column: the single parameter names it.
        if (notification.paramNames.size() != 1) {
            CODEGEN_REPORT(out.logger, Error).at(notification.location)
                << "Can not handle more than one parameter";
            continue;
        }
        // The parameter is pasted into the trigger function's body as a field of the row: only
        // a column's name may stand there.
        const QString &parameter = notification.paramNames.constFirst();
        // The set is searched with the folded name, so it has to hold folded names itself. This
        // check also comes before the parameter is used anywhere in SQL.
        if (!columns.contains(SqlGen::foldedName(parameter))) {
            const QString folded = SqlGen::foldedName(parameter);
            // Only improves the message: for a parameter position with columns position_x and
            // position_y the report explains how a point is stored. The notification is refused
            // either way.
            const bool point = columns.contains(folded + QLatin1String("_x")) &&
                               columns.contains(folded + QLatin1String("_y"));
            refuse(notification.location,
                   QStringLiteral("notification %1 of table %2")
                       .arg(notification.methodName, tableName),
                   QStringLiteral("Parameter '%1' of notification '%2' of table '%3' is not a "
                                  "column of the table%4")
                       .arg(parameter, notification.methodName, tableName,
                            point ? QStringLiteral(": a point is stored as its coordinate "
                                                   "columns %1_x, %1_y ..., and a notification "
                                                   "sends one value; name one of them")
                                        .arg(parameter)
                                  : QString()),
                   out);
            continue;
        }
        // Both stand inside the function's $$-quoted body, which the first $$ would end.
        const QLatin1String dollars("$$");
        // The template opens its body with a bare $$, so only two dollars in a row matter; a
        // single one in a name is allowed.
        if (notification.methodName.contains(dollars) || parameter.contains(dollars)) {
            refuse(notification.location,
                   QStringLiteral("notification %1 of table %2")
                       .arg(notification.methodName, tableName),
                   QStringLiteral("Notification '%1' of table '%2' with parameter '%3': '$$' in "
                                  "either would end the body of its trigger function")
                       .arg(notification.methodName, tableName, parameter),
                   out);
            continue;
        }
        if (isPlpgsqlReservedWord(parameter)) {
            refuse(notification.location,
                   QStringLiteral("notification %1 of table %2")
                       .arg(notification.methodName, tableName),
                   QStringLiteral("Parameter '%1' of notification '%2' of table '%3' is a "
                                  "reserved word of PL/pgSQL, which the trigger function can not "
                                  "name as a field of the row: every insert would fail; expected "
                                  "a column of another name")
                       .arg(parameter, notification.methodName, tableName),
                   out);
            continue;
        }
        // The channel is an identifier to the server: pg_notify refuses 64 bytes and more.
        const qsizetype channelBytes = SqlGen::utf8Length(fixupComment(notification.methodName));
        if (channelBytes > SqlGen::maxIdentifierBytes) {
            refuse(notification.location,
                   QStringLiteral("notification %1 of table %2")
                       .arg(notification.methodName, tableName),
                   QStringLiteral("Notification '%1' of table '%2' names a channel of %3 bytes; "
                                  "PostgreSQL takes at most 63, and every insert would fail")
                       .arg(notification.methodName, tableName, QString::number(channelBytes)),
                   out);
            continue;
        }
        // Past all the checks: the parameter is now a column's name that can stand unquoted after
        // "toNotify.". The trigger calls the function recorded here.
        generateDbNotification(tableName, notification, ed, out);
        if (!generateDbNotificationTrigger(tableName, notification, ed, out))
            return false;
    }
    return true;
}

void SqlGenerator::generateDbNotification(const QString &tableName,
                                          const DbNotifcationInformation &notification,
                                          ExerciseDependency ed, SqlGen::TableOutcome &out) const
{
    // The unquoted name serves to recognize functions that meet under one name; the SQL text takes
    // the quoted form.
    const QString functionName = getNotificationFunctionName(notification, out.abbreviation());
    // The channel stands inside a quoted literal.
    const QString function = QLatin1String(notifyFunctionTemplate)
                                 .arg(quotedFunctionName(notification, out.abbreviation()),
                                      SqlGen::stringLiteral(fixupComment(notification.methodName)),
                                      notification.paramNames.constFirst());
    // Functions live in the public schema, shared by every script: two notifications that give
    // one function must give the same one.
    out.function(
        ed, functionName,
        SqlGen::Owner("notification '%1' of table '%2'", notification.methodName, tableName),
        function, notification.location);
    // Appended once for the whole set, with no loop over the schemas as for triggers: the
    // function's text names public and no script's schema.
    out.append(ed, SqlGen::ScriptSections::DbFunctions, function);
}

bool SqlGenerator::generateDbNotificationTrigger(const QString &tableName,
                                                 const DbNotifcationInformation &notification,
                                                 ExerciseDependency ed,
                                                 SqlGen::TableOutcome &out) const
{
    const QString functionName = quotedFunctionName(notification, out.abbreviation());
    // Each event gets a trigger of its own, and all of them execute the same function.
    for (const DbNotifcationInformation::NotificationType type : notification.notificationType) {
        const TriggerEvent *event = triggerEvent(type);
        // A type missing from triggerEvents is passed over without a report.
        if (!event)
            continue;
        // Neither table nor schema is part of the name, because PostgreSQL keeps trigger names per
        // table.
        const QString triggerName =
            QStringLiteral("trg_%1_%2")
                .arg(QLatin1String(event->shortForm), notification.methodName);
        // Filled twice: with the bare table name for the comparison in out.trigger, and with the
        // schema in front for the statement that is written.
        const QString createTemplate = QStringLiteral(
            "CREATE TRIGGER %1\n%2 ON %3 FOR EACH ROW EXECUTE PROCEDURE public.%4();");
        const QString timing = QLatin1String(event->timing);
        // Triggers of one name are one trigger when they are alike but for the schema.
        out.trigger(ed, tableName, triggerName,
                    SqlGen::Owner("notification '%1'", notification.methodName),
                    createTemplate.arg(triggerName, timing, tableName, functionName),
                    notification.location);
        // Both name the script's schema, so that neither ever reaches a table of PUBLIC.
        for (const ExerciseDependency set : SqlGen::schemaSets(ed)) {
            // For the schema fleet and the table unit this is fleet.unit, used by both statements
            // below.
            const QString table = out.schema(set) + QLatin1Char('.') + tableName;
            // Must come before the CREATE in the same section: CREATE TRIGGER fails if the table
            // already has a trigger of that name, so a second run of the script would stop there.
            out.append(set, SqlGen::ScriptSections::DbFunctionTrigger,
                       QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2;").arg(triggerName, table));
            // The function has to exist by the time this statement runs; its section, DbFunctions,
            // stands before DbFunctionTrigger in the section order.
            out.append(set, SqlGen::ScriptSections::DbFunctionTrigger,
                       createTemplate.arg(triggerName, timing, table, functionName));
        }
    }
    return true;
}

QString
SqlGenerator::getNotificationFunctionName(const DbNotifcationInformation &notification) const
{
    // Takes the abbreviation from the reader, whereas the generating methods pass the one of their
    // TableOutcome. Both have to agree for the names to match.
    return getNotificationFunctionName(notification, m_xmlReader->getServiceAbbr());
}

QString SqlGenerator::getNotificationFunctionName(const DbNotifcationInformation &notification,
                                                  const QString &abbreviation)
{
    // The abbreviation is a plain identifier and holds no '.': no two services, nor two
    // notifications of one, give the same name ("fleet"."unit_moved" and "fleet_unit"."moved"
    // would meet as fleet_unit_moved). Folded as PostgreSQL folds the unquoted words, so that
    // names differing only in letter case stay one function.
    return SqlGen::foldedName(abbreviation + QLatin1Char('.') + notification.methodName);
}

QString SqlGenerator::quotedFunctionName(const DbNotifcationInformation &notification) const
{
    // The same shortcut for the quoted form, again with the reader's abbreviation.
    return quotedFunctionName(notification, m_xmlReader->getServiceAbbr());
}

QString SqlGenerator::quotedFunctionName(const DbNotifcationInformation &notification,
                                         const QString &abbreviation)
{
    // The name is already folded here, which matters because PostgreSQL does not fold a quoted
    // identifier.
    QString name = getNotificationFunctionName(notification, abbreviation);
    // A quote inside a quoted identifier is written twice: a"b becomes "a""b".
    name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    // The quotes are required by the dot in the name. For the abbreviation fleet and the method
    // Unit_Moved the result is "fleet.unit_moved"; without quotes, the part before the dot would
    // be read as a qualifier.
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace CodeGen
