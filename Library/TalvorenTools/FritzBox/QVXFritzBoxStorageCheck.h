#pragma once

#include "Platform/Result.h"

#include <QString>

#include <memory>

// Tries a storage password typed by the user by listing the root folder of the
// box's storage as "ftpuser". The box model core links no FTP client: the
// application installs one (QVXFritzBoxCurlStorageCheck); without one a typed
// storage password cannot be tried and is not kept.
class QVXFritzBoxStorageCheck
{
public:
    virtual ~QVXFritzBoxStorageCheck() = default;

    // Blocks until the listing is over or has timed out; never called on the main thread.
    virtual VoidResult listStorageRoot(const QString &host, const QString &password) = 0;

    static std::shared_ptr<QVXFritzBoxStorageCheck> current();
    static void install(std::shared_ptr<QVXFritzBoxStorageCheck> check);
};
