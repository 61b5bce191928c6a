// Topic types resolved member by member, with the two caches for the service's own topic types
// and those of other services.
#include <CodeGen/StructBuilder.h>

#include "diagnostics/Report_p.h"
#include "model/DataTypeInfo_p.h"
#include "model/PackedMembers_p.h"
#include "model/UnderWay_p.h"

#include <WexLogger/IWexLogger.h>

#include <QStringList>

#include <utility>

namespace {

// IDL basic types no column, C++ member or JSON value of the generated code holds exactly.
bool isUnsupportedIdlType(const QString &idlType)
{
    return idlType == QLatin1String("long double");
}

// The basic type a member's type ends in, through any sequences; null for structures and
// enumerations.
const CodeGen::DataTypeInfo *elementType(const CodeGen::DataTypeInfo *type)
{
    // A `sequence<sequence<double>>` takes two turns and gives `double`; the result is null when
    // the type itself or an inner type is null, so callers test it first. It is not owned and
    // lasts only as long as the member's data type.
    while (type && type->isSequence())
        type = type->innerDataType().data();
    return type;
}

// A mistake in the description that the author must mend.
void descriptionError(Wex::IWexLogger &logger, const QString &text)
{
    CODEGEN_REPORT(logger, Error) << text;
}

} // namespace

