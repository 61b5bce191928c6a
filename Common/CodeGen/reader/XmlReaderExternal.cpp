/*
 * Locates the files of other services and reads them on demand, so that their topics and
 * enumerations can be used here. An info file fills maps from service name to abbreviation and
 * from abbreviation to path; a service they do not cover is searched for by namespace in the
 * configuration directories. loadExternalService joins these steps: it reads the file with a
 * nested XmlReader and keeps that reader, from which the look-ups then answer. The shared state
 * holds the search caches and the services whose files are being read, which is how cycles and
 * overlong chains are stopped.
 */
#include <CodeGen/XmlReader.h>

#include "diagnostics/Report_p.h"
#include "reader/XmlGuard_p.h"
#include "reader/XmlReader_p.h"

#include <WexLogger/IWexLogger.h>
#include <wextools/wextools_filesystem.h>

#include <QDirIterator>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>

namespace CodeGen {

namespace {

// The file name up to its first "." and then up to its first "_".
QString abbreviationFromFileName(const QString &fileName)
{
    // "Ord_v2.1.xml" is cut to "Ord_v2" and then to "Ord". A name that starts with "." or "_"
    // gives an empty text, which callers have to expect.
    return fileName.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('_'), 0, 0);
}

// Readable files ending in ".xml" directly inside dir, sorted by file name so that the
// result never depends on the file system's listing order.
QStringList listServiceFiles(const QString &dir)
{
    QStringList names;
    // Without the Subdirectories flag the iterator stays in dir itself. A directory that does not
    // exist simply yields no entries, so callers need not test for it.
    QDirIterator it(dir, QDir::Files | QDir::Readable | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        // The comparison respects letter case: "a.XML" is not listed.
        if (name.endsWith(QLatin1String(".xml")))
            names.append(name);
    }
    // The order matters beyond tidiness: if two files of a directory declare the same namespace,
    // findServiceFileInConfigDirs takes the first one listed.
    std::sort(names.begin(), names.end());
    QStringList paths;
    paths.reserve(names.size());
    for (const QString &name : std::as_const(names))
        paths.append(dir + QLatin1Char('/') + name);
    return paths;
}

} // namespace

// Reads one path per line into m_xmlFiles or m_idlFiles and learns service names from the
// directories on the way. An empty argument means there is no info file and is silently accepted;
// an unreadable one is warned about and leaves the maps as they are. When two lines give the same
// key, the later one wins.
void XmlReader::loadIdlInfofile(const QString &idlServiceInfoFile)
{
    if (idlServiceInfoFile.isEmpty())
        return;
    QFile file(idlServiceInfoFile);
    if (!file.open(QIODevice::ReadOnly)) {
        SourceLocation where;
        where.file = idlServiceInfoFile;
        CODEGEN_REPORT(m_logger, Warning).at(where)
            << "Could not read idl service info file " << idlServiceInfoFile;
        return;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // Checked before trimming: a comment starts in the first column.
        if (line.startsWith("--"))
            continue;
        // Also removes the carriage return that splitting at "\n" leaves on lines with Windows
        // endings.
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        const QString path = QString::fromLocal8Bit(trimmed);
        const QStringList parts = path.split(QLatin1Char('/'));
        // Done before the files are told apart, so an "_enums" file, which gets no entry in
        // m_idlFiles below, still links its directory name to an abbreviation.
        if (parts.size() > 1)
            getServiceNameInfoFromFilePath(parts);

        const QString fileName = parts.last().trimmed();
        if (fileName.endsWith(QLatin1String(".xml"))) {
            // XML keys end at the first "_" and keep their letter case, just like the
            // abbreviations, so the two can be matched directly.
            const QString key = abbreviationFromFileName(fileName);
            m_xmlFiles.insert(key, path);
            WEX_LOG(m_logger, Debug) << "xml: " << key << " = " << path;
        } else {
            // IDL keys are formed differently: only the part after the first "." is dropped, and
            // the rest is lower-cased. "Ord_Types.idl" is stored under "ord_types", whereas
            // "Ord_Types.xml" would be stored under "Ord".
            const QString key = fileName.section(QLatin1Char('.'), 0, 0).toLower();
            if (key.endsWith(QLatin1String("_enums")))
                continue;
            m_idlFiles.insert(key, path);
            WEX_LOG(m_logger, Debug) << "idl: " << key << " = " << path;
        }
    }
}

