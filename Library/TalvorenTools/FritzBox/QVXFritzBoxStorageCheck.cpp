/*
 * Both functions forward to the process-wide holder for this type; install() moves its pointer in,
 * and current() hands out shared ownership.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxStorageCheck.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxProcessWide.h"

std::shared_ptr<QVXFritzBoxStorageCheck> QVXFritzBoxStorageCheck::current()
{
    return QVXFritzBoxProcessWide<QVXFritzBoxStorageCheck>::current();
}

void QVXFritzBoxStorageCheck::install(std::shared_ptr<QVXFritzBoxStorageCheck> check)
{
    QVXFritzBoxProcessWide<QVXFritzBoxStorageCheck>::install(std::move(check));
}
