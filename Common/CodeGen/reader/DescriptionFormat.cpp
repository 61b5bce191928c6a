// The known names of the service description format and the rules of their values. The section
// readers (XmlReader.cpp, XmlReaderDatabase.cpp, XmlReaderFunctions.cpp, XmlReaderTopics.cpp)
// read every attribute through its row here: a new attribute is a row, and a row in the
// reference and the schema.
#include "reader/DescriptionFormat_p.h"

#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

namespace CodeGen {
namespace DescriptionFormat {

namespace {

// A set of allowed words as written in the table below. Format's constructor turns each row into a
// ValueSet, and attribute rows refer to it by its id.
struct ValueSetRow
{
    const char *id;
    const char *values; // '|'-separated
    bool caseSensitive;
    // A word that starts with one of these counts as known as well: string<16> passes through
    // "string<" although the values list only the plain string.
    const char *prefixes; // '|'-separated, or null
    bool otherNamesAllowed;
    const char *unknownReadAs; // null: an unknown word fails the read or the build
};

// clang-format off
const ValueSetRow valueSetRows[] = {
    // Words of a service's, table's or view's schema dependency, delete rules of a foreign key,
    // constraint types: each decides what the scripts create or delete, so an unknown word fails
    // the read instead of being taken for something else.
    {"exerciseDependency",
     "global|exercise|globalandexercise", false, nullptr, false, nullptr},
    {"referentialIntegrity",
     "DeleteNoAction|DeleteCascade|DeleteRestrict|DeleteSetNull|DeleteSetDefault", true, nullptr,
     false, nullptr},
    {"constraintType",
     "unique|index", false, nullptr, false, nullptr},
    // Trigger events of a notification function; an unknown word fails the section.
    {"notificationTypes",
     "BeforeInsert|AfterInsert|BeforeUpdate|AfterUpdate|BeforeDelete|AfterDelete", false, nullptr,
     false, nullptr},
    // Column types of the format: the type mapping turns each into a C++ member and a PostgreSQL
    // column. The mapping knows further C++ and IDL names (the reference lists them); they are
    // no part of the format, so the schema refuses them and no warning suggests them.
    {"datatype",
     "integer|bigint|smallint|boolean|bool|real|double precision|float|numeric|decimal|char|"
     "text|json|jsonb|bytea|timestamp|point_2d|point_3d|integer[]|bigint[]|integer[][]|bigint[][]",
     false, nullptr, false, nullptr},
    // IDL types of topic members; besides these, a member names a topic type or an enumeration
    // of this service, or of another one as namespace::Name.
    {"idlType",
     "boolean|char|wchar|octet|short|unsigned short|long|unsigned long|long long|"
     "unsigned long long|int8|uint8|int16|uint16|int32|uint32|int64|uint64|float|double|string|"
     "wstring|sequence<octet>",
     true, "string<|wstring<|sequence<",
     true, nullptr},
};
// clang-format on

struct ElementRow
{
    // The full path from the root, with '/' between names. A parent's row must stand before the
    // rows of its children, because the constructor looks the parent up while it reads the child,
    // and the root must be the first row, because root() returns the first element.
    const char *path;
    Occurs occurs; // under its parent
};

// clang-format off
const ElementRow elementRows[] = {
    {"service",                                                      Occurs::One},
    {"service/dbServiceStructs",                                     Occurs::Optional},
    {"service/dbServiceStructs/serviceStruct",                       Occurs::Any},
    {"service/dbServiceStructs/serviceStruct/function",              Occurs::Any},
    {"service/dbServiceStructs/serviceStruct/function/parameter",    Occurs::Any},
    {"service/dbServiceStructs/serviceStruct/notification",          Occurs::Any},
    {"service/dbServiceStructs/serviceStruct/notification/parameter", Occurs::One},
    {"service/dbServiceStructs/table",                               Occurs::Any},
    {"service/tables",                                               Occurs::Optional},
    {"service/tables/table",                                         Occurs::Any},
    {"service/tables/table/column",                                  Occurs::Any},
    {"service/tables/table/column/sequence",                         Occurs::Optional},
    {"service/tables/table/foreignKey",                              Occurs::Any},
    {"service/tables/table/foreignKey/source",                       Occurs::One},
    {"service/tables/table/foreignKey/destination",                  Occurs::One},
    {"service/tables/table/constraint",                              Occurs::Any},
    {"service/tables/table/constraint/column",                       Occurs::AtLeastOne},
    {"service/views",                                                Occurs::Optional},
    {"service/views/view",                                           Occurs::Any},
    {"service/enumerations",                                         Occurs::Optional},
    {"service/enumerations/enumeration",                             Occurs::Any},
    {"service/enumerations/enumeration/attribute",                   Occurs::Any},
    {"service/customDtcFunctions",                                   Occurs::Optional},
    {"service/customDtcFunctions/customDtcFunction",                 Occurs::Any},
    {"service/customDtcFunctions/customDtcFunction/function",        Occurs::Any},
    {"service/customDtcFunctions/customDtcFunction/function/parameter", Occurs::Any},
    {"service/topicTypes",                                           Occurs::Optional},
    {"service/topicTypes/topicType",                                 Occurs::Any},
    {"service/topicTypes/topicType/column",                          Occurs::Any},
    {"service/functionTopics",                                       Occurs::Optional},
    {"service/functionTopics/functionTopic",                         Occurs::Any},
};
// clang-format on

constexpr bool Req = true;
constexpr bool Opt = false;

// An attribute as written in the table below. Integer, Decimal and Boolean rows need a default
// that reads as a whole number, even where the attribute is required, because the constructor
// converts it and asserts that this worked.
struct AttributeRow
{
    const char *element; // path; "*function" stands for both kinds of custom function
    const char *name;
    bool required;
    ValueType type;
    const char *defaultValue; // null: none
    const char *valueSet;     // id, for Choice and ChoiceList
};

using T = ValueType;

// In each element's reading order.
// clang-format off
const AttributeRow attributeRows[] = {
    {"service", "namespace",          Req, T::Text,       nullptr, nullptr},
    {"service", "abbreviation",       Req, T::Text,       nullptr, nullptr},
    {"service", "procNames",          Req, T::Text,       nullptr, nullptr},
    {"service", "customRecordReplay", Opt, T::Boolean,    "0",     nullptr},
    {"service", "devMode",            Opt, T::Text,       nullptr, nullptr},
    {"service", "groups",             Opt, T::Text,       nullptr, nullptr},
    {"service", "exerciseDependency", Opt, T::ChoiceList, nullptr, "exerciseDependency"},
    {"service", "prio",               Opt, T::Decimal,    "0",     nullptr},

    {"service/dbServiceStructs/serviceStruct", "name",   Req, T::Text,    nullptr, nullptr},
    {"service/dbServiceStructs/serviceStruct", "table",  Req, T::Text,    nullptr, nullptr},
    {"service/dbServiceStructs/serviceStruct", "static", Opt, T::Boolean, "0",     nullptr},

    {"*function", "name",    Req, T::Text,    nullptr, nullptr},
    {"*function", "returns", Opt, T::Text,    "bool",  nullptr},
    {"*function", "isConst", Opt, T::Boolean, "0",     nullptr},
    {"*function/parameter", "pos",     Req, T::Integer, "0",     nullptr},
    {"*function/parameter", "name",    Req, T::Text,    nullptr, nullptr},
    {"*function/parameter", "type",    Req, T::Text,    nullptr, nullptr},
    {"*function/parameter", "default", Opt, T::Text,    nullptr, nullptr},

    {"service/dbServiceStructs/serviceStruct/notification", "name",    Req, T::Text,    nullptr, nullptr},
    {"service/dbServiceStructs/serviceStruct/notification", "returns", Opt, T::Text,    "bool",  nullptr},
    {"service/dbServiceStructs/serviceStruct/notification", "isConst", Opt, T::Boolean, "0",     nullptr},
    {"service/dbServiceStructs/serviceStruct/notification", "notificationTypes", Req, T::ChoiceList,
     nullptr, "notificationTypes"},
    {"service/dbServiceStructs/serviceStruct/notification/parameter", "pos",     Req, T::Integer, "0",     nullptr},
    {"service/dbServiceStructs/serviceStruct/notification/parameter", "name",    Req, T::Text,    nullptr, nullptr},
    {"service/dbServiceStructs/serviceStruct/notification/parameter", "type",    Req, T::Text,    nullptr, nullptr},
    {"service/dbServiceStructs/serviceStruct/notification/parameter", "default", Opt, T::Text,    nullptr, nullptr},

    {"service/dbServiceStructs/table", "name", Req, T::Text, nullptr, nullptr},
    {"service/dbServiceStructs/table", "base", Opt, T::Text, nullptr, nullptr},

    {"service/tables/table", "name",               Req, T::Text,       nullptr, nullptr},
    {"service/tables/table", "comment",            Opt, T::Text,       nullptr, nullptr},
    {"service/tables/table", "exerciseDependency", Opt, T::ChoiceList, nullptr, "exerciseDependency"},
    {"service/tables/table", "previousName",       Opt, T::Text,       nullptr, nullptr},

    {"service/tables/table/column", "name",         Req, T::Text,    nullptr, nullptr},
    {"service/tables/table/column", "datatype",     Req, T::Choice,  nullptr, "datatype"},
    {"service/tables/table/column", "default",      Opt, T::Text,    nullptr, nullptr},
    {"service/tables/table/column", "comment",      Opt, T::Text,    nullptr, nullptr},
    {"service/tables/table/column", "isPrimaryKey", Opt, T::Boolean, "0",     nullptr},
    {"service/tables/table/column", "isForeignKey", Opt, T::Boolean, "0",     nullptr},
    {"service/tables/table/column", "isOptional",   Opt, T::Boolean, "0",     nullptr},
    {"service/tables/table/column", "previousName", Opt, T::Text,    nullptr, nullptr},

    {"service/tables/table/column/sequence", "start",     Opt, T::Integer, "-1", nullptr},
    {"service/tables/table/column/sequence", "increment", Opt, T::Integer, "-1", nullptr},

    {"service/tables/table/foreignKey", "name",                  Req, T::Text,   nullptr,         nullptr},
    {"service/tables/table/foreignKey", "referential_integrity", Opt, T::Choice, "DeleteCascade", "referentialIntegrity"},

    {"*endpoint", "service",     Opt, T::Text, nullptr, nullptr},
    {"*endpoint", "serviceAbbr", Opt, T::Text, nullptr, nullptr},
    {"*endpoint", "schema",      Opt, T::Text, nullptr, nullptr},
    {"*endpoint", "table",       Req, T::Text, nullptr, nullptr},
    {"*endpoint", "column",      Req, T::Text, nullptr, nullptr},

    {"service/tables/table/constraint", "name", Opt, T::Text,   nullptr, nullptr},
    {"service/tables/table/constraint", "type", Req, T::Choice, nullptr, "constraintType"},
    {"service/tables/table/constraint/column", "name", Req, T::Text, nullptr, nullptr},

    {"service/views/view", "name",               Req, T::Text,       nullptr, nullptr},
    {"service/views/view", "base",               Req, T::Text,       nullptr, nullptr},
    {"service/views/view", "comment",            Opt, T::Text,       nullptr, nullptr},
    {"service/views/view", "filter",             Req, T::Text,       nullptr, nullptr},
    {"service/views/view", "exerciseDependency", Opt, T::ChoiceList, nullptr, "exerciseDependency"},

    {"service/enumerations/enumeration", "name",  Req, T::Text, nullptr, nullptr},
    {"service/enumerations/enumeration", "table", Opt, T::Text, nullptr, nullptr},
    {"service/enumerations/enumeration/attribute", "key",   Req, T::Text,    nullptr, nullptr},
    {"service/enumerations/enumeration/attribute", "value", Req, T::Integer, "0",     nullptr},

    {"service/topicTypes/topicType", "name",          Req, T::Text,    nullptr, nullptr},
    {"service/topicTypes/topicType", "baseValueType", Opt, T::Text,    nullptr, nullptr},
    {"service/topicTypes/topicType", "extensibility", Opt, T::Text,    nullptr, nullptr},
    {"service/topicTypes/topicType", "comment",       Opt, T::Text,    nullptr, nullptr},
    {"service/topicTypes/topicType", "isDataObject",  Opt, T::Boolean, "0",     nullptr},
    {"service/topicTypes/topicType", "autogenDTS",    Opt, T::Boolean, "1",     nullptr},
    {"service/topicTypes/topicType", "autogenDTC",    Opt, T::Boolean, "1",     nullptr},
    {"service/topicTypes/topicType", "recordTopic",   Opt, T::Boolean, "0",     nullptr},
    {"service/topicTypes/topicType", "routeToClient", Opt, T::Boolean, "1",     nullptr},
    {"service/topicTypes/topicType", "routeToServer", Opt, T::Boolean, "0",     nullptr},
    {"service/topicTypes/topicType", "routeInReplay", Opt, T::Boolean, "0",     nullptr},
    {"service/topicTypes/topicType", "autosubscribe", Opt, T::Boolean, "1",     nullptr},

    {"service/topicTypes/topicType/column", "name",           Req, T::Text,    nullptr, nullptr},
    {"service/topicTypes/topicType/column", "idlType",        Req, T::Choice,  nullptr, "idlType"},
    {"service/topicTypes/topicType/column", "comment",        Opt, T::Text,    nullptr, nullptr},
    {"service/topicTypes/topicType/column", "isKey",          Opt, T::Boolean, "0",     nullptr},
    {"service/topicTypes/topicType/column", "isOptional",     Opt, T::Boolean, "0",     nullptr},
    {"service/topicTypes/topicType/column", "isTranslatable", Opt, T::Boolean, "0",     nullptr},

    {"service/functionTopics/functionTopic", "name",             Req, T::Text,    nullptr, nullptr},
    {"service/functionTopics/functionTopic", "requestTopicType", Req, T::Text,    nullptr, nullptr},
    {"service/functionTopics/functionTopic", "replyTopicType",   Req, T::Text,    nullptr, nullptr},
    {"service/functionTopics/functionTopic", "requestTopicName", Req, T::Text,    nullptr, nullptr},
    {"service/functionTopics/functionTopic", "replyTopicName",   Req, T::Text,    nullptr, nullptr},
    {"service/functionTopics/functionTopic", "routeInReplay",    Opt, T::Boolean, "0",     nullptr},
};
// clang-format on

// The stand-ins of the attribute rows: formats that several places share.
struct Alias
{
    // Compared with the whole element text of an attribute row, not with its beginning, so
    // "*function/parameter" needs rows of its own beside "*function".
    const char *alias;
    // Must be a path of elementRows. An alias with several rows gives its attributes to each of
    // the paths.
    const char *path;
};

// clang-format off
const Alias aliases[] = {
    {"*function",           "service/dbServiceStructs/serviceStruct/function"},
    {"*function",           "service/customDtcFunctions/customDtcFunction/function"},
    {"*function/parameter", "service/dbServiceStructs/serviceStruct/function/parameter"},
    {"*function/parameter", "service/customDtcFunctions/customDtcFunction/function/parameter"},
    {"*endpoint",           "service/tables/table/foreignKey/source"},
    {"*endpoint",           "service/tables/table/foreignKey/destination"},
};
// clang-format on

QStringList splitBars(const char *text)
{
    // A null text has to give an empty list. Splitting an empty string would give a list of one
    // empty word, and as a prefix that would match every word in isKnown.
    return text ? QString::fromLatin1(text).split(QLatin1Char('|')) : QStringList();
}

// Brings a word into the form used as key in m_byKey. Filling the hash and looking up in it both
// go through here, so the two agree on case.
QString fold(const QString &word, Qt::CaseSensitivity cs)
{
    return cs == Qt::CaseSensitive ? word : word.toLower();
}

} // namespace

// Built once, on first use; read only afterwards.
struct Format
{
    // These two vectors own the objects, and the other containers hold plain pointers to them. As
    // each object is allocated on its own, its address stays the same while the vectors grow.
    std::vector<std::unique_ptr<ValueSet>> valueSetStore;
    std::vector<std::unique_ptr<ElementFormat>> elementStore;
    QVector<const ValueSet *> valueSets;
    QVector<const ElementFormat *> elements;
    QHash<QString, const ElementFormat *> byPath;
    // Each distinct name of an element or attribute, once, in the order first met. Elements and
    // attributes share the list: "table" is both and has one index.
    QStringList names;
    QHash<QString, int> nameIndex;

