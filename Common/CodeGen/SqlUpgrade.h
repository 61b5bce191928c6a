// The scripts that bring a database a service's older description created to what its newer
// description creates, in place: every row and every value of a column both versions have stays,
// sequences keep their values. Built offline from the two descriptions' generators.
#pragma once

#include <CodeGen/codegen_base_export.h>
#include <CodeGen/Diagnostics.h>
#include <CodeGen/SqlGenerator.h>

#include <QString>
#include <QStringList>

namespace CodeGen {

class CODEGEN_BASE_EXPORT SqlUpgrade
{
public:
    // Both generators have run generateData for the same exercise and stay alive and unchanged
    // while this object is used; from describes the deployed version, to the new one.
    SqlUpgrade(const SqlGenerator &from, const SqlGenerator &to);
    ~SqlUpgrade();
    SqlUpgrade(const SqlUpgrade &) = delete;
    SqlUpgrade &operator=(const SqlUpgrade &) = delete;

    // A change that loses rows or values (a table or column removed, a type that can not hold
    // every old value, a table moving between the global and the exercise schema) is refused
    // unless allowed here; allowed, it is carried out.
    void setAllowDataLoss(bool allow) { m_allowDataLoss = allow; }

    // Plans both upgrades. False, with one Error record per change refused (located at the new
    // description's element, or at the old one's for what was removed); the scripts are then
    // empty and writeSql writes nothing.
    bool generate();

    // The upgrade of the global (any value but Exercise) or the exercise schema, one statement per
    // entry: the check that the live schema is what the old description created, then the changes.
    // Empty when neither description generates anything for that schema.
    QStringList getStatements(ExerciseDependency ed) const;
    // The whole script: the dependency lines, the checks, the new description's settings for the
    // schema (grants, search path), then the changes.
    QStringList getAllSqlStmts(ExerciseDependency ed) const;
    // Writes getAllSqlStmts(ed) to filePath + abbreviation [+ "_ex_N"] + "_upgrade.sql". False,
    // with an Error record, when generate() failed or the file can not be written.
    bool writeSql(const QString &filePath, ExerciseDependency ed);
    // The file name writeSql uses, without the directory.
    QString scriptFileName(ExerciseDependency ed) const;

    // The Error records of the last generate() and of writeSql since.
    Diagnostics diagnostics() const { return m_diagnostics; }

private:
    QStringList planSchema(ExerciseDependency set);

    const SqlGenerator &m_from;
    const SqlGenerator &m_to;
    bool m_allowDataLoss = false;
    bool m_generated = false;
    QStringList m_global;
    QStringList m_exercise;
    Diagnostics m_diagnostics;
};

} // namespace CodeGen
