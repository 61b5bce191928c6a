#include "model/DataTypeInfo_p.h"
#include "reader/DescriptionFormat_p.h"
#include "diagnostics/Report_p.h"
#include "diagnostics/Suggestion_p.h"
#include "model/TypeMapping_p.h"

#include <WexLogger/IWexLogger.h>

#include <QList>
#include <QString>
#include <QtGlobal>

using CodeGen::CompleteTopicTypeInformation;
using CodeGen::DataTypeInfo;
using CodeGen::EnumInformation;
using CodeGen::IdlData;
using CodeGen::StructBuilder;

namespace {

// IDL texts with fixed translations, tried in this order before sequences, enumerations and
// structures. A bounded row takes the bare name and its bounded forms (string, string<16>): a
// topic type named stringPair is no string.
struct BasicType
{
    const char *idlType;
    bool isBounded;
    const char *ddsType;
    const char *sqlType;
    const char *cppType;
    bool isPod;
};

// clang-format off
const BasicType basicTypes[] = {
    // idlType            bounded ddsType                 sqlType             cppType         pod
    {"sequence<octet>",   false,  "std::vector<uint8_t>", "bytea",            "QByteArray",   false},
    {"boolean",           false,  "bool",                 "boolean",          "bool",         true},
    {"char",              false,  "char",                 "char",             "char",         true},
    // A wide character is one Unicode character: a one-character column holds every one.
    {"wchar",             false,  "wchar_t",              "char",             "wchar_t",      true},
    {"double",            false,  "double",               "double precision", "double",       true},
    // The Qt side keeps every real number as a double, as the column does.
    {"float",             false,  "float",                "double precision", "double",       true},
    {"long",              false,  "int32_t",              "integer",          "qint32",       true},
    {"long long",         false,  "rti::core::int64",     "bigint",           "qint64",       true},
    {"short",             false,  "int16_t",              "smallint",         "qint16",       true},
    // The IDL 4 integers of fixed width are the classic ones of their size; int8 has none.
    {"int8",              false,  "int8_t",               "smallint",         "qint8",        true},
    {"int16",             false,  "int16_t",              "smallint",         "qint16",       true},
    {"int32",             false,  "int32_t",              "integer",          "qint32",       true},
    {"int64",             false,  "rti::core::int64",     "bigint",           "qint64",       true},
    // Unsigned types get the signed column type one size up, which holds every value; 64 bits
    // need a decimal column.
    {"octet",             false,  "uint8_t",              "smallint",         "quint8",       true},
    {"uint8",             false,  "uint8_t",              "smallint",         "quint8",       true},
    {"unsigned short",    false,  "uint16_t",             "integer",          "quint16",      true},
    {"uint16",            false,  "uint16_t",             "integer",          "quint16",      true},
    {"unsigned long",     false,  "uint32_t",             "bigint",           "quint32",      true},
    {"uint32",            false,  "uint32_t",             "bigint",           "quint32",      true},
    {"unsigned long long",false,  "rti::core::uint64",    "numeric(20)",      "quint64",      true},
    {"uint64",            false,  "rti::core::uint64",    "numeric(20)",      "quint64",      true},
    {"string",            true,   "std::string",          "text",             "std::string",  false},
    {"wstring",           true,   "std::wstring",         "text",             "std::wstring", false},
};
// clang-format on

// A row's texts made once: every member of a basic type shares them instead of each type
// object holding its own copies.
struct BasicTexts
{
    const BasicType *row;
    QString idlType;
    QString ddsType;
    QString sqlType;
    QString cppType;
};

const QList<BasicTexts> &basicTexts()
{
    static const QList<BasicTexts> texts = [] {
        QList<BasicTexts> result;
        for (const BasicType &row : basicTypes)
            result.append({&row, QString::fromLatin1(row.idlType), QString::fromLatin1(row.ddsType),
                           QString::fromLatin1(row.sqlType), QString::fromLatin1(row.cppType)});
        return result;
    }();
    return texts;
}

const BasicTexts *basicType(const QString &idlType)
{
    for (const BasicTexts &texts : basicTexts()) {
        if (texts.row->isBounded
                ? CodeGen::isBoundedName(idlType, QLatin1String(texts.row->idlType))
                : idlType == texts.idlType)
            return &texts;
    }
    return nullptr;
}

thread_local const CodeGen::ResolvingMember *t_resolvingMember = nullptr;

// The type of the member under resolution names nothing the build knows: the member would
// silently become an integer column.
void reportUnresolved(const QString &idlType, CodeGen::StructBuilder *structBuilder)
{
    using namespace CodeGen;
    const ResolvingMember *resolving = ResolvingMember::current();
    if (!resolving || !resolving->member)
        return;
    QStringList documented;
    if (const DescriptionFormat::AttributeFormat *attribute =
            DescriptionFormat::element(QStringLiteral("service/topicTypes/topicType/column"))
                ->attribute(QStringLiteral("idlType"));
        attribute && attribute->values)
        documented = attribute->values->values;
    const QList<CompleteTopicTypeInformation> topicTypes = structBuilder->topicTypeInformations();
    const QList<EnumInformation> enumerations = structBuilder->enumInformations();
    UnresolvedTypeHints once;
    UnresolvedTypeHints &hints = resolving->hints ? *resolving->hints : once;
    const QString closest = hints.closest(idlType, documented, topicTypes, enumerations);
    CODEGEN_REPORT(Wex::WexLoggerBootstrap::getWexRootLogger().getLogger("CodeGen.StructBuilder"),
                   Error)
            .at(resolving->member->location)
        << QStringLiteral("Can not resolve type '%1' of member %2 of topic type %3: it is no basic "
                          "type, topic type or enumeration%4")
               .arg(idlType, resolving->member->name, resolving->topic->name,
                    closest.isEmpty() ? QString()
                                      : QStringLiteral("; did you mean '%1'?").arg(closest));
}

// Anything the factory does not recognise: the text itself on both C++ sides, an integer column.
QSharedPointer<DataTypeInfo> plainType(const QString &name, const QString &idlType)
{
    return QSharedPointer<DataTypeInfoSimple>::create(name, idlType, idlType,
                                                      QStringLiteral("integer"), idlType, true);
}

// Members of a structure of another service name their types relative to that service.
QString memberServiceOf(const CompleteTopicTypeInformation &ctti)
{
    const int separator = int(ctti.name.indexOf(QLatin1String("::")));
    return separator < 0 ? QString() : ctti.name.left(separator);
}

} // namespace