// Takes the directory directly above the file as the service name. For "idl/Orders/Ord_v1.idl" the
// parts are idl, Orders and Ord_v1.idl, which links Orders to Ord. At least two parts are needed,
// or there is no directory to read.
void XmlReader::getServiceNameInfoFromFilePath(const QStringList &parts)
{
    if (parts.size() < 2)
        return;
    const QString abbreviation = abbreviationFromFileName(parts.last());
    const QString serviceName = parts.at(parts.size() - 2);
    WEX_LOG(m_logger, Debug) << "serviceName: " << serviceName << " = " << abbreviation;
    m_fullServiceName2Abbreviation.insert(serviceName, abbreviation);
}

// Gives an empty text for a service the info file did not mention; getIdlFileForService relies on
// that to recognise it.
QString XmlReader::serviceNameAbbreviation(const QString &serviceName) const
{
    return m_fullServiceName2Abbreviation.value(serviceName);
}

// Serves both file maps, in spite of its name: the caller chooses by passing m_idlFiles or
// m_xmlFiles.
QString XmlReader::getIdlFileForService(const QMap<QString, QString> &data,
                                        const QString &serviceName) const
{
    // An unknown service has no abbreviation; it must not pick up a file stored under the
    // empty key (a file named ".xml" or "_x.xml"), which belongs to some other service.
    const QString abbreviation = serviceNameAbbreviation(serviceName);
    if (abbreviation.isEmpty())
        return QString();
    return data.value(abbreviation);
}

// Tries the abbreviation as it is, then in lower case. With "Orders/Ord.idl" the abbreviation is
// Ord but the file is stored under ord, so only the second attempt finds it.
QString XmlReader::idlFileForService(const QString &serviceName) const
{
    const QString path = getIdlFileForService(m_idlFiles, serviceName);
    if (!path.isEmpty())
        return path;
    // IDL keys are stored lower-cased while abbreviations keep the file name's letter case.
    return m_idlFiles.value(serviceNameAbbreviation(serviceName).toLower());
}

// Needs no second attempt in lower case, because XML keys are built by the same function as the
// abbreviations.
QString XmlReader::xmlFileForService(const QString &serviceName) const
{
    return getIdlFileForService(m_xmlFiles, serviceName);
}

QString XmlReader::serviceNamespaceFromFile(const QString &fn)
{
    QFile file(fn);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString ns; // stays empty: no service element, or malformed or hostile before one
    // The callback returns true to go on and false to stop, so the scan ends at the first service
    // element, even if that has no namespace attribute.
    XmlGuard::scanStartElements(&file, [&ns](const QXmlStreamReader &xml) {
        if (xml.qualifiedName() != QLatin1String("service"))
            return true;
        // toString makes a copy of its own, since the attribute data belongs to the stream reader
        // and ns outlives it.
        ns = xml.attributes().value(QLatin1String("namespace")).toString();
        return false;
    });
    return ns;
}

// Searches the "xml" folder of each configuration directory for a file whose service element
// declares this namespace. The name must not be empty: files without a namespace are cached with
// an empty one and would match. loadExternalService rules that case out.
QString XmlReader::findServiceFileInConfigDirs(const QString &serviceName)
{
    SharedReadState &state = *m_sharedState;
    const QStringList dirs = Wex::directories(Wex::ConfigFile);
    // All three caches were filled from the old directory list, and the order of directories
    // decides which file wins, so a changed list discards them together.
    if (dirs != state.searchedDirectories) {
        state.searchedDirectories = dirs;
        state.serviceFileByNamespace.clear();
        state.xmlFilesByDirectory.clear();
        state.namespaceByFile.clear();
    }
    // A hit may hold an empty path. That is a remembered failure, and it spares a second search
    // for a service that was not found.
    const auto known = state.serviceFileByNamespace.constFind(serviceName);
    if (known != state.serviceFileByNamespace.cend())
        return known.value();

    QString found;
    for (const QString &dir : dirs) {
        const QString xmlDir = dir + QLatin1String("/xml");
        auto listing = state.xmlFilesByDirectory.find(xmlDir);
        if (listing == state.xmlFilesByDirectory.end())
            listing = state.xmlFilesByDirectory.insert(xmlDir, listServiceFiles(xmlDir));
        for (const QString &path : std::as_const(listing.value())) {
            // Each file is opened at most once while the caches last. A search that stops at the
            // third file leaves three namespaces behind, and the next one opens a file only from
            // the fourth on.
            auto ns = state.namespaceByFile.find(path);
            if (ns == state.namespaceByFile.end())
                ns = state.namespaceByFile.insert(path, serviceNamespaceFromFile(path));
            if (ns.value() == serviceName) {
                found = path;
                break;
            }
        }
        // The break above leaves only the inner loop. This one ends the search, so that an earlier
        // directory takes precedence over later ones.
        if (!found.isEmpty())
            break;
    }
    state.serviceFileByNamespace.insert(serviceName, found);
    return found;
}

