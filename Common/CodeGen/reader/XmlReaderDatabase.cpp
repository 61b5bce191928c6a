/*
 * Turns the database section of a service description into the records the reader keeps: service
 * structs, tables and views. Each of the three section parsers takes a root element, returns at
 * once when it is null, and stores what it reads in members of the reader. Tables pass their
 * columns, foreign keys and constraints to const helpers, which hand back a finished record and
 * leave the storing to the caller. Element and attribute names come from DescriptionFormat rows,
 * fetched once into function statics. Structural gaps, such as a foreign key without an endpoint,
 * throw XmlReaderException; doubtful words, numbers and column names are only warned about.
 */
#include <CodeGen/XmlReader.h>

#include "diagnostics/Report_p.h"
#include "reader/DescriptionFormat_p.h"
#include "reader/XmlReader_p.h"

#include <WexLogger/IWexLogger.h>

#include <algorithm>

namespace CodeGen {

namespace DF = DescriptionFormat;

namespace {

// One row of a word table: the spelling in the XML and the enum value it stands for. The word is
// compared through QLatin1String, exactly and with regard to letter case.
struct DeleteActionWord
{
    const char *word;
    ForeignKeyInformation::OnDeleteAction action;
};

// The delete rule of each word of the value set referentialIntegrity.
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
    const char *word;
    ConstraintInformation::Type type;
};

// The constraint of each word of the value set constraintType.
// clang-format off
const ConstraintTypeWord constraintTypeWords[] = {
    {"unique", ConstraintInformation::unique},
    {"index",  ConstraintInformation::index},
};
// clang-format on

// Whether folding to lower case would change it (QString::isLower), without the folded copy;
// names of ASCII only, nearly all, without the look-up of every character's case.
bool isLowerCase(const QString &text)
{
    // Digits, underscores and other ASCII signs pass, so "order_id2" and the empty text count as
    // lower case, while "order_Id" fails at the "I". The first character outside ASCII hands the
    // whole text to Qt, because the range test below knows nothing of such letters.
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return text.isLower();
        if (c >= u'A' && c <= u'Z')
            return false;
    }
    return true;
}

} // namespace

// Reads the section in two passes over the same root: first the service structs with their
// functions and notifications, then the table elements that give a struct its base. The passes
// fill separate members, so neither depends on the other's result.
void XmlReader::parseDBSserviceStructs(const XmlElement &rootElement)
{
    // The rows are bound to references once, on the first call. Being static, they can be used in
    // the lambdas below without a capture; turning them into plain locals would mean capturing
    // each one.
    static const DF::ElementFormat &serviceStruct =
        DF::elementAt("service/dbServiceStructs/serviceStruct");
    static const DF::AttributeFormat &structName = serviceStruct.attributeAt("name"),
                                     &structTable = serviceStruct.attributeAt("table"),
                                     &structStatic = serviceStruct.attributeAt("static");
    static const DF::ElementFormat &function = serviceStruct.childAt("function"),
                                   &notification = serviceStruct.childAt("notification");
    static const DF::ElementFormat &relation = DF::elementAt("service/dbServiceStructs/table");
    static const DF::AttributeFormat &relationName = relation.attributeAt("name"),
                                     &relationBase = relation.attributeAt("base");
    if (rootElement.isNull())
        return;

    reserveForChildren(m_structsToGenerate, rootElement, serviceStruct.name);
    // Each record is built completely in ssi and appended only at the end, so an exception while
    // reading a child leaves no partial struct in the list.
    forEachChildElement(rootElement, serviceStruct.name, [this](const XmlElement &e) {
        ServiceStructInformation ssi;
        ssi.location = locationOf(e);
        ssi.name = getAttribute(e, structName);
        ssi.primaryTable = getAttribute(e, structTable);
        ssi.hasStaticContent = getAttributeBool(e, structStatic);
        // Functions go to the reader-wide list and not into ssi, unlike the notifications below.
        // The Db argument tells parseCustomFunction that they come from a database struct.
        forEachChildElement(e, function.name, [this](const XmlElement &f) {
            m_customFunctions.append(parseCustomFunction(f, CustomServiceFunctionInformation::Db));
        });
        reserveForChildren(ssi.dbNotifications, e, notification.name);
        forEachChildElement(e, notification.name, [this, &ssi](const XmlElement &n) {
            ssi.dbNotifications.append(parseDbNotification(n));
        });
        m_structsToGenerate.append(ssi);
    });
    // Sorts the whole list by the record's operator<. The stable sort keeps structs that compare
    // equal in the order in which they were appended, so the same input gives the same order on
    // each run.
    std::stable_sort(m_structsToGenerate.begin(), m_structsToGenerate.end());

    // Relates the name attribute of each table element to its base attribute. These table elements
    // belong to the service structs section and are not the ones parseDBTables reads.
    forEachChildElement(rootElement, relation.name, [this](const XmlElement &e) {
        const QString name = getAttribute(e, relationName);
        m_struct2BaseClass.insert(name, getAttribute(e, relationBase));
    });

    WEX_LOG(m_logger, Info) << "Read " << m_structsToGenerate.size()
                            << " database service struct(s)";
}

