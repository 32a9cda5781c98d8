#pragma once

#include <QMutex>

#include <memory>

// The one object of a kind that a program installs for its whole process (the
// password store, the storage check); any thread may ask for it.
template <typename T>
class QVXFritzBoxProcessWide
{
public:
    static std::shared_ptr<T> current()
    {
        QMutexLocker lock(&mutex());
        return slot();
    }

    static void install(std::shared_ptr<T> object)
    {
        QMutexLocker lock(&mutex());
        slot() = std::move(object);
    }

private:
    static QMutex &mutex()
    {
        static QMutex lock;
        return lock;
    }

    static std::shared_ptr<T> &slot()
    {
        static std::shared_ptr<T> installed;
        return installed;
    }
};