namespace CodeGen {

DataTypeInfo::DataTypeInfo(const QString &name, bool isPod) : m_name(name), m_isPod(isPod)
{
}

DataTypeInfo::~DataTypeInfo() = default;

QString DataTypeInfo::name() const
{
    return m_name;
}

QString DataTypeInfo::cppTypeConstRef() const
{
    return isPod() ? cppType() : QLatin1String("const ") + cppType() + QLatin1String(" &");
}

bool DataTypeInfo::isPod() const
{
    return m_isPod;
}

bool DataTypeInfo::isSequence() const
{
    return false;
}

bool DataTypeInfo::isStructure() const
{
    return false;
}

QList<QSharedPointer<DataTypeInfo>> DataTypeInfo::member() const
{
    return {};
}

QSharedPointer<DataTypeInfo> DataTypeInfo::innerDataType() const
{
    return {};
}

QSharedPointer<DataTypeInfo> DataTypeInfo::fromIdlDataType(const QString &name,
                                                           const QString &idlType,
                                                           StructBuilder *structBuilder,
                                                           const QString &svcName)
{
    // A bounded octet sequence holds bytes like the unbounded one.
    const QString basicText = DataTypeInfoSequence::isOctetSequence(idlType)
                                  ? QStringLiteral("sequence<octet>")
                                  : idlType;
    if (const BasicTexts *basic = basicType(basicText)) {
        return QSharedPointer<DataTypeInfoSimple>::create(
            name, idlType, basic->ddsType, basic->sqlType, basic->cppType, basic->row->isPod);
    }
    // A text like "sequence" alone or a structure named sequenceInfo has no element type; it
    // goes on like any other name.
    if (idlType.startsWith(QLatin1String("sequence")) &&
        !DataTypeInfoSequence::elementText(idlType).isEmpty())
        return QSharedPointer<DataTypeInfoSequence>::create(name, idlType, structBuilder, svcName);
    if (!structBuilder)
        return plainType(name, idlType);

    const QString qualified = svcName.isEmpty() || idlType.contains(QLatin1String("::"))
                                  ? idlType
                                  : svcName + QLatin1String("::") + idlType;
    const EnumInformation ei = structBuilder->enumInformationByType(qualified, true, false);
    if (ei.isValid()) {
        // Another service's enumeration is named with its service wherever it is used, in a
        // sequence as much as in a plain member, and never merges with an own one of that name.
        const QString enumType =
            qualified.contains(QLatin1String("::")) && !ei.serviceName.isEmpty()
                ? ei.serviceName + QLatin1String("::") + ei.enumName
                : ei.enumName;
        return QSharedPointer<DataTypeInfoSimple>::create(
            name, idlType, enumType, QStringLiteral("integer"), enumType, true);
    }
    if (structBuilder->topicTypeInformationByStructType(qualified, true).isValid()) {
        return QSharedPointer<DataTypeInfoStructure>::create(name, idlType, structBuilder,
                                                             qualified);
    }
    reportUnresolved(idlType, structBuilder);
    return plainType(name, idlType);
}

ResolvingMember::ResolvingMember(const TopicTypeInformationBase *topic,
                                 const IdlColumnInformation *member, UnresolvedTypeHints *hints)
    : topic(topic), member(member), hints(hints), m_outer(t_resolvingMember)
{
    t_resolvingMember = this;
}

QString UnresolvedTypeHints::closest(const QString &word, const QStringList &documented,
                                     const QList<CompleteTopicTypeInformation> &topicTypes,
                                     const QList<EnumInformation> &enumerations)
{
    auto found = m_words.find(word);
    if (found == m_words.end())
        found = m_words.emplace(word, Word(word)).first;
    Word &w = found->second;
    // Shorter lists than read before are other lists: read them afresh.
    if (w.documentedRead > documented.size() || w.topicTypesRead > topicTypes.size() ||
        w.enumerationsRead > enumerations.size())
        w = Word(word);
    for (; w.documentedRead < documented.size(); ++w.documentedRead)
        w.documented.consider(documented.at(w.documentedRead));
    for (; w.topicTypesRead < topicTypes.size(); ++w.topicTypesRead)
        w.topicTypes.consider(topicTypes.at(w.topicTypesRead).name);
    for (; w.enumerationsRead < enumerations.size(); ++w.enumerationsRead)
        w.enumerations.consider(enumerations.at(w.enumerationsRead).enumName);
    // Of equally near names, the one of the earlier list, as in one pass over them joined.
    const NearestName *best = &w.documented;
    for (const NearestName *list : {&w.topicTypes, &w.enumerations}) {
        if (list->distance() < best->distance())
            best = list;
    }
    return best->name();
}

ResolvingMember::~ResolvingMember()
{
    t_resolvingMember = m_outer;
}

const ResolvingMember *ResolvingMember::current()
{
    return t_resolvingMember;
}

} // namespace CodeGen

