/*
 * Maps a tool's right to its polkit action by exact comparison; the support-files right is its own
 * action name.
 */
#include "Library/QVXHelperTool/QVXHelperToolProtocol.h"

namespace QVXHelperToolRights {

QString polkitAction(const QString &right)
{
    if (right == AdministratorRight)
        return QStringLiteral("de.wexmure.parlovoSuite.install");
    if (right == SupportFilesRight)
        return SupportFilesRight;
    return {};
}

} // namespace QVXHelperToolRights
