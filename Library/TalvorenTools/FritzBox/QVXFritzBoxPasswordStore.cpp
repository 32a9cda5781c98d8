/*
 * Forwards lookup and installation of the password store to one process-wide holder, which the box
 * model asks anew at each use.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPasswordStore.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxProcessWide.h"

std::shared_ptr<QVXFritzBoxPasswordStore> QVXFritzBoxPasswordStore::current()
{
    return QVXFritzBoxProcessWide<QVXFritzBoxPasswordStore>::current();
}

void QVXFritzBoxPasswordStore::install(std::shared_ptr<QVXFritzBoxPasswordStore> store)
{
    QVXFritzBoxProcessWide<QVXFritzBoxPasswordStore>::install(std::move(store));
}