// Returns true exactly when m_externalXmlInformations has an entry for the service. The early
// checks answer without touching a file. A failure during the read throws if this reader is itself
// in the middle of reading, and gives false otherwise, so callers must be ready for both.
bool XmlReader::loadExternalService(const QString &serviceName)
{
    if (serviceName.isEmpty() || serviceName == m_svcNamespace)
        return false;
    if (m_externalXmlInformations.contains(serviceName))
        return true;
    // If B refers to C and C back to B, B is still listed when it is asked for again. Refusing it
    // here keeps the two from loading each other without end.
    if (m_sharedState->servicesUnderWay.contains(serviceName)) {
        CODEGEN_REPORT(m_logger, Warning)
            << "Service " << serviceName
            << " is referenced while its file is being read (reference cycle)";
        return false;
    }
    // Each service under way is a read nested in another, so this limit bounds the depth of the
    // recursion for long chains without a cycle.
    if (m_sharedState->servicesUnderWay.size() >= SharedReadState::MaxServicesUnderWay) {
        CODEGEN_REPORT(m_logger, Warning)
            << "Service " << serviceName << " is referenced through more than "
            << SharedReadState::MaxServicesUnderWay << " services whose files are being read";
        return false;
    }
    // A file that failed once is not read again; the stored path serves to repeat the warning.
    const auto unreadable = m_unreadableServices.constFind(serviceName);
    if (unreadable != m_unreadableServices.cend()) {
        CODEGEN_REPORT(m_logger, Warning) << "Error reading service file " << unreadable.value()
                                          << " for service " << serviceName;
        return false;
    }

    // The info file takes precedence; the directories are searched only if it names no XML file
    // for the service.
    QString path = xmlFileForService(serviceName);
    if (path.isEmpty())
        path = findServiceFileInConfigDirs(serviceName);
    if (path.isEmpty())
        return false;
    WEX_LOG(m_logger, Debug) << "xml file for " << serviceName << ": " << path;

    auto reader = QSharedPointer<XmlReader>::create();
    bool ok = false;
    {
        // Marks the service as being read for the length of this block. The guard's destructor
        // also runs when an exception leaves the block, so a failed read does not look like a
        // cycle later.
        UnderWayGuard underWay(m_sharedState->servicesUnderWay, serviceName);
        if (m_readInProgress) {
            // Ends the section being read, like any error of this file; the section's error
            // does not say which file it comes from.
            try {
                ok = reader->readServiceFile(path, QString(), this);
            } catch (const XmlReaderException &e) {
                SourceLocation file;
                file.file = path;
                CODEGEN_REPORT(m_logger, Error).at(file)
                    << "Error reading service file " << path << " for service " << serviceName
                    << ": " << QString::fromUtf8(e.what());
                // Has to happen before the rethrow, because the handling of !ok further down is
                // not reached on this path.
                m_unreadableServices.insert(serviceName, path);
                throw;
            }
        } else {
            // A lookup after reading answers "not found" instead of throwing at its caller.
            try {
                ok = reader->readServiceFile(path, QString(), this);
            } catch (const XmlReaderException &e) {
                CODEGEN_REPORT(m_logger, Error).at(e.location()).about(e.subject())
                    << QString::fromUtf8(e.what());
            }
        }
    }
    // Reached when the read returned false and also after the exception caught just above, which
    // left ok at false.
    if (!ok) {
        CODEGEN_REPORT(m_logger, Warning)
            << "Error reading service file " << path << " for service " << serviceName;
        m_unreadableServices.insert(serviceName, path);
        return false;
    }
    m_externalXmlInformations.insert(serviceName, reader);
    // False means loaded but not yet used; the look-ups below set it to true once they find
    // something. The test keeps an entry that is already true from being reset.
    if (!m_usedServices.contains(serviceName))
        m_usedServices.insert(serviceName, false);
    return true;
}

