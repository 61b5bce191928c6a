// Table columns and JSON descriptions derived from topic types: nested structures are flattened
// into prefixed columns, sequences and optional structures are carried as JSON.
#include <CodeGen/StructBuilder.h>

#include "model/DataTypeInfo_p.h"
#include "diagnostics/Report_p.h"
#include "model/PackedMembers_p.h"
#include "model/UnderWay_p.h"

#include <WexLogger/IWexLogger.h>

#include <QHash>
#include <QScopeGuard>

#include <utility>

namespace CodeGen {

namespace {

// Columns a PostgreSQL table can hold.
constexpr int MaxTopicTableColumns = 1600;

// The IDL 4 integers of fixed width by the C++ names the type table knows them under: as column
// types of a table, int8 is PostgreSQL's bigint and the others are no type at all.
QString typeTableName(const QString &idlType)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("int8"), QStringLiteral("qint8")},
        {QStringLiteral("uint8"), QStringLiteral("quint8")},
        {QStringLiteral("int16"), QStringLiteral("qint16")},
        {QStringLiteral("uint16"), QStringLiteral("quint16")},
        {QStringLiteral("int32"), QStringLiteral("qint32")},
        {QStringLiteral("uint32"), QStringLiteral("quint32")},
        {QStringLiteral("int64"), QStringLiteral("qint64")},
        {QStringLiteral("uint64"), QStringLiteral("quint64")},
    };
    // The type table knows the byte sequence by its unbounded name only.
    if (DataTypeInfoSequence::isOctetSequence(idlType))
        return QStringLiteral("sequence<octet>");
    return names.value(idlType, idlType);
}

// The member as a column of `table`; the caller decides its name and C++ path.
MemberInformation topicMember(const IdlData &m, const QString &table, const QString &columnName,
                              const QString &memberName)
{
    MemberInformation mi;
    mi.isDdsKey = m.isKey;
    mi.db.table = table;
    mi.db.columnName = columnName;
    if (m.dataTypeInfo)
        mi.db.datatype = m.dataTypeInfo->sqlType();
    mi.db.canBeNull = true;
    mi.db.usedForView = true;
    mi.cpp.memberName = memberName;
    mi.cpp.type = typeTableName(m.type);
    mi.cpp.usedForCppStruct = true;
    mi.cpp.isOptional = m.isOptional;
    return mi;
}

// Written as toJson(M), read back as fromJson<D>(V) with the middleware type D; in a column
// too, where the JSON value goes in as its text (WexSqlQuery::bindValue).
void applyJsonForm(MemberInformation &mi, const QString &ddsType)
{
    mi.cpp.type = ddsType;
    mi.cpp.toVariantPre = QStringLiteral("toJson(");
    mi.cpp.toVariantPost = QStringLiteral(")");
    mi.cpp.toJsonPre = QStringLiteral("toJson(");
    mi.cpp.toJsonPost = QStringLiteral(")");
    mi.cpp.fromVariantPre2 = QLatin1String("fromJson<") + ddsType + QLatin1String(">(");
    mi.cpp.fromVariantPost = QStringLiteral(")");
}

// An optional member is a std::optional of the type its fragments were made for: absent is NULL
// in a column and null in JSON (a plain type would read back as 0 or ""). The database fragments
// convert the value inside through the support code, which leaves an absent one NULL; JSON goes
// through the support code's conversions of std::optional.
void applyOptional(MemberInformation &mi)
{
    if (!mi.cpp.isOptional)
        return;
    const QString inner = mi.cpp.type;
    mi.cpp.type = QLatin1String("std::optional<") + inner + QLatin1Char('>');
    mi.cpp.defaultValue.clear();
    mi.cpp.toVariantPost = QStringLiteral(", [](const %1 &v) { return %2v%3; })")
                               .arg(inner, mi.cpp.toVariantPre, mi.cpp.toVariantPost);
    mi.cpp.toVariantPre = QStringLiteral("optionalToQVariant(");
    mi.cpp.fromVariantPost = QStringLiteral(", [](const QVariant &v) { return %1v%2; })")
                                 .arg(mi.cpp.fromVariantPre2, mi.cpp.fromVariantPost);
    mi.cpp.fromVariantPre2 = QLatin1String("qVariantToOptional<") + inner + QLatin1String(">(");
    mi.cpp.toJsonPre.clear();
    mi.cpp.toJsonPost.clear();
    mi.cpp.fromJsonPre2 = QLatin1String("fromJson<") + mi.cpp.type + QLatin1String(">(");
    mi.cpp.fromJsonPost = QStringLiteral(")");
}

bool isStructure(const IdlData &m)
{
    return m.dataTypeInfo && m.dataTypeInfo->isStructure();
}

