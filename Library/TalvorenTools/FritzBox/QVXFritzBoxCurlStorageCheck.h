#pragma once

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxStorageCheck.h"

#include <chrono>

// Tries a storage password with the suite's FTP client: a listing of
// "ftp://<host>/" as "ftpuser", with short time-outs, since the user waits.
class QVXFritzBoxCurlStorageCheck final : public QVXFritzBoxStorageCheck
{
public:
    QVXFritzBoxCurlStorageCheck();
    QVXFritzBoxCurlStorageCheck(std::chrono::milliseconds connectTimeout, std::chrono::milliseconds idleTimeout);

    VoidResult listStorageRoot(const QString &host, const QString &password) override;

private:
    std::chrono::milliseconds m_connectTimeout;
    std::chrono::milliseconds m_idleTimeout;
};
