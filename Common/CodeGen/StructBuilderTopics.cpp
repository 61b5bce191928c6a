// Placeholder definitions of the topic type operations so the library links; replaced by the
// topic type resolution, recording tables and topic-derived tables.
#include <CodeGen/StructBuilder.h>

#include <WexLogger/IWexLogger.h>

#include <QStringList>

namespace CodeGen {

DataTypeInfo::DataTypeInfo(const QString &name, bool isPod) : m_name(name), m_isPod(isPod) {}

DataTypeInfo::~DataTypeInfo() = default;

QString DataTypeInfo::name() const
{
    return m_name;
}

QString DataTypeInfo::cppTypeConstRef() const
{
    // A POD keeps its bare C++ type and is passed by value, anything else by const reference: a
    // cppType() of QString becomes "const QString &".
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

// Gives a null pointer whatever the arguments, so a caller has to test the result before using it;
// addToSerializeFromToJsonTopics accepts null for that reason.
QSharedPointer<DataTypeInfo> DataTypeInfo::fromIdlDataType(const QString &, const QString &,
                                                           StructBuilder *, const QString &)
{
    return {};
}

CompleteTopicTypeInformation StructBuilder::topicTypeInformationByStructType(const QString &, bool)
{
    return {};
}

CompleteTopicTypeInformation StructBuilder::externalTopicTypeByStructType(const ServiceTypeStruct &)
{
    return {};
}

bool StructBuilder::handleIdlStructInfo(const TopicTypeInformation &,
                                        QList<CompleteTopicTypeInformation> &, const QString &)
{
    return false;
}

bool StructBuilder::loadExternalTopicType(const ServiceTypeStruct &)
{
    return false;
}

// Splits a type name at "::" and strips the template text around both halves.
// "sequence<Svc::Item>" splits into "sequence<Svc" and "Item>", which end up as service "Svc" and
// type "Item". A plain "Item" has no service part, so service stays empty.
StructBuilder::ServiceTypeStruct
StructBuilder::extractServiceAndTypeFromTypename(const QString &type) const
{
    ServiceTypeStruct result;
    const QStringList parts = type.split(QLatin1String("::"));
    QString servicePart;
    QString typePart;
    // An empty name also lands here, because splitting it gives one empty part: both fields come
    // back empty and no warning is logged.
    if (parts.size() == 1) {
        typePart = parts.at(0);
    } else if (parts.size() == 2) {
        servicePart = parts.at(0);
        typePart = parts.at(1);
    } else {
        // Three or more parts, as in "A::B::C", are not resolved. The result is returned with
        // neither field assigned, so the warning is what sets this case apart from an empty name.
        WEX_LOG(m_logger, Warning) << "Error parsing type: " << type;
        return result;
    }
    const int lt = servicePart.indexOf(QLatin1Char('<'));
    // Keeps what follows the first '<', up to a second one if there is one. For "sequence<Svc" lt
    // is 8 and next is -1, so mid(9, -1) takes everything to the end, "Svc".
    if (lt >= 0) {
        const int next = servicePart.indexOf(QLatin1Char('<'), lt + 1);
        servicePart = servicePart.mid(lt + 1, next < 0 ? -1 : next - lt - 1);
    }
    // Cuts at the first '>', so several closing brackets go at once: "Item>>" becomes "Item".
    const int gt = typePart.indexOf(QLatin1Char('>'));
    if (gt >= 0)
        typePart = typePart.left(gt);
    result.service = servicePart;
    result.type = typePart;
    return result;
}

CompleteTableInformation StructBuilder::completeTableInformation(const CompleteTopicTypeInformation &)
{
    return {};
}

CompleteTableInformation StructBuilder::getRecordingTopicTable(const QString &)
{
    return {};
}

QMap<QString, CompleteTableInformation> StructBuilder::getRecordingTopicTables()
{
    return {};
}

CompleteTableInformation StructBuilder::getRecordingTopicTable(const CompleteTopicTypeInformation &,
                                                               const MemberInformation &)
{
    return {};
}

MemberInformation StructBuilder::getRecordPrimaryKey() const
{
    return {};
}

bool StructBuilder::buildJSonStructureInformationFromIdlData(const CompleteTopicTypeInformation &)
{
    return false;
}

QVector<MemberInformation>
StructBuilder::buildDbTableInformationFromIdlData(const CompleteTopicTypeInformation &,
                                                  const QString &, const QString &,
                                                  const QString &)
{
    return {};
}

// Accepts null as well, since the argument is never looked at.
void StructBuilder::addToSerializeFromToJsonTopics(const QSharedPointer<DataTypeInfo> &) {}

} // namespace CodeGen