// The element type of a sequence member; null for any other member.
QSharedPointer<DataTypeInfo> sequenceElement(const IdlData &m)
{
    if (!m.dataTypeInfo || !m.dataTypeInfo->isSequence())
        return {};
    return m.dataTypeInfo->innerDataType();
}

// Octet sequences have their own byte-array column; every other sequence is stored as JSON.
bool isJsonElement(const QSharedPointer<DataTypeInfo> &element)
{
    return element && element->idlType() != QLatin1String("octet");
}

} // namespace

QString StructBuilder::memberTypeName(const CompleteTopicTypeInformation &owner,
                                      const QString &type) const
{
    // Topic types of other services are cached under qualified names, and their members name
    // types of that service without it.
    if (!owner.name.contains(QLatin1String("::")) || type.contains(QLatin1String("::")))
        return type;
    return owner.serviceName + QLatin1String("::") + type;
}

CompleteTopicTypeInformation
StructBuilder::memberStructure(const CompleteTopicTypeInformation &owner, const QString &type)
{
    return topicTypeInformationByStructType(memberTypeName(owner, type), true);
}

// What looking up the base type reports is about the topic type that names it.
CompleteTopicTypeInformation StructBuilder::baseStructure(const CompleteTopicTypeInformation &owner)
{
    const DiagnosticContext context(owner.location,
                                    QStringLiteral("base type of topic type ") + owner.name);
    return memberStructure(owner, owner.baseValueType);
}

QSharedPointer<EnumInformation>
StructBuilder::memberEnumeration(const CompleteTopicTypeInformation &owner, const IdlData &member)
{
    // Sequence and structure texts never name an enumeration.
    if (isStructure(member) || sequenceElement(member))
        return {};
    const EnumInformation ei =
        enumInformationByType(memberTypeName(owner, member.type), true, false);
    if (!ei.isValid())
        return {};
    return QSharedPointer<EnumInformation>::create(ei);
}

namespace {

// Keeps a topic type on the stack of derivations under way and in its set, which answers
// "under way?" without a walk down a stack up to MaxTopicTypeNesting deep.
class DerivationUnderWay
{
public:
    DerivationUnderWay(QStringList &stack, QSet<QString> &set, const QString &name)
        : m_underWay(stack, name), m_set(set), m_name(name)
    {
        m_set.insert(name);
    }
    ~DerivationUnderWay() { m_set.remove(m_name); }
    DerivationUnderWay(const DerivationUnderWay &) = delete;
    DerivationUnderWay &operator=(const DerivationUnderWay &) = delete;

private:
    UnderWay m_underWay;
    QSet<QString> &m_set;
    const QString m_name;
};

} // namespace

bool StructBuilder::derivationCycle(const QString &name)
{
    if (!m_derivationsUnderWay.contains(name))
        return false;
    m_derivationRefused = true;
    const QStringList cycle = m_derivationsInProgress.mid(m_derivationsInProgress.indexOf(name))
                              << name;
    CODEGEN_REPORT(m_logger, Error) << QStringLiteral("Topic type '%1' refers to itself: %2")
                                           .arg(name, cycle.join(QLatin1String(" -> ")));
    return true;
}

bool StructBuilder::derivationTooDeep()
{
    if (m_derivationsInProgress.size() <= MaxTopicTypeNesting)
        return false;
    m_derivationRefused = true;
    CODEGEN_REPORT(m_logger, Error)
        << QStringLiteral("Topic type '%1' nests structures and base types more than %2 levels "
                          "deep")
               .arg(m_derivationsInProgress.first(), QString::number(MaxTopicTypeNesting));
    return true;
}

// A table stops at the columns PostgreSQL holds, but structures nested twice per level that
// hold no column multiply the walk all the same: a few kilobytes of description could ask for
// millions of steps. Each derivation of a table visits at most this many members and nested
// structures, far above real topic types (a PostgreSQL table holds 1,600 columns); each starts
// with the whole amount, so deriving the same table again gives the same result.
constexpr qint64 MaxDerivationWork = 500000;

bool StructBuilder::derivationTooLarge(const QString &name, bool budgetRoot)
{
    if (m_derivationWork <= MaxDerivationWork)
        return false;
    m_derivationRefused = true;
    if (budgetRoot) {
        CODEGEN_REPORT(m_logger, Error)
            << QStringLiteral("Topic type '%1' derives more than %2 columns and nested structures")
                   .arg(name, QString::number(MaxDerivationWork));
    }
    return true;
}

qint64 StructBuilder::refusedDerivations() const
{
    return m_refusedDerivations;
}