// Builds one shared TableInformation for each table element, in a fixed sequence: own attributes,
// columns, foreign keys, constraints. The name has to be read first, because the struct name, the
// column messages and the key in m_tables are taken from it.
void XmlReader::parseDBTables(const XmlElement &rootElement)
{
    static const DF::ElementFormat &tableFormat = DF::elementAt("service/tables/table");
    static const DF::AttributeFormat &tableName = tableFormat.attributeAt("name"),
                                     &tableComment = tableFormat.attributeAt("comment"),
                                     &tablePreviousName = tableFormat.attributeAt("previousName"),
                                     &tableDependency =
                                         tableFormat.attributeAt("exerciseDependency");
    static const DF::ElementFormat &column = tableFormat.childAt("column"),
                                   &foreignKey = tableFormat.childAt("foreignKey"),
                                   &constraint = tableFormat.childAt("constraint");
    if (rootElement.isNull())
        return;

    forEachChildElement(rootElement, tableFormat.name, [this](const XmlElement &e) {
        // The callbacks below capture this pointer by reference, so they may run only during the
        // forEachChildElement call they are passed to and must not be stored.
        auto table = QSharedPointer<TableInformation>::create();
        table->location = locationOf(e);
        table->name = getAttribute(e, tableName);
        // The prefix sets table structs apart from view structs, which get "v_": a table named
        // orders yields t_orders, a view of the same name v_orders.
        table->structName = QStringLiteral("t_") + table->name;
        table->comment = getAttribute(e, tableComment);
        table->previousName = getAttribute(e, tablePreviousName);
        table->exerciseDependency = readExerciseDependency(e, tableDependency);
        reserveForChildren(table->plainColumns, e, column.name);
        // The table name is handed over just for the warning about upper-case letters; the column
        // record itself does not store it.
        forEachChildElement(e, column.name, [this, &table](const XmlElement &c) {
            table->plainColumns.append(parseTableColumn(c, table->name));
        });
        reserveForChildren(table->foreignKeys, e, foreignKey.name);
        forEachChildElement(e, foreignKey.name, [this, &table](const XmlElement &f) {
            table->foreignKeys.append(parseForeignKey(f));
        });
        reserveForChildren(table->constraints, e, constraint.name);
        forEachChildElement(e, constraint.name, [this, &table](const XmlElement &c) {
            table->constraints.append(parseConstraint(c));
        });
        // Stored under the plain name, without the "t_" prefix. This comes after all parts are
        // parsed, so an exception from a foreign key or constraint keeps the half-filled table out
        // of the map.
        m_tables.insert(table->name, table);
    });

    WEX_LOG(m_logger, Info) << "Read " << m_tables.size() << " database table(s)";
}

