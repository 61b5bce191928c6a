// The service description format as data: every element the reader knows, where it may stand,
// its attributes and the fixed value sets some of them take. Not installed.
//
// This is the one list of known names and of the rules of their values. The readers read every
// attribute through its row (required, default, value set), checks of a description ("unknown
// element", "did you mean") look names up here; docs/service-description.md and
// schema/service-description.xsd describe the same format, and tests hold them in agreement. An
// element is known by its place, not by its name alone: a `column` of a table, of a constraint and
// of a topic type take different attributes, so each has a format of its own, reached from its
// parent's.
#pragma once

#include <CodeGen/codegen_base_export.h>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

namespace CodeGen {
namespace DescriptionFormat {

// How the reader takes an attribute's text.
enum class ValueType {
    Text,       // as written, possibly empty
    Integer,    // decimal, else hexadecimal; empty counts as absent
    Decimal,    // decimal only; empty or anything else counts as absent
    Boolean,    // an integer: 0 false, any other number true; empty counts as absent
    Choice,     // one word of a value set
    ChoiceList, // words of a value set separated by ","
};

// How often a child element is read under its parent.
enum class Occurs {
    Optional,   // the first one is read, later ones are ignored
    One,        // the first one is read and one must be there
    Any,        // all are read, none needed
    AtLeastOne, // all are read, one needed
};

// The words an attribute of type Choice or ChoiceList knows.
struct CODEGEN_BASE_EXPORT ValueSet
{
    QString id;         // e.g. "referentialIntegrity"
    QStringList values; // as the documentation spells them
    Qt::CaseSensitivity caseSensitivity = Qt::CaseSensitive;
    // A value that starts with one of these is known too: bounded strings ("string<32>") and
    // sequences ("sequence<long>").
    QStringList prefixes;
    // A value outside the set may still name a type (a topic type or enumeration of this or
    // another service); whether it does is known only once types are resolved.
    bool otherNamesAllowed = false;
    // What the reader makes of a word outside the set, completing "... is read as ...";
    // empty when such a word fails the read or the build instead.
    QString unknownReadAs;

    // Whether one word (one item of a list, without its blanks) is a known value.
    bool isKnown(const QString &word) const;
    // The known value a word stands for, in the documentation's spelling; empty when the word
    // is not one of the values (also for words known only through a prefix).
    QString canonical(const QString &word) const;

private:
    friend struct Format;
    QHash<QString, QString> m_byKey; // folded word -> documentation spelling
};

struct CODEGEN_BASE_EXPORT AttributeFormat
{
    QString name;
    int nameIndex = -1; // in names()
    bool required = false;
    ValueType type = ValueType::Text;
    // The value a missing or empty attribute is read as, as the file would write it; empty when
    // there is none (a text then reads as written, a missing one as empty text). Every Integer,
    // Decimal and Boolean attribute has one.
    QString defaultValue;
    // defaultValue as a number, for Integer, Decimal and Boolean attributes.
    int defaultNumber = 0;
    const ValueSet *values = nullptr; // Choice and ChoiceList only
};

struct ElementFormat;

struct CODEGEN_BASE_EXPORT ChildFormat
{
    const ElementFormat *element = nullptr;
    Occurs occurs = Occurs::Any;
};

struct CODEGEN_BASE_EXPORT ElementFormat
{
    QString name;
    int nameIndex = -1; // in names()
    // Names from the root down, joined by "/": "service/tables/table/column".
    QString path;
    const ElementFormat *parent = nullptr;
    QVector<AttributeFormat> attributes; // in reading order
    QVector<ChildFormat> children;       // in reading order

    // The attribute of this name; null when the element has none of that name.
    const AttributeFormat *attribute(const QString &name) const;
    // The attribute of this name, for a reader that finds its rows once and keeps them: a name
    // the table lacks is a fault of the program, and throws std::logic_error.
    const AttributeFormat &attributeAt(const char *name) const;
    // The format of a child element of this name here; null when none may stand here.
    const ElementFormat *child(const QString &name) const;
    // The child element of this name, for a reader that finds its rows once and keeps them: a
    // name the table lacks is a fault of the program, and throws std::logic_error.
    const ElementFormat &childAt(const char *name) const;
    // How often that child is read; Occurs::Any when there is no such child.
    Occurs childOccurs(const QString &name) const;
    QStringList attributeNames() const;
    QStringList childNames() const;

private:
    friend struct Format;
    QHash<QString, int> m_attributeIndex;
    QHash<QString, int> m_childIndex;
};

// The root element, `service`.
CODEGEN_BASE_EXPORT const ElementFormat &root();
// The element at a path ("service/topicTypes/topicType"); null when there is none.
CODEGEN_BASE_EXPORT const ElementFormat *element(const QString &path);
// The element at a path, for a reader that finds its rows once and keeps them: a path the table
// lacks is a fault of the program, and throws std::logic_error.
CODEGEN_BASE_EXPORT const ElementFormat &elementAt(const char *path);
// Every element, parents before their children, siblings in reading order.
CODEGEN_BASE_EXPORT const QVector<const ElementFormat *> &elements();
// Every value set, in the order of first use.
CODEGEN_BASE_EXPORT const QVector<const ValueSet *> &valueSets();
// Every name of an element or attribute, each once: a reader looks the names of a document up
// once per document, by these indexes, instead of once per element.
CODEGEN_BASE_EXPORT const QStringList &names();

// Attributes that belong to XML rather than to the format, on any element: name-space
// declarations (xmlns, xmlns:xsi) and schema-instance attributes (xsi:noNamespaceSchemaLocation)
// with which editors find the schema. The reader ignores them, and nothing warns about them.
CODEGEN_BASE_EXPORT bool isXmlAttribute(const QString &name);

// Names of the value types as the documentation writes them.
CODEGEN_BASE_EXPORT QString valueTypeName(ValueType type);

} // namespace DescriptionFormat
} // namespace CodeGen
