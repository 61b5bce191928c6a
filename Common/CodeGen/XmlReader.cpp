#include <CodeGen/XmlReader.h>

#include <WexLogger/IWexLogger.h>

namespace CodeGen {

XmlReader::XmlReader()
    : m_logger(Wex::WexLoggerBootstrap::getWexRootLogger().getLogger("CodeGen.XmlReader"))
{
}

XmlReader::~XmlReader() = default;

} // namespace CodeGen