DataTypeInfoIdl::DataTypeInfoIdl(const QString &name, const QString &idlType, bool isPod)
    : DataTypeInfo(name, isPod), m_idlType(idlType)
{
}

QString DataTypeInfoIdl::idlType() const
{
    return m_idlType;
}

DataTypeInfoSimple::DataTypeInfoSimple(const QString &name, const QString &idlType,
                                       const QString &ddsType, const QString &sqlType,
                                       const QString &cppType, bool isPod)
    : DataTypeInfoIdl(name, idlType, isPod), m_ddsType(ddsType), m_sqlType(sqlType),
      m_cppType(cppType)
{
}

QString DataTypeInfoSimple::ddsType() const
{
    return m_ddsType;
}

QString DataTypeInfoSimple::sqlType() const
{
    return m_sqlType;
}

QString DataTypeInfoSimple::cppType() const
{
    return m_cppType;
}

DataTypeInfoStructure::DataTypeInfoStructure(const QString &name, const QString &idlType,
                                             StructBuilder *structBuilder,
                                             const QString &qualifiedType)
    : DataTypeInfoSimple(name, idlType, QString(), idlType, qualifiedType, false)
{
    const CompleteTopicTypeInformation found =
        structBuilder->topicTypeInformationByStructType(qualifiedType, true);
    // The factory found this structure a moment ago and the caches never lose an entry.
    Q_ASSERT(found.isValid());

    // The found topic type carries its members' types, resolved against the structure's own
    // service; taking them keeps a deep type tree linear to build and shares equal objects.
    const QString memberService = memberServiceOf(found);
    const CodeGen::ResolvingMember none(nullptr, nullptr);
    m_member.reserve(found.members.size());
    for (const IdlData &member : found.members) {
        m_member.append(member.dataTypeInfo
                            ? member.dataTypeInfo
                            : DataTypeInfo::fromIdlDataType(member.name, member.type, structBuilder,
                                                            memberService));
        m_nesting = qMax(m_nesting, 1 + typeNesting(m_member.constLast().data()));
    }
    m_serviceName = found.serviceName;
    const QString servicePrefix = m_serviceName + QLatin1String("::");
    m_ddsType = found.name.startsWith(servicePrefix) ? found.name : servicePrefix + found.name;
}