QVector<MemberInformation> StructBuilder::buildDbTableInformationFromIdlData(
    const CompleteTopicTypeInformation &ctti, const QString &tableName,
    const QString &columnNamePrefix, const QString &cppStructure)
{
    QVector<MemberInformation> columns;
    const bool outermost = m_derivationsInProgress.isEmpty();
    if (outermost) {
        m_derivedColumnsCut = false;
        m_derivationRefused = false;
        m_derivationWork = 0;
        m_derivationBudgetDepth = 0;
    }
    const bool budgetRoot = m_derivationsInProgress.size() == m_derivationBudgetDepth;
    ++m_derivationWork;
    if (!ctti.isValid() || m_derivedColumnsCut || derivationCycle(ctti.name) ||
        derivationTooDeep() || derivationTooLarge(ctti.name, budgetRoot))
        return columns;
    const DerivationUnderWay underWay(m_derivationsInProgress, m_derivationsUnderWay, ctti.name);
    // Structures that hold the same structure twice, level upon level, double the columns with
    // every level; once more than a table can hold were derived, the whole derivation stops,
    // which also bounds the work.
    const auto full = [this, &columns] {
        if (columns.size() > MaxTopicTableColumns) {
            columns.resize(MaxTopicTableColumns);
            m_derivedColumnsCut = true;
        }
        return m_derivedColumnsCut;
    };
    const auto cutReport = qScopeGuard([this, outermost, &ctti] {
        if (!outermost)
            return;
        if (m_derivedColumnsCut) {
            CODEGEN_REPORT(m_logger, Error).at(ctti.location)
                << QStringLiteral("Topic type '%1' gives more than %2 table columns; the rest "
                                  "are left out")
                       .arg(ctti.name, QString::number(MaxTopicTableColumns));
        }
        if (m_derivedColumnsCut || m_derivationRefused)
            ++m_refusedDerivations;
    });

    // Taken over whole rather than appended: along a chain of base types, appending would copy
    // every column once per level.
    if (!ctti.baseValueType.isEmpty()) {
        columns = buildDbTableInformationFromIdlData(baseStructure(ctti), tableName,
                                                     columnNamePrefix, cppStructure);
    }

    // Room up front only for a list of its own: QList::reserve copies every element it holds,
    // which along a chain of base types would copy the columns below once per level. The room
    // is kept for the coordinates of points and the recording table's own key, which would
    // otherwise move every column once more.
    if (columns.isEmpty())
        columns.reserve(2 * ctti.members.size() + 1);
    for (const IdlData &m : ctti.members) {
        // Every member counts, also one that gives no column (a structure not found, one that
        // holds nothing): each may cost a record.
        ++m_derivationWork;
        if (full() || m_derivationWork > MaxDerivationWork)
            break;
        const DiagnosticContext context(m.location);
        if (isStructure(m) && !m.isOptional) {
            const CompleteTopicTypeInformation nested = memberStructure(ctti, m.type);
            if (!nested.isValid()) {
                CODEGEN_REPORT(m_logger, Error) << "Can not find structure '" << m.type << "'";
                continue;
            }
            const QString prefix = columnNamePrefix + m.name + QLatin1Char('_');
            columns.append(
                buildDbTableInformationFromIdlData(nested, tableName, camelCaseToUnderline(prefix),
                                                   cppStructure + m.name + QLatin1String("().")));
            continue;
        }

        const QSharedPointer<DataTypeInfo> element = sequenceElement(m);
        if (element && element->isStructure()) {
            const CompleteTopicTypeInformation elementType =
                memberStructure(ctti, element->idlType());
            if (!elementType.isValid()) {
                CODEGEN_REPORT(m_logger, Error) << "Can not find structure '" << m.type << "'";
                continue;
            }
            walkElementStructure(elementType, tableName, columnNamePrefix, m.name);
        }

        MemberInformation mi = topicMember(
            m, tableName, columnNamePrefix + camelCaseToUnderline(m.name), cppStructure + m.name);
        mi.enumeration = memberEnumeration(ctti, m);
        if (isJsonElement(element) || (isStructure(m) && m.isOptional)) {
            mi.db.datatype = QStringLiteral("jsonb");
            applyJsonForm(mi, m.dataTypeInfo->ddsType());
            addToSerializeFromToJsonTopics(
                element
                    ? element
                    : DataTypeInfo::fromIdlDataType(
                          mi.cpp.memberName, m.type, this,
                          ctti.name.contains(QLatin1String("::")) ? ctti.serviceName : QString()));
        } else {
            fixupCustomDbDatatypes(mi, columns);
            fixupQVariantConversions(mi);
        }
        applyOptional(mi);
        columns.append(std::move(mi));
    }
    // A refused derivation gives no columns rather than some: what it derived before the
    // refusal would be a table short of columns without saying so in its own shape.
    if (derivationTooLarge(ctti.name, budgetRoot) || (budgetRoot && m_derivationRefused))
        return {};
    full();
    return columns;
}