    // Gives a name its position in names, adding it when it is new. The element rows start with
    // service 0, dbServiceStructs 1, serviceStruct 2, function 3, parameter 4 and notification 5.
    // The parameter below notification then gets 4 again.
    int indexOfName(const QString &name)
    {
        const auto it = nameIndex.constFind(name);
        if (it != nameIndex.cend())
            return it.value();
        names.append(name);
        nameIndex.insert(name, int(names.size() - 1));
        return int(names.size() - 1);
    }

    // Builds value sets first, then elements, then attributes, because an attribute points to its
    // value set and is stored in its element. A mistake in the tables, such as an unknown parent
    // or set, is caught by the assertions, so only in builds that have them enabled.
    Format()
    {
        // Serves only to resolve the ids in the attribute rows, so it ends with the constructor.
        QHash<QString, ValueSet *> setsById;
        for (const ValueSetRow &row : valueSetRows) {
            auto set = std::make_unique<ValueSet>();
            set->id = QString::fromLatin1(row.id);
            set->values = splitBars(row.values);
            set->caseSensitivity = row.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
            set->prefixes = splitBars(row.prefixes);
            set->otherNamesAllowed = row.otherNamesAllowed;
            if (row.unknownReadAs)
                set->unknownReadAs = QString::fromLatin1(row.unknownReadAs);
            // Maps the folded word to its spelling in the table, which is what canonical()
            // returns. In notificationTypes, whose case does not matter, the key "beforeinsert"
            // leads to "BeforeInsert".
            for (const QString &value : std::as_const(set->values))
                set->m_byKey.insert(fold(value, set->caseSensitivity), value);
            // The plain pointers are taken before the move below, which leaves set empty. The
            // object itself does not move.
            setsById.insert(set->id, set.get());
            valueSets.append(set.get());
            valueSetStore.push_back(std::move(set));
        }

        // Children and attributes are still added to elements during the build, which needs
        // pointers that are not const. The member byPath keeps const ones for use afterwards.
        QHash<QString, ElementFormat *> mutableByPath;
        for (const ElementRow &row : elementRows) {
            auto e = std::make_unique<ElementFormat>();
            e->path = QString::fromLatin1(row.path);
            // For "service/tables/table" this is 14, so the name is "table" and the parent's path
            // "service/tables". For "service" it is -1, and mid(0) takes the whole path as the
            // name.
            const qsizetype slash = e->path.lastIndexOf(QLatin1Char('/'));
            e->name = e->path.mid(slash + 1);
            e->nameIndex = indexOfName(e->name);
            // Only the root's path has no slash, so the root alone goes without a parent.
            if (slash >= 0) {
                ElementFormat *parent = mutableByPath.value(e->path.left(slash));
                Q_ASSERT(parent);
                e->parent = parent;
                // The index is the size before the append, which is the position the child takes
                // in the next line.
                parent->m_childIndex.insert(e->name, int(parent->children.size()));
                // How often an element may occur belongs to its place under the parent, so it is
                // kept in the parent's list and not in the element.
                parent->children.append({e.get(), row.occurs});
            }
            mutableByPath.insert(e->path, e.get());
            byPath.insert(e->path, e.get());
            elements.append(e.get());
            // Comes last because the move empties e, which the lines above still use.
            elementStore.push_back(std::move(e));
        }

        for (const AttributeRow &row : attributeRows) {
            AttributeFormat a;
            a.name = QString::fromLatin1(row.name);
            a.nameIndex = indexOfName(a.name);
            a.required = row.required;
            a.type = row.type;
            if (row.defaultValue)
                a.defaultValue = QString::fromLatin1(row.defaultValue);
            // The default is converted once here, so that readers need not parse it. A Boolean is
            // therefore written "0" or "1": a word such as "true" would not convert, nor would a
            // fraction for a Decimal.
            if (row.type == T::Integer || row.type == T::Decimal || row.type == T::Boolean) {
                bool isNumber = false;
                a.defaultNumber = a.defaultValue.toInt(&isNumber, 10);
                Q_ASSERT(isNumber);
            }
            if (row.valueSet) {
                // Points to the shared set, so attributes naming the same id, such as the
                // exerciseDependency of service, table and view, have the same rules.
                a.values = setsById.value(QString::fromLatin1(row.valueSet));
                Q_ASSERT(a.values);
            }
            const QString path = QString::fromLatin1(row.element);
            bool placed = false;
            // The loop goes on after a match, since an alias may stand for several paths: an
            // attribute of "*function" is added to the function elements of both serviceStruct and
            // customDtcFunction.
            for (const Alias &alias : aliases) {
                if (path == QLatin1String(alias.alias)) {
                    addAttribute(mutableByPath.value(QString::fromLatin1(alias.path)), a);
                    placed = true;
                }
            }
            if (!placed)
                addAttribute(mutableByPath.value(path), a);
        }
    }