bool DataTypeInfoStructure::isStructure() const
{
    return true;
}

QList<QSharedPointer<DataTypeInfo>> DataTypeInfoStructure::member() const
{
    return m_member;
}

DataTypeInfoSequence::DataTypeInfoSequence(const QString &name, const QString &idlType,
                                           StructBuilder *structBuilder, const QString &svcName)
    : DataTypeInfoIdl(name, idlType, false)
{
    const QString element = elementText(idlType);
    // The factory makes sequences only of texts with an element type.
    Q_ASSERT(!element.isEmpty());
    m_innerDataType =
        DataTypeInfo::fromIdlDataType(QStringLiteral("inner"), element, structBuilder, svcName);
    Q_ASSERT(m_innerDataType);
    m_nesting = 1 + typeNesting(m_innerDataType.data());
}

QString DataTypeInfoSequence::elementText(const QString &idlType, bool *bounded)
{
    if (bounded)
        *bounded = false;
    const qsizetype open = idlType.indexOf(QLatin1Char('<'));
    const qsizetype close = idlType.lastIndexOf(QLatin1Char('>'));
    if (open < 0 || close <= open)
        return {};
    // A bounded sequence, sequence<long, 16>, gives its bound after the last comma that is not
    // inside the brackets of a nested type (sequence<sequence<long, 4>, 16>). The element type
    // is what comes before; the bound stays readable in the type's IDL text.
    qsizetype boundComma = -1;
    int depth = 0;
    for (qsizetype i = open + 1; i < close; ++i) {
        const QChar c = idlType.at(i);
        if (c == QLatin1Char('<'))
            ++depth;
        else if (c == QLatin1Char('>'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0)
            boundComma = i;
    }
    if (boundComma < 0)
        return idlType.mid(open + 1, close - open - 1);
    if (bounded)
        *bounded = true;
    return idlType.mid(open + 1, boundComma - open - 1).trimmed();
}

bool DataTypeInfoSequence::isOctetSequence(const QString &idlType)
{
    if (idlType == QLatin1String("sequence<octet>"))
        return true;
    bool bounded = false;
    return idlType.startsWith(QLatin1String("sequence")) &&
           elementText(idlType, &bounded) == QLatin1String("octet") && bounded;
}

QString DataTypeInfoSequence::ddsType() const
{
    return QLatin1String("std::vector<") + m_innerDataType->ddsType() + QLatin1Char('>');
}

QString DataTypeInfoSequence::sqlType() const
{
    return QStringLiteral("jsonb");
}

QString DataTypeInfoSequence::cppType() const
{
    return QLatin1String("std::vector<") + m_innerDataType->cppType() + QLatin1Char('>');
}

QString DataTypeInfoSequence::cppTypeConstRef() const
{
    return QLatin1String("const std::vector<") + m_innerDataType->cppType() + QLatin1String("> &");
}

bool DataTypeInfoSequence::isSequence() const
{
    return true;
}

QSharedPointer<DataTypeInfo> DataTypeInfoSequence::innerDataType() const
{
    return m_innerDataType;
}

int typeNesting(const DataTypeInfo *t)
{
    if (const auto *structure = dynamic_cast<const DataTypeInfoStructure *>(t))
        return structure->nesting();
    if (const auto *sequence = dynamic_cast<const DataTypeInfoSequence *>(t))
        return sequence->nesting();
    return 0;
}
