#include "Library/TalvorenTools/FritzBox/QVXFritzBoxStorageCheck.h"

#include <QMutex>

namespace {

QMutex checkMutex;
std::shared_ptr<QVXFritzBoxStorageCheck> installedCheck;

} // namespace

std::shared_ptr<QVXFritzBoxStorageCheck> QVXFritzBoxStorageCheck::current()
{
    QMutexLocker lock(&checkMutex);
    return installedCheck;
}

void QVXFritzBoxStorageCheck::install(std::shared_ptr<QVXFritzBoxStorageCheck> check)
{
    QMutexLocker lock(&checkMutex);
    installedCheck = std::move(check);
}
