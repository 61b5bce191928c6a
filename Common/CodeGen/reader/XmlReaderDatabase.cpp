#include <CodeGen/XmlReader.h>

#include "diagnostics/Report_p.h"
#include "reader/XmlReader_p.h"

#include <WexLogger/IWexLogger.h>

#include <algorithm>

namespace CodeGen {

namespace {

struct DeleteActionWord
{
    const char *word;
    ForeignKeyInformation::OnDeleteAction action;
};

// Compared exactly; anything else keeps the record's default, Cascade.
// clang-format off
const DeleteActionWord deleteActionWords[] = {
    {"DeleteNoAction",   ForeignKeyInformation::NoAction},
    {"DeleteCascade",    ForeignKeyInformation::Cascade},
    {"DeleteRestrict",   ForeignKeyInformation::Restrict},
    {"DeleteSetNull",    ForeignKeyInformation::SetNull},
    {"DeleteSetDefault", ForeignKeyInformation::SetDefault},
};
// clang-format on

struct ConstraintTypeWord
{
    const char *word; // lower case
    ConstraintInformation::Type type;
};

// clang-format off
const ConstraintTypeWord constraintTypeWords[] = {
    {"unique", ConstraintInformation::unique},
    {"index",  ConstraintInformation::index},
};
// clang-format on

} // namespace

void XmlReader::parseDBSserviceStructs(const QDomElement &rootElement)
{
    if (rootElement.isNull())
        return;

    forEachChildElement(rootElement, QStringLiteral("serviceStruct"), [this](const QDomElement &e) {
        ServiceStructInformation ssi;
        ssi.location = locationOf(e);
        ssi.name = getAttribute(e, QStringLiteral("name"), false);
        ssi.primaryTable = getAttribute(e, QStringLiteral("table"), false);
        ssi.hasStaticContent = getAttributeBool(e, QStringLiteral("static"), true, false);
        forEachChildElement(e, QStringLiteral("function"), [this](const QDomElement &f) {
            m_customFunctions.append(parseCustomFunction(f, CustomServiceFunctionInformation::Db));
        });
        forEachChildElement(e, QStringLiteral("notification"), [this, &ssi](const QDomElement &n) {
            ssi.dbNotifications.append(parseDbNotification(n));
        });
        m_structsToGenerate.append(ssi);
    });
    std::stable_sort(m_structsToGenerate.begin(), m_structsToGenerate.end());

    forEachChildElement(rootElement, QStringLiteral("table"), [this](const QDomElement &e) {
        const QString name = getAttribute(e, QStringLiteral("name"), false);
        m_struct2BaseClass.insert(name, getAttribute(e, QStringLiteral("base"), true));
    });

    WEX_LOG(m_logger, Info) << "Read " << m_structsToGenerate.size()
                            << " database service struct(s)";
}

void XmlReader::parseDBTables(const QDomElement &rootElement)
{
    if (rootElement.isNull())
        return;

    forEachChildElement(rootElement, QStringLiteral("table"), [this](const QDomElement &e) {
        auto table = QSharedPointer<TableInformation>::create();
        table->location = locationOf(e);
        table->name = getAttribute(e, QStringLiteral("name"), false);
        table->structName = QStringLiteral("t_") + table->name;
        table->comment = getAttribute(e, QStringLiteral("comment"), true);
        table->previousName = getAttribute(e, QStringLiteral("previousName"), true);
        table->exerciseDependency = readExerciseDependency(e);
        forEachChildElement(e, QStringLiteral("column"), [this, &table](const QDomElement &c) {
            table->plainColumns.append(parseTableColumn(c, table->name));
        });
        forEachChildElement(e, QStringLiteral("foreignKey"), [this, &table](const QDomElement &f) {
            table->foreignKeys.append(parseForeignKey(f));
        });
        forEachChildElement(e, QStringLiteral("constraint"), [this, &table](const QDomElement &c) {
            table->constraints.append(parseConstraint(c));
        });
        m_tables.insert(table->name, table);
    });

    WEX_LOG(m_logger, Info) << "Read " << m_tables.size() << " database table(s)";
}

ColumnInformation XmlReader::parseTableColumn(const QDomElement &column,
                                              const QString &tableName) const
{
    ColumnInformation ci;
    ci.location = locationOf(column);
    ci.columnName = getAttribute(column, QStringLiteral("name"), false);
    ci.datatype = getAttribute(column, QStringLiteral("datatype"), false);
    ci.defaultValue = getAttribute(column, QStringLiteral("default"), true);
    ci.comment = getAttribute(column, QStringLiteral("comment"), true);
    ci.previousName = getAttribute(column, QStringLiteral("previousName"), true);
    ci.isPrimaryKey = getAttributeBool(column, QStringLiteral("isPrimaryKey"), true, false);
    ci.isForeignKey = getAttributeBool(column, QStringLiteral("isForeignKey"), true, false);
    ci.isOptional = getAttributeBool(column, QStringLiteral("isOptional"), true, false);

    const QDomElement sequence = column.firstChildElement(QStringLiteral("sequence"));
    if (!sequence.isNull()) {
        // A number that is no decimal is read as hexadecimal: say so, the value is not the
        // one a reader of the file sees.
        const auto number = [this, &sequence](const QString &attribute) {
            const int value = getAttributeInt(sequence, attribute, true, -1);
            const QString text = sequence.attribute(attribute);
            bool decimal = text.isEmpty();
            if (!decimal)
                text.toInt(&decimal, 10);
            if (!decimal) {
                CODEGEN_REPORT(m_logger, Warning)
                        .at(locationOf(sequence, attribute))
                        .about(subjectOf(sequence))
                    << QStringLiteral("Value '%1' of sequence %2 is no decimal number; it is "
                                      "read as hexadecimal %3")
                           .arg(text, attribute, QString::number(value));
            }
            return value;
        };
        ci.sequenceStart = number(QStringLiteral("start"));
        ci.sequenceIncrement = number(QStringLiteral("increment"));
        ci.hasSequence = ci.sequenceStart >= 0 && ci.sequenceIncrement >= 1;
    }

    if (ci.columnName != ci.columnName.toLower()) {
        CODEGEN_REPORT(m_logger, Warning).at(locationOf(column, QStringLiteral("name")))
            << "Column " << ci.columnName << " in Table " << tableName
            << " has has upper-case chars which is not allowed!";
    }
    return ci;
}

QSharedPointer<ForeignKeyInformation>
XmlReader::parseForeignKey(const QDomElement &foreignKey) const
{
    auto fk = QSharedPointer<ForeignKeyInformation>::create();
    fk->location = locationOf(foreignKey);
    fk->name = getAttribute(foreignKey, QStringLiteral("name"), false);
    const QString integrity =
        getAttribute(foreignKey, QStringLiteral("referential_integrity"), true);
    bool known = integrity.isEmpty();
    for (const DeleteActionWord &w : deleteActionWords) {
        if (integrity == QLatin1String(w.word)) {
            fk->deleteAction = w.action;
            known = true;
        }
    }
    // The most dangerous of the misspellings: a rule that silently deletes rows.
    if (!known)
        warnUnknownValue(foreignKey, QStringLiteral("referential_integrity"), integrity);
    const auto endpoint = [&](const QString &tag) {
        const QDomElement e = foreignKey.firstChildElement(tag);
        if (e.isNull()) {
            throw XmlReaderException(QStringLiteral("No endpoint for foreign key ") + fk->name,
                                     fk->location, subjectOf(foreignKey.parentNode().toElement()));
        }
        return e;
    };
    fk->source = parseForeignKeyEndpoint(fk->name, endpoint(QStringLiteral("source")));
    fk->destination = parseForeignKeyEndpoint(fk->name, endpoint(QStringLiteral("destination")));
    return fk;
}

ForeignKeyInformation::Endpoint
XmlReader::parseForeignKeyEndpoint(const QString &foreignKeyName, const QDomElement &endpoint) const
{
    if (endpoint.isNull())
        throw XmlReaderException(QStringLiteral("No endpoint for foreign key ") + foreignKeyName);
    ForeignKeyInformation::Endpoint ep;
    ep.location = locationOf(endpoint);
    ep.service = getAttribute(endpoint, QStringLiteral("service"), true);
    ep.serviceAbbr = getAttribute(endpoint, QStringLiteral("serviceAbbr"), true);
    ep.schema = getAttribute(endpoint, QStringLiteral("schema"), true);
    ep.tableName = getAttribute(endpoint, QStringLiteral("table"), false);
    ep.columnName = getAttribute(endpoint, QStringLiteral("column"), false);
    return ep;
}

ConstraintInformation XmlReader::parseConstraint(const QDomElement &constraint) const
{
    ConstraintInformation ci;
    ci.location = locationOf(constraint);
    ci.name = getAttribute(constraint, QStringLiteral("name"), true);
    const QString type = getAttribute(constraint, QStringLiteral("type"), false).toLower();
    for (const ConstraintTypeWord &w : constraintTypeWords) {
        if (type == QLatin1String(w.word))
            ci.type = w.type;
    }
    if (ci.type == ConstraintInformation::unknown)
        warnUnknownValue(constraint, QStringLiteral("type"),
                         constraint.attribute(QStringLiteral("type")));
    forEachChildElement(constraint, QStringLiteral("column"), [&ci](const QDomElement &c) {
        ci.affectedColumns.append(getAttribute(c, QStringLiteral("name"), false));
    });
    if (ci.affectedColumns.isEmpty())
        throw XmlReaderException(QStringLiteral("No column for constraint") + ci.name, ci.location,
                                 subjectOf(constraint));
    return ci;
}

void XmlReader::parseDBViews(const QDomElement &rootElement)
{
    if (rootElement.isNull())
        return;

    forEachChildElement(rootElement, QStringLiteral("view"), [this](const QDomElement &e) {
        auto view = QSharedPointer<ViewInformation>::create();
        view->location = locationOf(e);
        view->name = getAttribute(e, QStringLiteral("name"), false);
        view->structName = QStringLiteral("v_") + view->name;
        view->baseSchema = m_svcAbbr;
        view->baseTable = getAttribute(e, QStringLiteral("base"), false);
        view->comment = getAttribute(e, QStringLiteral("comment"), true);
        view->filter = getAttribute(e, QStringLiteral("filter"), false);
        view->exerciseDependency = readExerciseDependency(e);
        WEX_LOG(m_logger, Debug) << "Base table = " << view->baseTable;
        m_views.insert(view->name, view);
    });

    WEX_LOG(m_logger, Info) << "Read " << m_views.size() << " database view(s)";
}

} // namespace CodeGen
