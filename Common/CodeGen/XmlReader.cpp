/*
 * Reads a service description from XML into the members of a reader. readServiceFile clears the
 * previous read, takes over state from a parent reader if there is one, parses the document and
 * then reads the root attributes before the sections. The attribute helpers throw
 * XmlReaderException on missing or malformed values; readSections turns that into a false result
 * with an error string, while the root attributes let it through to the caller. During the
 * outermost read on a thread, a thread-local cache supplies the attribute texts that the records
 * keep.
 */
#include <CodeGen/XmlReader.h>

#include "TextCache_p.h"
#include "XmlGuard_p.h"
#include "XmlReader_p.h"

#include <WexLogger/IWexLogger.h>

#include <QDomDocument>
#include <QFile>

#include <optional>

namespace CodeGen {

XmlReaderException::~XmlReaderException() = default;

// Both table and column of the referencing side must match. The first match wins, null entries in
// the list are skipped, and a column without a foreign key gives a null pointer.
QSharedPointer<ForeignKeyInformation>
TableInformation::fkInformationForColumn(const QString &tableName, const QString &columnName) const
{
    for (const QSharedPointer<ForeignKeyInformation> &fk : foreignKeys) {
        if (fk && fk->source.columnName == columnName && fk->source.tableName == tableName)
            return fk;
    }
    return {};
}

// Entries without static content sort first, then by name, and primaryTable decides between equal
// names. Each later field is compared only when the earlier ones are equal, which keeps the order
// consistent for sorting and sorted containers.
bool ServiceStructInformation::operator<(const ServiceStructInformation &other) const
{
    if (hasStaticContent != other.hasStaticContent)
        return !hasStaticContent;
    if (name != other.name)
        return name < other.name;
    return primaryTable < other.primaryTable;
}

TopicTypeInformationBase::~TopicTypeInformationBase() = default;

bool TopicTypeInformationBase::isValid() const
{
    return !name.isEmpty();
}

// Only the name counts, so two types with the same name are equivalent to a sorted container even
// if their other contents differ.
bool TopicTypeInformationBase::operator<(const TopicTypeInformationBase &other) const
{
    return name < other.name;
}

TopicTypeInformation::~TopicTypeInformation() = default;

XmlReader::XmlReader()
    : m_logger(Wex::WexLoggerBootstrap::getWexRootLogger().getLogger("CodeGen.XmlReader")),
      m_sharedState(QSharedPointer<SharedReadState>::create())
{
}

XmlReader::~XmlReader() = default;

namespace {

struct ExerciseDependencyWord
{
    const char *word;
    ExerciseDependency value;
};

// clang-format off
const ExerciseDependencyWord exerciseDependencyWords[] = {
    {"global",            Global},
    {"exercise",          Exercise},
    {"globalandexercise", GlobalAndExercise},
};
// clang-format on

} // namespace

// Combines a comma-separated list into one value by OR-ing the flag of each known word, ignoring
// case. Words are compared whole and untrimmed, so the list is written without spaces; an unknown
// word adds nothing. Empty text gives Undefined.
ExerciseDependency XmlReader::string2ExerciseDependency(const QString &str)
{
    if (str.isEmpty())
        return Undefined;
    unsigned int result = Undefined;
    const QStringList parts = str.toLower().split(QLatin1Char(','));
    for (const QString &part : parts) {
        for (const ExerciseDependencyWord &w : exerciseDependencyWords) {
            if (part == QLatin1String(w.word))
                result |= w.value;
        }
    }
    return static_cast<ExerciseDependency>(result);
}

namespace {

// The attribute's text as the document holds it (shared with the document): for a text that
// is only looked at, never kept.
QString documentText(const QDomElement &element, const QString &attributeName, bool bOptional)
{
    // One look-up for presence and value, without a handle on the attribute node: a missing
    // attribute gives back this very text (the same data, not merely equal text), which a
    // present one never does.
    static const QString missing = QStringLiteral("\x01missing");
    QString value = element.attribute(attributeName, missing);
    if (value.constData() != missing.constData())
        return value;
    // An attribute that is present but empty was already returned above. The exception therefore
    // reports absence only, and a required attribute may still be empty.
    if (bOptional)
        return QString();
    throw XmlReaderException(QStringLiteral("Element %1 has no attribute %2")
                                 .arg(element.tagName(), attributeName));
}

// The texts the records of the read under way share; null outside a read. A reader is used by
// one thread at a time, and a read from inside a read (another service's file) shares the
// outer read's texts.
thread_local TextCache *t_recordTexts = nullptr;

// Provides the shared record texts for the lifetime of the outermost read.
class RecordTextsScope
{
public:
    RecordTextsScope()
    {
        // Only the scope that finds no cache installs one. A nested scope leaves m_texts empty, so
        // its destructor keeps the pointer that the outer read still uses.
        if (!t_recordTexts) {
            m_texts.emplace(64, 8192);
            t_recordTexts = &*m_texts;
        }
    }
    ~RecordTextsScope()
    {
        if (m_texts)
            t_recordTexts = nullptr;
    }
    // The thread's pointer refers into this object, and the destructor of a copy would clear it
    // while the original is still in use.
    RecordTextsScope(const RecordTextsScope &) = delete;
    RecordTextsScope &operator=(const RecordTextsScope &) = delete;

private:
    // Holds a value only in the scope that installed the pointer, so it also records which scope
    // has to clear it.
    std::optional<TextCache> m_texts;
};

} // namespace

QString XmlReader::getAttribute(const QDomElement &element, const QString &attributeName,
                                bool bOptional)
{
    const QString value = documentText(element, attributeName, bOptional);
    if (value.isEmpty())
        return value;
    // The records get texts of their own instead of sharing the document's: shared texts would
    // stay scattered over the document's memory after it is freed, and the freed space, cut
    // into small pieces between them, could not be reused for the model.
    return t_recordTexts ? t_recordTexts->text(value) : QString(value.constData(), value.size());
}

// Expects a decimal number, where anything but 0 is true: "1" and "-3" give true, the word "true"
// throws. Empty text gives the default, even for a required attribute.
bool XmlReader::getAttributeBool(const QDomElement &element, const QString &attributeName,
                                 bool bOptional, bool defaultValue)
{
    const QString text = documentText(element, attributeName, bOptional);
    if (text.isEmpty())
        return defaultValue;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw XmlReaderException(QStringLiteral("Can not parse boolean value: ") + text);
    return value != 0;
}

// Tries decimal first and hexadecimal only if that fails: "10" is 10, "1F" is 31 and "0x10" is 16.
// A hexadecimal value made of decimal digits alone therefore needs the 0x prefix.
int XmlReader::getAttributeInt(const QDomElement &element, const QString &attributeName,
                               bool bOptional, int defaultValue)
{
    const QString text = documentText(element, attributeName, bOptional);
    if (text.isEmpty())
        return defaultValue;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (ok)
        return value;
    // Read as unsigned so that all 32 bits can be given: "FFFFFFFF" is accepted here and becomes
    // -1 in the cast, where toInt would report an overflow.
    const uint hexValue = text.toUInt(&ok, 16);
    if (ok)
        return static_cast<int>(hexValue);
    throw XmlReaderException(QStringLiteral("Can not parse int value: ") + text);
}

// Lets one reader read several files in turn. m_errorString and m_groupNames are not touched: the
// error text is meaningful only after a failed read, and readRootAttributes sets or clears the
// groups itself.
void XmlReader::reset()
{
    m_externalXmlInformations.clear();
    m_idlFiles.clear();
    m_xmlFiles.clear();
    m_usedServices.clear();
    m_fullServiceName2Abbreviation.clear();
    m_svcNamespace.clear();
    m_svcAbbr.clear();
    m_svcProcNames.clear();
    m_customRecordReplay = false;
    // Holds only until the root attributes are read; a file without exerciseDependency then
    // replaces it with Undefined.
    m_exerciseDependency = Exercise;
    m_dbClassTables.clear();
    m_struct2BaseClass.clear();
    m_structsToGenerate.clear();
    m_idlStructsToGenerate.clear();
    m_tables.clear();
    m_views.clear();
    m_enumerations.clear();
    m_functionTopics.clear();
    m_externalTopicTypes.clear();
    m_customFunctions.clear();
    m_prio = 0;
    m_svcDevMode = false;
    m_enumerationIndex.clear();
    m_unreadableServices.clear();
}

bool XmlReader::parseDocument(QFile &file, QDomDocument &document, QString &errorText)
{
    XmlGuard::Failure failure;
    if (XmlGuard::readDocument(&file, &document, &failure))
        return true;
    errorText = QStringLiteral("Error parsing service file '%1': %2 at %3:%4")
                    .arg(file.fileName(), failure.reason, QString::number(failure.line),
                         QString::number(failure.column));
    return false;
}

// Returns false with m_errorString set when the file is missing, can not be opened or parsed,
// lacks a namespace or has a faulty section. Other faults in the root attributes leave as
// XmlReaderException, so a caller has to handle both.
bool XmlReader::readServiceFile(const QString &svcFile, const QString &idlServiceInfoFile,
                                const XmlReader *parent)
{
    reset();
    // Has to follow reset(), which clears most of the members filled here. Sharing the parent's
    // m_sharedState lets both readers see the same set of services under way; a read without a
    // parent starts with a fresh one.
    if (parent) {
        m_idlFiles = parent->m_idlFiles;
        m_xmlFiles = parent->m_xmlFiles;
        m_fullServiceName2Abbreviation = parent->m_fullServiceName2Abbreviation;
        m_externalXmlInformations = parent->m_externalXmlInformations;
        m_sharedState = parent->m_sharedState;
    } else {
        m_sharedState = QSharedPointer<SharedReadState>::create();
    }

    loadIdlInfofile(idlServiceInfoFile);

    if (!QFile::exists(svcFile)) {
        // A caller that reads errorString() after a failure must find this read's reason,
        // not an earlier file's.
        m_errorString = QStringLiteral("Service file '%1' not found!").arg(svcFile);
        WEX_LOG(m_logger, Error) << "Service file '" << svcFile << "' not found!";
        return false;
    }
    QFile file(svcFile);
    if (!file.open(QIODevice::ReadOnly)) {
        m_errorString = QStringLiteral("Can not open service file '%1' for reading: %2")
                            .arg(svcFile, file.errorString());
        WEX_LOG(m_logger, Error) << m_errorString;
        return false;
    }
    WEX_LOG(m_logger, Info) << "SvcFile: " << svcFile;

    QDomDocument document;
    QString parseError;
    if (!parseDocument(file, document, parseError)) {
        m_errorString = parseError;
        WEX_LOG(m_logger, Error) << m_errorString;
        return false;
    }
    file.close();

    const QDomElement root = document.documentElement();
    // Tested here so that a file of another kind ends in a false result with a clear message.
    // Without this, getAttribute would throw for the missing namespace.
    if (!root.hasAttribute(QStringLiteral("namespace"))) {
        m_errorString = QStringLiteral("Xml file '%1' is not a valid service file: service "
                                       "name/namespace is missing")
                            .arg(svcFile);
        WEX_LOG(m_logger, Error) << m_errorString;
        return false;
    }

    // Must exist before the first getAttribute call below, so that the root attributes already
    // take their texts from the cache, and lasts until the sections are read.
    RecordTextsScope recordTexts;
    // Deliberately outside the section handling: callers get these failures as exceptions.
    readRootAttributes(root);

    // The earlier value is put back instead of plain false, so a read started while this reader is
    // already reading does not end the outer one's state.
    const bool wasReading = m_readInProgress;
    m_readInProgress = true;
    // Needs m_svcNamespace, so the root attributes have to be read first.
    UnderWayGuard underWay(m_sharedState->servicesUnderWay, m_svcNamespace);
    const bool ok = readSections(root);
    m_readInProgress = wasReading;
    return ok;
}

void XmlReader::readRootAttributes(const QDomElement &root)
{
    // Namespace, abbreviation and procNames are required and throw when absent; the attributes
    // after them are optional.
    m_svcNamespace = getAttribute(root, QStringLiteral("namespace"), false);
    m_svcAbbr = getAttribute(root, QStringLiteral("abbreviation"), false).toLower();
    m_svcProcNames = getAttribute(root, QStringLiteral("procNames"), false).split(QLatin1Char(','));
    m_customRecordReplay = getAttributeBool(root, QStringLiteral("customRecordReplay"), true, false);

    const QString devMode = getAttribute(root, QStringLiteral("devMode"), true);
    // Compared exactly, so "True" or "yes" leaves development mode off without an error.
    m_svcDevMode = devMode == QLatin1String("1") || devMode == QLatin1String("true");
    WEX_LOG(m_logger, Info) << "devMode: " << m_svcDevMode;

    const QString groups = getAttribute(root, QStringLiteral("groups"), true);
    if (!groups.isEmpty()) {
        // Empty entries are dropped: "Core,,Master" gives two names.
        m_groupNames = groups.split(QLatin1Char(','), Qt::SkipEmptyParts);
        WEX_LOG(m_logger, Info) << "groups: " << groups;
    } else {
        // Needed because reset() leaves the groups alone; a reader used again would otherwise keep
        // those of the previous file.
        m_groupNames.clear();
    }

    m_exerciseDependency =
        string2ExerciseDependency(getAttribute(root, QStringLiteral("exerciseDependency"), true));
    // Only a warning: the read goes on with the values as given.
    if ((m_groupNames.contains(QLatin1String("Core")) ||
         m_groupNames.contains(QLatin1String("Master"))) &&
        !isServiceExerciseIndependent()) {
        WEX_LOG(m_logger, Warning)
            << "Service " << m_svcNamespace
            << " is not marked as exercise independent but should be started in group Core/Master";
    }
    WEX_LOG(m_logger, Info) << "exerciseDependency: "
                            << static_cast<unsigned int>(m_exerciseDependency);

    if (root.hasAttribute(QStringLiteral("prio")))
        m_prio = root.attribute(QStringLiteral("prio")).toInt(); // 0 when not a number
}

// Runs the section parsers in the order of the table, whatever order the document has. The first
// one that throws ends the read: later sections stay unread, and what earlier ones stored remains
// in the members.
bool XmlReader::readSections(const QDomElement &root)
{
    struct Section
    {
        const char *tag;
        const char *errorPrefix;
        void (XmlReader::*read)(const QDomElement &);
    };
    // clang-format off
    static const Section sections[] = {
        {"dbServiceStructs",   "Error parsing dbServiceStructs: ",     &XmlReader::parseDBSserviceStructs},
        {"tables",             "Error parsing dbtables: ",             &XmlReader::parseDBTables},
        {"views",              "Error parsing dbviews: ",              &XmlReader::parseDBViews},
        {"enumerations",       "Error parsing enumerations: ",         &XmlReader::parseEnumerations},
        {"customDtcFunctions", "Error parsing custom dtc functions: ", &XmlReader::parseCustomDtcFunctions},
        {"topicTypes",         "Error parsing idl strucs: ",           &XmlReader::parseTopicTypes},
        {"functionTopics",     "Error parsing function topics: ",      &XmlReader::parseFunctionTopics},
    };
    // clang-format on

    for (const Section &section : sections) {
        // A section missing from the document reaches its parser as a null element, so every
        // parser listed above has to cope with one.
        try {
            (this->*section.read)(root.firstChildElement(QLatin1String(section.tag)));
        } catch (const XmlReaderException &e) {
            m_errorString = QLatin1String(section.errorPrefix) + QString::fromUtf8(e.what());
            WEX_LOG(m_logger, Error) << m_errorString;
            return false;
        }
    }
    return true;
}

} // namespace CodeGen
