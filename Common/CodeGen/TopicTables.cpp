// Table columns and JSON descriptions derived from topic types: nested structures are flattened
// into prefixed columns, sequences and optional structures are carried as JSON.
#include <CodeGen/StructBuilder.h>

#include "DataTypeInfo_p.h"
#include "Report_p.h"
#include "UnderWay_p.h"

#include <WexLogger/IWexLogger.h>

#include <QScopeGuard>

namespace CodeGen {

namespace {

// Columns a PostgreSQL table can hold.
constexpr int MaxTopicTableColumns = 1600;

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
    // The type table knows the byte sequence by its unbounded name only.
    mi.cpp.type = DataTypeInfoSequence::isOctetSequence(m.type) ? QStringLiteral("sequence<octet>")
                                                                : m.type;
    mi.cpp.usedForCppStruct = true;
    mi.cpp.isOptional = m.isOptional;
    return mi;
}

// Written as toJson(M), read back as fromJson<D>(V) with the middleware type D.
void applyJsonForm(MemberInformation &mi, const QString &ddsType)
{
    mi.cpp.type = ddsType;
    mi.cpp.toJsonPre = QStringLiteral("toJson(");
    mi.cpp.toJsonPost = QStringLiteral(")");
    mi.cpp.fromVariantPre2 = QLatin1String("fromJson<") + ddsType + QLatin1String(">(");
    mi.cpp.fromVariantPost = QStringLiteral(")");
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

bool StructBuilder::derivationCycle(const QString &name)
{
    if (!m_derivationsInProgress.contains(name))
        return false;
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
    CODEGEN_REPORT(m_logger, Error)
        << QStringLiteral("Topic type '%1' nests structures and base types more than %2 levels "
                          "deep")
               .arg(m_derivationsInProgress.first(), QString::number(MaxTopicTypeNesting));
    return true;
}

// A table stops at the columns PostgreSQL holds, but structures nested twice per level that
// hold no column multiply the walk all the same, and every type along a long chain of base types
// takes the columns of the whole chain: a few kilobytes of description could ask for millions of
// steps. One build derives at most this many columns and nested structures, far above real
// descriptions (the 16,000-table benchmark derives about 142,000).
constexpr qint64 MaxDerivationWork = 500000;

bool StructBuilder::derivationTooLarge(const QString &name, bool outermost)
{
    if (m_derivationWork <= MaxDerivationWork)
        return false;
    if (outermost) {
        CODEGEN_REPORT(m_logger, Error) << QStringLiteral(
                                        "Topic type '%1' derives more than %2 columns and nested "
                                        "structures in this build")
                                        .arg(name, QString::number(MaxDerivationWork));
    }
    return true;
}

QVector<MemberInformation> StructBuilder::buildDbTableInformationFromIdlData(
    const CompleteTopicTypeInformation &ctti, const QString &tableName,
    const QString &columnNamePrefix, const QString &cppStructure)
{
    QVector<MemberInformation> columns;
    const bool outermost = m_derivationsInProgress.isEmpty();
    if (outermost)
        m_derivedColumnsCut = false;
    ++m_derivationWork;
    if (!ctti.isValid() || m_derivedColumnsCut || derivationCycle(ctti.name) ||
        derivationTooDeep() || derivationTooLarge(ctti.name, outermost))
        return columns;
    const UnderWay underWay(m_derivationsInProgress, ctti.name);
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
        if (outermost && m_derivedColumnsCut) {
            CODEGEN_REPORT(m_logger, Error)
                << QStringLiteral("Topic type '%1' gives more than %2 table columns; the rest "
                                  "are left out")
                       .arg(ctti.name, QString::number(MaxTopicTableColumns));
        }
    });

    // Taken over whole rather than appended: along a chain of base types, appending would copy
    // every column once per level.
    if (!ctti.baseValueType.isEmpty()) {
        columns = buildDbTableInformationFromIdlData(memberStructure(ctti, ctti.baseValueType),
                                                     tableName, columnNamePrefix, cppStructure);
    }

    columns.reserve(columns.size() + ctti.members.size());
    for (const IdlData &m : ctti.members) {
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
            // Only the JSON data types that the element structure registers are wanted, and a
            // second walk over the same structure would register nothing new.
            if (!m_walkedElementStructures.contains(elementType.name)) {
                m_walkedElementStructures.insert(elementType.name);
                buildDbTableInformationFromIdlData(elementType, tableName, columnNamePrefix,
                                                   m.name);
            }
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
        columns.append(std::move(mi));
        ++m_derivationWork;
    }
    if (derivationTooLarge(ctti.name, outermost))
        return {};
    full();
    return columns;
}

bool StructBuilder::buildJSonStructureInformationFromIdlData(
    const CompleteTopicTypeInformation &ctti)
{
    if (!ctti.isValid())
        return false;
    if (m_jsonStructureInformation.contains(ctti.name))
        return true;
    const bool outermost = m_derivationsInProgress.isEmpty();
    ++m_derivationWork;
    if (derivationCycle(ctti.name) || derivationTooDeep() ||
        derivationTooLarge(ctti.name, outermost))
        return false;
    const UnderWay underWay(m_derivationsInProgress, ctti.name);

    // The base type gets its own description; its members are not repeated here.
    if (!ctti.baseValueType.isEmpty() &&
        !buildJSonStructureInformationFromIdlData(memberStructure(ctti, ctti.baseValueType)))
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
            members.append(mi);
            continue;
        }

        const QSharedPointer<DataTypeInfo> element = sequenceElement(m);
        if (isJsonElement(element)) {
            if (element->isStructure()) {
                const CompleteTopicTypeInformation elementType =
                    memberStructure(ctti, element->idlType());
                if (!elementType.isValid()) {
                    CODEGEN_REPORT(m_logger, Warning) << "Can not find structure '" << m.type << "'";
                } else if (!buildJSonStructureInformationFromIdlData(elementType)) {
                    return false;
                }
            }
            mi.db.datatype = QStringLiteral("jsonb");
            applyJsonForm(mi, m.dataTypeInfo->ddsType());
            members.append(mi);
            continue;
        }

        mi.enumeration = memberEnumeration(ctti, m);
        fixupCustomDbDatatypes(mi, members);
        fixupQVariantConversions(mi);
        members.append(mi);
    }
    m_jsonStructureInformation.insert(ctti.name, members);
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
