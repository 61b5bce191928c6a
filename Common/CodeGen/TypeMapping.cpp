/*
 * Answers the type mapping calls with fixed results: the QVariant conversion step reports false,
 * the four datatype steps report true, and none of them touches the member or column list it is
 * given.
 */
#include <CodeGen/StructBuilder.h>

#include <WexLogger/IWexLogger.h>

namespace CodeGen {

bool StructBuilder::fixupQVariantConversions(MemberInformation &) const
{
    return false;
}

bool StructBuilder::fixupCustomDbDatatypes(MemberInformation &, QVector<MemberInformation> &)
{
    return true;
}

bool StructBuilder::fixupDatatypePoint2d(MemberInformation &, QVector<MemberInformation> &)
{
    return true;
}

bool StructBuilder::fixupDatatypePoint3d(MemberInformation &, QVector<MemberInformation> &)
{
    return true;
}

bool StructBuilder::fixupDatatypeIntegerArray(MemberInformation &)
{
    return true;
}

} // namespace CodeGen
