// The concrete topic member types behind CodeGen::DataTypeInfo. Users only see the base class
// through shared pointers; these classes stay inside the library.
#pragma once

#include "diagnostics/Suggestion_p.h"

#include <CodeGen/StructBuilder.h>

#include <QList>
#include <QSharedPointer>
#include <QString>

#include <unordered_map>

namespace CodeGen {

// "Did you mean" for member types that name nothing known. Many members may name the same
// unknown type, and a build only ever adds topic types and enumerations at the ends of its
// lists: each word keeps its nearest name in each list and how far it has read it, so asking
// again reads only what was added since. A build starting again clears it.
class UnresolvedTypeHints
{
public:
    // The first of the nearest names in the order documented types, topic types, enumerations,
    // as one closestName over the three lists joined; empty when none is near enough.
    QString closest(const QString &word, const QStringList &documented,
                    const QList<CompleteTopicTypeInformation> &topicTypes,
                    const QList<EnumInformation> &enumerations);
    void clear() { m_words.clear(); }

private:
    struct Word
    {
        explicit Word(const QString &word) : documented(word), topicTypes(word), enumerations(word)
        {
        }
        NearestName documented, topicTypes, enumerations;
        qsizetype documentedRead = 0, topicTypesRead = 0, enumerationsRead = 0;
    };
    std::unordered_map<QString, Word> m_words;
};

// The topic member whose type is being resolved on this thread, so that a type that resolves
// to nothing is reported for the member that names it; none while a structure takes the
// members of another topic type (they are reported with that type).
class ResolvingMember
{
public:
    ResolvingMember(const TopicTypeInformationBase *topic, const IdlColumnInformation *member,
                    UnresolvedTypeHints *hints = nullptr);
    ~ResolvingMember();
    ResolvingMember(const ResolvingMember &) = delete;
    ResolvingMember &operator=(const ResolvingMember &) = delete;

    static const ResolvingMember *current();

    const TopicTypeInformationBase *topic;
    const IdlColumnInformation *member;
    // The build's hints, when the member is resolved by one.
    UnresolvedTypeHints *hints;

private:
    const ResolvingMember *m_outer;
};

} // namespace CodeGen

// A type given by an IDL text; the text is kept exactly as the factory received it.
class DataTypeInfoIdl : public CodeGen::DataTypeInfo
{
public:
    QString idlType() const override;

protected:
    DataTypeInfoIdl(const QString &name, const QString &idlType, bool isPod);

private:
    const QString m_idlType;
};

// A type whose middleware, SQL and C++ texts are fixed when it is made.
class DataTypeInfoSimple : public DataTypeInfoIdl
{
public:
    DataTypeInfoSimple(const QString &name, const QString &idlType, const QString &ddsType,
                       const QString &sqlType, const QString &cppType, bool isPod);

    QString ddsType() const override;
    QString sqlType() const override;
    QString cppType() const override;

protected:
    QString m_ddsType;
    QString m_sqlType;
    QString m_cppType;
};

// A topic type used as a member type. `qualifiedType` is the name under which the factory found
// the structure (the member's text, with the owning service in front when the member belongs to
// another service), so the constructor finds that same structure; it is also the C++ type, so a
// member of another service's structure names its type with that service.
class DataTypeInfoStructure : public DataTypeInfoSimple
{
public:
    DataTypeInfoStructure(const QString &name, const QString &idlType,
                          CodeGen::StructBuilder *structBuilder, const QString &qualifiedType);

    bool isStructure() const override;
    QList<QSharedPointer<CodeGen::DataTypeInfo>> member() const override;

    int nesting() const { return m_nesting; }

private:
    QList<QSharedPointer<CodeGen::DataTypeInfo>> m_member;
    QString m_serviceName;
    int m_nesting = 1;
};

// An IDL sequence; the element type is the text between the first "<" and the last ">", up to
// the bound of a bounded sequence.
class DataTypeInfoSequence : public DataTypeInfoIdl
{
public:
    DataTypeInfoSequence(const QString &name, const QString &idlType,
                         CodeGen::StructBuilder *structBuilder, const QString &svcName);

    QString ddsType() const override;
    QString sqlType() const override;
    QString cppType() const override;
    QString cppTypeConstRef() const override;
    bool isSequence() const override;
    QSharedPointer<CodeGen::DataTypeInfo> innerDataType() const override;

    // The element text of a sequence type text, without the bound of a bounded sequence; empty
    // when the text has no "<" before a later ">" or nothing between them. `bounded` tells
    // whether a bound was cut off.
    static QString elementText(const QString &idlType, bool *bounded = nullptr);
    // sequence<octet>, bounded or not: bytes, not a sequence of numbers.
    static bool isOctetSequence(const QString &idlType);

    int nesting() const { return m_nesting; }

private:
    QSharedPointer<CodeGen::DataTypeInfo> m_innerDataType;
    int m_nesting = 1;
};

// Levels of structures and sequences in t, t itself included; 0 for a plain value. Releasing a
// type recurses once per level, so the builder refuses types nested too deep.
int typeNesting(const CodeGen::DataTypeInfo *t);
