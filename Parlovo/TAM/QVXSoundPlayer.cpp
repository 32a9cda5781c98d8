/*
 * Makes sound players through a replaceable process-wide factory, with the Qt Multimedia player as
 * the default.
 */
#include "Parlovo/TAM/QVXSoundPlayer.h"

#include "Parlovo/TAM/QVXQtSoundPlayer.h"

#include <QMutex>

namespace {

QMutex factoryMutex;
QVXSoundPlayer::Factory installedFactory;

} // namespace

std::unique_ptr<QVXSoundPlayer> QVXSoundPlayer::create()
{
    Factory factory;
    {
        // Only the copy is made under the lock, so a factory may call installFactory() without
        // deadlock.
        QMutexLocker lock(&factoryMutex);
        factory = installedFactory;
    }
    if (factory)
        return factory();
    return std::make_unique<QVXQtSoundPlayer>();
}

void QVXSoundPlayer::installFactory(Factory factory)
{
    QMutexLocker lock(&factoryMutex);
    installedFactory = std::move(factory);
}