namespace CodeGen {

// A plain name gives an empty service. A name of more than two parts gives neither field, only a
// warning.
StructBuilder::ServiceTypeStruct
StructBuilder::extractServiceAndTypeFromTypename(const QString &type) const
{
    ServiceTypeStruct result;
    // Most names are plain; they come back whole without splitting (the result of one part).
    if (!type.contains(QLatin1String("::"))) {
        result.type = type;
        return result;
    }
    const QStringList parts = type.split(QLatin1String("::"));
    if (parts.size() == 1) {
        result.type = type;
        return result;
    }
    if (parts.size() > 2) {
        CODEGEN_REPORT(m_logger, Warning) << "Error parsing type: " << type;
        return result;
    }
    QString servicePart = parts.at(0);
    QString typePart = parts.at(1);
    // The split can cut through a sequence text: `sequence<nav::Pose>` gives `sequence<nav` and
    // `Pose>`. Here the service part becomes `nav`, and the cut at '>' below makes the type part
    // `Pose`.
    const qsizetype lt = servicePart.indexOf(QLatin1Char('<'));
    if (lt >= 0) {
        const qsizetype next = servicePart.indexOf(QLatin1Char('<'), lt + 1);
        servicePart = servicePart.mid(lt + 1, next < 0 ? -1 : next - lt - 1);
    }
    const qsizetype gt = typePart.indexOf(QLatin1Char('>'));
    if (gt >= 0)
        typePart.truncate(gt);
    result.service = servicePart;
    result.type = typePart;
    return result;
}

QHash<QString, int> *
StructBuilder::topicTypeIndex(const QList<CompleteTopicTypeInformation> &cache) const
{
    QHash<QString, int> *index = nullptr;
    // The cache is recognised by its address, so callers must pass the member list itself; a copy
    // gets no index and is searched from front to back.
    if (&cache == &m_topicTypeInfos)
        index = &m_topicTypeIndex;
    else if (&cache == &m_externalTopicTypes)
        index = &m_externalTopicTypeIndex;
    // Names are unique per cache and entries are only appended, so an index matches its cache
    // exactly when the sizes agree; a cache reset by a new build is indexed again here.
    if (index && index->size() != cache.size()) {
        index->clear();
        for (int i = 0; i < int(cache.size()); ++i) {
            // The first entry of a name wins, as in the linear search of topicTypePosition.
            if (!index->contains(cache.at(i).name))
                index->insert(cache.at(i).name, i);
        }
    }
    return index;
}

int StructBuilder::topicTypePosition(const QList<CompleteTopicTypeInformation> &cache,
                                     const QString &name) const
{
    if (const QHash<QString, int> *index = topicTypeIndex(cache))
        return index->value(name, -1);
    for (int i = 0; i < int(cache.size()); ++i) {
        if (cache.at(i).name == name)
            return i;
    }
    return -1;
}

void StructBuilder::enterTopicType(QList<CompleteTopicTypeInformation> &cache,
                                   const CompleteTopicTypeInformation &ctti)
{
    // Fetched before the append, while the sizes still agree. Fetched afterwards, the index would
    // be one short and rebuilt in full for every new type. With 3 entries in both, the new type
    // gets position 3 and both end at 4.
    QHash<QString, int> *index = topicTypeIndex(cache);
    cache.append(ctti);
    if (index)
        index->insert(ctti.name, int(cache.size()) - 1);
}

// Besides reporting, this raises the counter by which each handleIdlStructInfo call under way
// learns that a type it needs was refused.
bool StructBuilder::topicTypeCycle(const QString &name)
{
    if (!m_topicTypesInProgress.contains(name))
        return false;
    ++m_topicTypeCycles;
    // Only the loop itself is shown: with X, A, B in progress and A asked for again, the text is
    // `A -> B -> A`, without X.
    const QStringList cycle = m_topicTypesInProgress.mid(m_topicTypesInProgress.indexOf(name))
                              << name;
    CODEGEN_REPORT(m_logger, Error) << QStringLiteral("Topic type '%1' refers to itself: %2")
                                           .arg(name, cycle.join(QLatin1String(" -> ")));
    return true;
}

// Looks in the cache first and asks the reader only for a type not yet entered, which is then
// resolved and cached on the spot. Every failure gives a default-constructed result, which callers
// detect with isValid().
CompleteTopicTypeInformation StructBuilder::topicTypeInformationByStructType(const QString &type,
                                                                             bool checkExternals)
{
    WEX_LOG(m_logger, Debug) << "topicTypeInformationByStructType(" << type << ")";
    if (type.isEmpty())
        return {};

    const ServiceTypeStruct sts = extractServiceAndTypeFromTypename(type);
    if (sts.isExternalType()) {
        if (!checkExternals)
            return {};
        return externalTopicTypeByStructType(sts);
    }

    const int position = topicTypePosition(m_topicTypeInfos, type);
    if (position >= 0)
        return m_topicTypeInfos.at(position);

    WEX_LOG(m_logger, Debug) << "Type '" << type
                             << "' not found in idlStructs - maybe not yet exported or an enum";
    // This local map keeps the found entry alive while handleIdlStructInfo works on it by
    // reference.
    const QMap<QString, TopicTypeInformation> ownTopicTypes =
        m_xmlReader->getIdlStructInformation();
    const auto found = ownTopicTypes.constFind(type);
    // The name must equal the map key, because the type is entered under its own name. Were they
    // to differ, the repeated lookup at the end would miss the cache and resolve the type again
    // without end.
    if (found == ownTopicTypes.constEnd() || found->name != type) {
        CODEGEN_REPORT(m_logger, Error) << "Could not find type '" << type << "' in idlStructs";
        return {};
    }
    WEX_LOG(m_logger, Debug) << "Found not yet exported type " << type;
    if (topicTypeCycle(type) || !handleIdlStructInfo(*found, m_topicTypeInfos, QString()))
        return {};
    return topicTypeInformationByStructType(type, true);
}

CompleteTopicTypeInformation
StructBuilder::externalTopicTypeByStructType(const ServiceTypeStruct &sts)
{
    const QString fqType = sts.fqType();
    WEX_LOG(m_logger, Debug) << "externalTopicTypeByStructType " << fqType;
    const int position = topicTypePosition(m_externalTopicTypes, fqType);
    if (position >= 0)
        return m_externalTopicTypes.at(position);
    if (topicTypeCycle(fqType) || !loadExternalTopicType(sts))
        return {};
    // The loaded type is entered under the name the reader gave it; ask once more, never again.
    if (topicTypePosition(m_externalTopicTypes, fqType) < 0)
        return {};
    // The position was just confirmed, so this second call ends at the cache.
    return externalTopicTypeByStructType(sts);
}

bool StructBuilder::loadExternalTopicType(const ServiceTypeStruct &sts)
{
    WEX_LOG(m_logger, Debug) << "loadExternalTopicType(" << sts.fqType() << ")";
    const TopicTypeInformation tti = m_xmlReader->loadExternalTopicType(sts.service, sts.type);
    if (!tti.isValid()) {
        WEX_LOG(m_logger, Debug) << "Could not find external topic '" << sts.fqType() << "'";
        return false;
    }
    return handleIdlStructInfo(tti, m_externalTopicTypes, sts.service);
}

// Resolves each member's type, which may lead back here for the structures it names, so those are
// entered before the type that holds them. A refused type is never cached, and a later request for
// it resolves and reports it again.
bool StructBuilder::handleIdlStructInfo(const TopicTypeInformation &tti,
                                        QList<CompleteTopicTypeInformation> &destination,
                                        const QString &svcName)
{
    // Keeps names unique in the cache, on which the size test in topicTypeIndex rests.
    if (topicTypePosition(destination, tti.name) >= 0)
        return true;
    // A type whose members lead back to it would be resolved without end; it is not entered,
    // and neither is any type that contains it.
    if (topicTypeCycle(tti.name))
        return false;
    // Counted like a cycle, so the types under way that need this one are not entered either.
    const auto tooDeep = [this, &tti](const QString &name) {
        ++m_topicTypeCycles;
        CODEGEN_REPORT(m_logger, Error).at(tti.location)
            << QStringLiteral("Topic type '%1' nests structures and sequences more than %2 levels "
                              "deep")
                   .arg(name, QString::number(MaxTopicTypeNesting));
        return false;
    };
    if (m_topicTypesInProgress.size() > MaxTopicTypeNesting)
        return tooDeep(m_topicTypesInProgress.first());
    const UnderWay underWay(m_topicTypesInProgress, tti.name);
    // A refusal deeper down shows as a changed count. If A holds B and B holds A, both start at 0;
    // the second request for A makes it 1, so B is refused and then A as well.
    const int cyclesBefore = m_topicTypeCycles;

    CompleteTopicTypeInformation ctti(static_cast<const TopicTypeInformationBase &>(tti));
    ctti.members.reserve(tti.columns.size());
    for (const IdlColumnInformation &column : tti.columns) {
        IdlData member(column);
        {
            const ResolvingMember resolving(&tti, &column, &m_packed->typeHints);
            const DiagnosticContext context(column.location);
            member.dataTypeInfo =
                DataTypeInfo::fromIdlDataType(column.name, column.type, this, svcName);
        }
        // Taken before the move, which empties `member`; the entry in the list keeps the object
        // alive.
        const DataTypeInfo *type = member.dataTypeInfo.data();
        ctti.members.append(std::move(member));
        const DataTypeInfo *basic = elementType(type);
        if (basic && isUnsupportedIdlType(basic->idlType())) {
            descriptionError(m_logger,
                             QStringLiteral("Topic type '%1', member '%2': the IDL type '%3' is "
                                            "not supported, no database column or JSON value "
                                            "keeps its values; use double")
                                 .arg(tti.name, column.name, basic->idlType()));
            return false;
        }
        if (column.isKey && column.isOptional) {
            CODEGEN_REPORT(m_logger, Error).at(column.location)
                << "Column option isKey & isOptional are mutually exclusive!";
            CODEGEN_REPORT(m_logger, Error).at(column.location)
                << "Change column '" << tti.name << "." << column.name
                << "'' to have either key or optional parameter ";
            return false;
        }
        // Checked after each member, since its data type alone need not reveal that a structure
        // inside was refused.
        if (m_topicTypeCycles != cyclesBefore)
            return false;
        // The stack counts only types being resolved now. A member whose structure came from the
        // cache added nothing to it, so the depth of the finished type is measured too.
        if (typeNesting(type) > MaxTopicTypeNesting)
            return tooDeep(tti.name);
    }

    // For service `nav`, base type `Base` becomes `nav::Base`, so later lookups search that
    // service. The base type is not resolved here; a chain of base types that loops is caught by
    // derivationCycle when columns or JSON descriptions are derived.
    if (!svcName.isEmpty() && !ctti.baseValueType.isEmpty() &&
        !ctti.baseValueType.contains(QLatin1String("::")))
        ctti.baseValueType = svcName + QLatin1String("::") + ctti.baseValueType;
    ctti.serviceName = svcName.isEmpty() ? m_xmlReader->getServiceNamespace() : svcName;

    // Entered last, after every check, so lookups never see a type with only some of its members.
    enterTopicType(destination, ctti);
    return true;
}

} // namespace CodeGen