// Copies the attributes, then looks for an optional sequence child, and checks the spelling of the
// name last. Neither check rejects the column: a bad number or name yields a warning and the
// record is returned all the same.
ColumnInformation XmlReader::parseTableColumn(const XmlElement &column,
                                              const QString &tableName) const
{
    static const DF::ElementFormat &format = DF::elementAt("service/tables/table/column");
    static const DF::AttributeFormat &name = format.attributeAt("name"),
                                     &datatype = format.attributeAt("datatype"),
                                     &defaultValue = format.attributeAt("default"),
                                     &comment = format.attributeAt("comment"),
                                     &isPrimaryKey = format.attributeAt("isPrimaryKey"),
                                     &isForeignKey = format.attributeAt("isForeignKey"),
                                     &isOptional = format.attributeAt("isOptional"),
                                     &previousName = format.attributeAt("previousName");
    static const DF::ElementFormat &sequenceFormat = format.childAt("sequence");
    static const DF::AttributeFormat &start = sequenceFormat.attributeAt("start"),
                                     &increment = sequenceFormat.attributeAt("increment");
    ColumnInformation ci;
    ci.location = locationOf(column);
    ci.columnName = getAttribute(column, name);
    ci.datatype = getAttribute(column, datatype);
    ci.defaultValue = getAttribute(column, defaultValue);
    ci.comment = getAttribute(column, comment);
    ci.previousName = getAttribute(column, previousName);
    ci.isPrimaryKey = getAttributeBool(column, isPrimaryKey);
    ci.isForeignKey = getAttributeBool(column, isForeignKey);
    ci.isOptional = getAttributeBool(column, isOptional);

    // With a read context the search also gets the index of the element name; without one the
    // element is searched by name alone. Both give the first sequence child, or a null element if
    // there is none.
    const XmlElement sequence = m_readContext
                                    ? m_readContext->firstChildElement(column, sequenceFormat.name,
                                                                       sequenceFormat.nameIndex)
                                    : column.firstChildElement(sequenceFormat.name);
    // Without a sequence child the three sequence fields keep the defaults of the record.
    if (!sequence.isNull()) {
        // A number that is no decimal is read as hexadecimal: say so, the value is not the
        // one a reader of the file sees.
        const auto number = [this, &sequence](const DF::AttributeFormat &attribute) {
            // The value comes from getAttributeInt, and the raw text is fetched only to find out
            // how it was read. For "1F" the decimal test fails and the warning names 31; for "10"
            // it succeeds and nothing is reported.
            const int value = getAttributeInt(sequence, attribute);
            const QString text = sequence.attribute(attribute.name);
            // A missing or empty attribute counts as decimal, so leaving out start or increment
            // gives no warning.
            bool decimal = text.isEmpty();
            // Called for its flag alone; the converted number is dropped.
            if (!decimal)
                text.toInt(&decimal, 10);
            if (!decimal) {
                CODEGEN_REPORT(m_logger, Warning)
                        .at(locationOf(sequence, attribute.name))
                        .about(subjectOf(sequence))
                    << QStringLiteral("Value '%1' of sequence %2 is no decimal number; it is "
                                      "read as hexadecimal %3")
                           .arg(text, attribute.name, QString::number(value));
            }
            return value;
        };
        ci.sequenceStart = number(start);
        ci.sequenceIncrement = number(increment);
        // A sequence counts only with a start of 0 or more and a step of at least 1. Start 0 with
        // increment 1 is accepted; start 5 with increment 0 is not, though both numbers stay in
        // the record. Code using them has to test hasSequence first.
        ci.hasSequence = ci.sequenceStart >= 0 && ci.sequenceIncrement >= 1;
    }

    // The name is kept as written, not folded to lower case, so later look-ups must use the
    // spelling of the file.
    if (!isLowerCase(ci.columnName)) {
        CODEGEN_REPORT(m_logger, Warning).at(locationOf(column, name.name))
            << "Column " << ci.columnName << " in Table " << tableName
            << " has has upper-case chars which is not allowed!";
    }
    return ci;
}

// Builds the key in three steps: name, delete rule, then the two endpoints. The result is never
// null. An unknown delete rule is survivable and only warned about, but a missing source or
// destination throws, since a key without both ends cannot be represented.
QSharedPointer<ForeignKeyInformation> XmlReader::parseForeignKey(const XmlElement &foreignKey) const
{
    static const DF::ElementFormat &format = DF::elementAt("service/tables/table/foreignKey");
    static const DF::AttributeFormat &name = format.attributeAt("name"),
                                     &integrityRow = format.attributeAt("referential_integrity");
    static const DF::ElementFormat &source = format.childAt("source"),
                                   &destination = format.childAt("destination");
    auto fk = QSharedPointer<ForeignKeyInformation>::create();
    fk->location = locationOf(foreignKey);
    fk->name = getAttribute(foreignKey, name);
    // A missing rule reads as the row's default; a word outside the set keeps the record's
    // default, which is the same rule.
    const QString integrity = getAttribute(foreignKey, integrityRow);
    // Decided once, before the loop, because both the choice of the action and the warning after
    // it depend on the answer.
    const bool known = integrityRow.values->isKnown(integrity);
    // The words differ from one another, so at most one row matches and no early exit is needed.
    // "DeleteCascade" sets Cascade; a misspelt "DeleteCascad" matches no row and leaves
    // deleteAction as it was.
    for (const DeleteActionWord &w : deleteActionWords) {
        if (known && integrity == QLatin1String(w.word))
            fk->deleteAction = w.action;
    }
    // The most dangerous of the misspellings: a rule that silently deletes rows.
    if (!known)
        warnUnknownValue(foreignKey, integrityRow, integrity);
    // Fetches a required child. The exception carries the position of the foreign key but the
    // subject of its parent element, so the message leads to the table that holds the key.
    const auto endpoint = [&](const QString &tag) {
        const XmlElement e = foreignKey.firstChildElement(tag);
        if (e.isNull()) {
            throw XmlReaderException(QStringLiteral("No endpoint for foreign key ") + fk->name,
                                     fk->location, subjectOf(foreignKey.parentElement()));
        }
        return e;
    };
    // The source is looked up first, so if both ends are missing the exception is raised for the
    // source.
    fk->source = parseForeignKeyEndpoint(fk->name, endpoint(source.name));
    fk->destination = parseForeignKeyEndpoint(fk->name, endpoint(destination.name));
    return fk;
}