// Returns the topic under its qualified name, or a default record after a warning or error. The
// service is marked as used only when the topic is found.
TopicTypeInformation XmlReader::loadExternalTopicType(const QString &externalServiceName,
                                                      const QString &topicTypeName)
{
    WEX_LOG(m_logger, Debug) << "externalServiceName: " << externalServiceName
                             << ", topicTypeName: " << topicTypeName;
    if (!loadExternalService(externalServiceName)) {
        CODEGEN_REPORT(m_logger, Warning) << "Could not find service " << externalServiceName
                                          << " referenced by external topic " << topicTypeName;
        return TopicTypeInformation();
    }
    const QSharedPointer<XmlReader> reader = m_externalXmlInformations.value(externalServiceName);
    if (!reader) {
        CODEGEN_REPORT(m_logger, Error)
            << "Could not find service xml file for service '" << externalServiceName << "'";
        return TopicTypeInformation();
    }
    const auto it = reader->m_idlStructsToGenerate.constFind(topicTypeName);
    if (it != reader->m_idlStructsToGenerate.cend() && it.value().isValid()) {
        // Works on a copy, so the nested reader keeps the short name. Topic Order of service Sales
        // becomes "Sales::Order" here, while later look-ups by "Order" still succeed.
        TopicTypeInformation type = it.value();
        type.name = externalServiceName + QLatin1String("::") + type.name;
        m_externalTopicTypes.append(type);
        m_usedServices.insert(externalServiceName, true);
        return type;
    }
    CODEGEN_REPORT(m_logger, Warning)
        << "Could not find topic " << topicTypeName
        << " in external service definition for service " << externalServiceName;
    return TopicTypeInformation();
}

// Loads the service as a side effect but does not mark it as used.
bool XmlReader::findExternalService(const QString &externalServiceName)
{
    return loadExternalService(externalServiceName);
}

// The verbose flag silences only the message about a missing enumeration, for callers that have
// another way to look; a missing service is reported regardless. Unlike a topic, the enumeration
// is returned without the service name in front.
EnumInformation XmlReader::getExternalEnumeration(const QString &externalServiceName,
                                                  const QString &enumName, bool verbose)
{
    WEX_LOG(m_logger, Debug) << "externalServiceName: " << externalServiceName
                             << ", enumName: " << enumName;
    if (!loadExternalService(externalServiceName)) {
        CODEGEN_REPORT(m_logger, Warning)
            << "Could not find service '" << externalServiceName << "'"
            << " referenced by external enumeration " << enumName;
        return EnumInformation();
    }
    const QSharedPointer<XmlReader> reader = m_externalXmlInformations.value(externalServiceName);
    if (!reader) {
        CODEGEN_REPORT(m_logger, Error)
            << "Could not find service xml file for service '" << externalServiceName << "'";
        return EnumInformation();
    }
    // The index holds positions in m_enumerations, so it is valid only as long as that list is not
    // reordered after indexing.
    const auto index = reader->m_enumerationIndex.constFind(enumName);
    if (index != reader->m_enumerationIndex.cend()) {
        m_usedServices.insert(externalServiceName, true);
        return reader->m_enumerations.at(index.value());
    }
    if (verbose) {
        CODEGEN_REPORT(m_logger, Warning)
            << "Could not find enumeration " << enumName << " in external service definition for '"
            << externalServiceName << "'";
    }
    return EnumInformation();
}

EnumInformation XmlReader::getExternalEnumerationByTable(const QString &externalServiceName,
                                                         const QString &tableName)
{
    // Whoever asks has looked the service up already (getExternalEnumeration): a service that
    // could not be read was reported there and is not tried again.
    const QSharedPointer<XmlReader> reader = m_externalXmlInformations.value(externalServiceName);
    if (!reader)
        return EnumInformation();
    // A second index into the same list, keyed by table name. A miss is silent and gives a default
    // record, while a hit counts as use of the service, as in the look-up by name.
    const auto index = reader->m_enumerationTableIndex.constFind(tableName);
    if (index == reader->m_enumerationTableIndex.cend())
        return EnumInformation();
    m_usedServices.insert(externalServiceName, true);
    return reader->m_enumerations.at(index.value());
}

} // namespace CodeGen
