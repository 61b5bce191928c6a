#include <CodeGen/StructBuilder.h>

#include <WexLogger/IWexLogger.h>

namespace CodeGen {

bool StructBuilder::handleTable(const ServiceStructInformation &)
{
    return false;
}

bool StructBuilder::getColumnsFromTable(const QString &, QList<ColumnInformationEx> &,
                                        QList<QString> &) const
{
    return false;
}

} // namespace CodeGen