// Copies the five attributes as text. They are not matched against m_tables here, so a key may
// point to a table that is read later or that belongs to another service.
ForeignKeyInformation::Endpoint XmlReader::parseForeignKeyEndpoint(const QString &foreignKeyName,
                                                                   const XmlElement &endpoint) const
{
    // parseForeignKey has already refused a missing child with a position and a subject. This
    // check covers a null element from a direct call, where there is no position to give.
    if (endpoint.isNull())
        throw XmlReaderException(QStringLiteral("No endpoint for foreign key ") + foreignKeyName);
    // The source and the destination share one format.
    static const DF::ElementFormat &format =
        DF::elementAt("service/tables/table/foreignKey/source");
    static const DF::AttributeFormat &service = format.attributeAt("service"),
                                     &serviceAbbr = format.attributeAt("serviceAbbr"),
                                     &schema = format.attributeAt("schema"),
                                     &table = format.attributeAt("table"),
                                     &column = format.attributeAt("column");
    ForeignKeyInformation::Endpoint ep;
    ep.location = locationOf(endpoint);
    ep.service = getAttribute(endpoint, service);
    ep.serviceAbbr = getAttribute(endpoint, serviceAbbr);
    ep.schema = getAttribute(endpoint, schema);
    ep.tableName = getAttribute(endpoint, table);
    ep.columnName = getAttribute(endpoint, column);
    return ep;
}

// Reads the type, then the columns. A type outside the word table is reported and the constraint
// kept; a constraint without a column throws, because there would be nothing for it to apply to.
ConstraintInformation XmlReader::parseConstraint(const XmlElement &constraint) const
{
    static const DF::ElementFormat &format = DF::elementAt("service/tables/table/constraint");
    static const DF::AttributeFormat &name = format.attributeAt("name"),
                                     &typeRow = format.attributeAt("type");
    static const DF::ElementFormat &column = format.childAt("column");
    static const DF::AttributeFormat &columnName = column.attributeAt("name");
    ConstraintInformation ci;
    ci.location = locationOf(constraint);
    ci.name = getAttribute(constraint, name);
    const QString type = getAttribute(constraint, typeRow);
    // The word table is compared with the canonical form, while the warning below quotes the text
    // as it stands in the file.
    const QString word = typeRow.values->canonical(type);
    for (const ConstraintTypeWord &w : constraintTypeWords) {
        if (word == QLatin1String(w.word))
            ci.type = w.type;
    }
    // No match leaves ci.type untouched, so this test relies on a new record starting out as
    // unknown.
    if (ci.type == ConstraintInformation::unknown)
        warnUnknownValue(constraint, typeRow, type);
    reserveForChildren(ci.affectedColumns, constraint, column.name);
    forEachChildElement(constraint, column.name, [this, &ci](const XmlElement &c) {
        ci.affectedColumns.append(getAttribute(c, columnName));
    });
    // Can be tested only now, after all column children have been visited.
    if (ci.affectedColumns.isEmpty())
        throw XmlReaderException(QStringLiteral("No column for constraint") + ci.name, ci.location,
                                 subjectOf(constraint));
    return ci;
}

// Works like parseDBTables but without child elements: a view consists of attributes alone, and
// its filter is stored as text without being examined.
void XmlReader::parseDBViews(const XmlElement &rootElement)
{
    static const DF::ElementFormat &format = DF::elementAt("service/views/view");
    static const DF::AttributeFormat &name = format.attributeAt("name"),
                                     &base = format.attributeAt("base"),
                                     &comment = format.attributeAt("comment"),
                                     &filter = format.attributeAt("filter"),
                                     &dependency = format.attributeAt("exerciseDependency");
    if (rootElement.isNull())
        return;

    forEachChildElement(rootElement, format.name, [this](const XmlElement &e) {
        auto view = QSharedPointer<ViewInformation>::create();
        view->location = locationOf(e);
        view->name = getAttribute(e, name);
        view->structName = QStringLiteral("v_") + view->name;
        // The base table is taken to lie in the schema of the service being read; the XML has no
        // say in it. m_svcAbbr must therefore be set before the views are parsed.
        view->baseSchema = m_svcAbbr;
        view->baseTable = getAttribute(e, base);
        view->comment = getAttribute(e, comment);
        view->filter = getAttribute(e, filter);
        view->exerciseDependency = readExerciseDependency(e, dependency);
        WEX_LOG(m_logger, Debug) << "Base table = " << view->baseTable;
        // The key is the plain name, as with tables, not the struct name with its "v_".
        m_views.insert(view->name, view);
    });

    WEX_LOG(m_logger, Info) << "Read " << m_views.size() << " database view(s)";
}

} // namespace CodeGen
