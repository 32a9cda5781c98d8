#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPasswordStore.h"

#include <QMutex>

namespace {

QMutex storeMutex;
std::shared_ptr<QVXFritzBoxPasswordStore> installedStore;

} // namespace

std::shared_ptr<QVXFritzBoxPasswordStore> QVXFritzBoxPasswordStore::current()
{
    QMutexLocker lock(&storeMutex);
    return installedStore;
}

void QVXFritzBoxPasswordStore::install(std::shared_ptr<QVXFritzBoxPasswordStore> store)
{
    QMutexLocker lock(&storeMutex);
    installedStore = std::move(store);
}