    // Appends in row order, so the attributes keep the reading order of the table, while the hash
    // serves look-ups by name. A path without an element row arrives here as null. The assertion
    // stops on that and on a name given twice for one element, which can also come about through
    // an alias.
    static void addAttribute(ElementFormat *e, const AttributeFormat &a)
    {
        Q_ASSERT(e && !e->m_attributeIndex.contains(a.name));
        e->m_attributeIndex.insert(a.name, int(e->attributes.size()));
        e->attributes.append(a);
    }
};

namespace {

// The first call builds the format, and C++ guarantees that this happens once even when several
// threads call at the same time. The pointers and references handed out below stay valid because
// the object is never changed afterwards and lives until the program ends.
const Format &format()
{
    static const Format f;
    return f;
}

} // namespace

// Tries the whole word first, then the prefixes, and does not look at what follows a prefix.
// otherNamesAllowed is not considered: in idlType, the name of a topic type gives false, and the
// caller has to decide whether that is acceptable.
bool ValueSet::isKnown(const QString &word) const
{
    if (m_byKey.contains(fold(word, caseSensitivity)))
        return true;
    for (const QString &prefix : prefixes) {
        if (word.startsWith(prefix, caseSensitivity))
            return true;
    }
    return false;
}

// Gives the table's spelling of a word, for example "integer" for "INTEGER" in datatype. The
// result is null for an unknown word, but also for one known only by its prefix, such as
// string<16>, so it can not stand in for isKnown().
QString ValueSet::canonical(const QString &word) const
{
    return m_byKey.value(fold(word, caseSensitivity));
}

// Null when the element has no attribute of that name. Names are compared exactly, case included.
const AttributeFormat *ElementFormat::attribute(const QString &name) const
{
    const auto it = m_attributeIndex.constFind(name);
    return it == m_attributeIndex.cend() ? nullptr : &attributes.at(it.value());
}

// For names fixed in the program rather than read from a description. A missing one means that
// code and table disagree, hence a logic_error and not a reading error.
const AttributeFormat &ElementFormat::attributeAt(const char *name) const
{
    const AttributeFormat *a = attribute(QString::fromLatin1(name));
    if (!a)
        throw std::logic_error(std::string("the description format has no attribute ") + name +
                               " of " + path.toStdString());
    return *a;
}

// Looks among the direct children only, by plain name and not by path. Null when there is none of
// that name.
const ElementFormat *ElementFormat::child(const QString &name) const
{
    const auto it = m_childIndex.constFind(name);
    return it == m_childIndex.cend() ? nullptr : children.at(it.value()).element;
}

// Like attributeAt, for child names written in the code: it throws instead of returning null, so
// the result can be used without a test.
const ElementFormat &ElementFormat::childAt(const char *name) const
{
    const ElementFormat *c = child(QString::fromLatin1(name));
    if (!c)
        throw std::logic_error(std::string("the description format has no element ") + name +
                               " in " + path.toStdString());
    return *c;
}

// A name that is no child here gives Any, the same answer as for a child that may be repeated
// freely. Use child() to tell the two apart.
Occurs ElementFormat::childOccurs(const QString &name) const
{
    const auto it = m_childIndex.constFind(name);
    return it == m_childIndex.cend() ? Occurs::Any : children.at(it.value()).occurs;
}

// Goes through the vector and not the hash, whose order is arbitrary, so the names come in the
// order of the attribute rows.
QStringList ElementFormat::attributeNames() const
{
    QStringList names;
    names.reserve(attributes.size());
    for (const AttributeFormat &a : attributes)
        names.append(a.name);
    return names;
}

QStringList ElementFormat::childNames() const
{
    QStringList names;
    names.reserve(children.size());
    for (const ChildFormat &c : children)
        names.append(c.element->name);
    return names;
}

// Relies on "service" being the first element row.
const ElementFormat &root()
{
    return *format().elements.first();
}

// Takes the full path from the root. The aliases of the attribute rows, such as "*function", are
// no elements and give null like any unknown path.
const ElementFormat *element(const QString &path)
{
    return format().byPath.value(path);
}

// For paths written in the code: a path the table lacks throws, where element() returns null.
const ElementFormat &elementAt(const char *path)
{
    const ElementFormat *e = element(QString::fromLatin1(path));
    if (!e)
        throw std::logic_error(std::string("the description format has no element ") + path);
    return *e;
}

// In the order of the element rows, so a parent always comes before its children.
const QVector<const ElementFormat *> &elements()
{
    return format().elements;
}

const QVector<const ValueSet *> &valueSets()
{
    return format().valueSets;
}

// The position of a name here is the nameIndex of the elements and attributes that bear it, so the
// list must not be sorted or filtered where those indexes are used.
const QStringList &names()
{
    return format().names;
}

// Recognises attributes that belong to XML itself and not to the format: namespace declarations
// and those of the schema instance, such as xsi:schemaLocation. The test goes by the literal
// prefix, so the schema instance namespace is recognised only when bound to xsi. The colon in
// "xmlns:" keeps a name like xmlnsExtra from matching.
bool isXmlAttribute(const QString &name)
{
    return name == QLatin1String("xmlns") || name.startsWith(QLatin1String("xmlns:")) ||
           name.startsWith(QLatin1String("xsi:"));
}

QString valueTypeName(ValueType type)
{
    // There is no default case, so that compilers which check switches over enumerations can point
    // here when a value type is added.
    switch (type) {
    case ValueType::Text:
        return QStringLiteral("text");
    case ValueType::Integer:
        return QStringLiteral("integer");
    case ValueType::Decimal:
        return QStringLiteral("decimal");
    case ValueType::Boolean:
        return QStringLiteral("boolean");
    case ValueType::Choice:
        return QStringLiteral("one of");
    case ValueType::ChoiceList:
        return QStringLiteral("list of");
    }
    // Reached only with a value that none of the cases names.
    return QString();
}

} // namespace DescriptionFormat
} // namespace CodeGen