// Only the JSON data types that the element structure of a sequence registers are wanted; its
// columns are discarded, so neither its cut at the columns of a table nor its work touch the
// table being derived. A second walk over the same structure would register nothing new, unless
// the first was refused: then each later walk is refused alike.
void StructBuilder::walkElementStructure(const CompleteTopicTypeInformation &elementType,
                                         const QString &tableName, const QString &prefix,
                                         const QString &memberName)
{
    if (m_walkedElementStructures.contains(elementType.name))
        return;
    m_walkedElementStructures.insert(elementType.name);
    const qint64 work = std::exchange(m_derivationWork, 0);
    const bool cut = std::exchange(m_derivedColumnsCut, false);
    const bool refused = std::exchange(m_derivationRefused, false);
    const int budgetDepth =
        std::exchange(m_derivationBudgetDepth, int(m_derivationsInProgress.size()));
    buildDbTableInformationFromIdlData(elementType, tableName, prefix, memberName);
    if (m_derivationRefused)
        m_walkedElementStructures.remove(elementType.name);
    m_derivationWork = work;
    m_derivedColumnsCut = cut;
    m_derivationRefused = refused || m_derivationRefused;
    m_derivationBudgetDepth = budgetDepth;
}

// Needs no bound of its own work: each description is built once and kept, and a walk that
// fails stops at the first failure.
bool StructBuilder::buildJSonStructureInformationFromIdlData(
    const CompleteTopicTypeInformation &ctti)
{
    if (!ctti.isValid())
        return false;
    if (m_packed->json.contains(ctti.name))
        return true;
    const bool outermost = m_derivationsInProgress.isEmpty();
    if (outermost)
        m_derivationRefused = false;
    const auto countRefusal = qScopeGuard([this, outermost] {
        if (outermost && m_derivationRefused)
            ++m_refusedDerivations;
    });
    if (derivationCycle(ctti.name) || derivationTooDeep())
        return false;
    const DerivationUnderWay underWay(m_derivationsInProgress, m_derivationsUnderWay, ctti.name);

    // The base type gets its own description; its members are not repeated here.
    if (!ctti.baseValueType.isEmpty() &&
        !buildJSonStructureInformationFromIdlData(baseStructure(ctti)))
        return false;

    QVector<MemberInformation> members;
    members.reserve(ctti.members.size());
    for (const IdlData &m : ctti.members) {
        const DiagnosticContext context(m.location);
        MemberInformation mi = topicMember(m, ctti.name, camelCaseToUnderline(m.name), m.name);
        if (isStructure(m)) {
            const CompleteTopicTypeInformation nested = memberStructure(ctti, m.type);
            if (!nested.isValid()) {
                CODEGEN_REPORT(m_logger, Error) << "Can not find structure '" << m.type << "'";
                continue;
            }
            if (!buildJSonStructureInformationFromIdlData(nested))
                return false;
            applyJsonForm(mi, m.dataTypeInfo->ddsType());
            applyOptional(mi);
            members.append(std::move(mi));
            continue;
        }

        const QSharedPointer<DataTypeInfo> element = sequenceElement(m);
        if (isJsonElement(element)) {
            if (element->isStructure()) {
                const CompleteTopicTypeInformation elementType =
                    memberStructure(ctti, element->idlType());
                if (!elementType.isValid()) {
                    CODEGEN_REPORT(m_logger, Warning)
                        << "Can not find structure '" << m.type << "'";
                } else if (!buildJSonStructureInformationFromIdlData(elementType)) {
                    return false;
                }
            }
            mi.db.datatype = QStringLiteral("jsonb");
            applyJsonForm(mi, m.dataTypeInfo->ddsType());
            applyOptional(mi);
            members.append(std::move(mi));
            continue;
        }

        mi.enumeration = memberEnumeration(ctti, m);
        fixupCustomDbDatatypes(mi, members);
        fixupQVariantConversions(mi);
        applyOptional(mi);
        members.append(std::move(mi));
    }
    PackedMembers packed;
    packed.pack(members, m_packed->texts);
    m_packed->json.insert(ctti.name, std::move(packed));
    return true;
}

void StructBuilder::addToSerializeFromToJsonTopics(const QSharedPointer<DataTypeInfo> &toAdd)
{
    if (!toAdd)
        return;
    // Reset together with the list by a new build; re-collected when the two disagree.
    if (m_serializeFromToJsonCppTypes.size() != m_serializeFromToJsonTopics.size()) {
        m_serializeFromToJsonCppTypes.clear();
        for (const QSharedPointer<DataTypeInfo> &entry : std::as_const(m_serializeFromToJsonTopics))
            m_serializeFromToJsonCppTypes.insert(entry->cppType());
    }
    const QString cppType = toAdd->cppType();
    if (m_serializeFromToJsonCppTypes.contains(cppType))
        return;
    m_serializeFromToJsonCppTypes.insert(cppType);
    m_serializeFromToJsonTopics.append(toAdd);
}

} // namespace CodeGen
