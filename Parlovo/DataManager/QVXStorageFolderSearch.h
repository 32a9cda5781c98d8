#pragma once

#include "Parlovo/FTP/RemoteFile.h"
#include "Platform/Result.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QVXFritzDataManager;

// Where a list keeps its files below a volume of the box's storage: one folder
// on newer firmware, another on older ("FRITZ/voicebox" and "avm_tam" for the
// answering machines, "fritz/faxbox" and "telefax" for faxes).
struct QVXStorageFolderPair
{
    QString current;  // from firmware 4059 on
    QString old;      // below 4059; at exactly 4059 also when `current` lists nothing
};

// Whether a folder's listing makes it the list's folder (it holds what the list reads).
using QVXStorageFolderRule = std::function<bool(const QList<RemoteFile> &listing)>;

// Finds a list's folder on the box's storage, and checks the storage password
// before a list's refresh. Shared by the lists kept on the storage.
//
// The search lists the storage's root and each volume's folder synchronously,
// so it runs on a background thread, never on the main thread. Listings go
// through the data manager's storage client with the stored storage password.
class QVXStorageFolderSearch
{
public:
    static constexpr int currentFolderFirmware = 4059;
    static constexpr std::chrono::seconds passwordRetryDelay{60};

    enum class Outcome {
        Found,              // `folder` is the list's folder ("Stick/FRITZ/voicebox")
        NotFound,           // no volume has it (or the storage lists nothing and has no password)
        PasswordForgotten,  // the root listed nothing twice with the password: it was forgotten,
                            // and the caller searches once more (off the main thread)
    };
    struct Answer
    {
        Outcome outcome = Outcome::NotFound;
        QString folder;
    };

    QVXStorageFolderSearch(QVXFritzDataManager &manager, QVXStorageFolderPair folders, QVXStorageFolderRule qualifies);

    // Before a refresh: when the box says its storage has a password and none is
    // stored, asks the user for it (resetStoragePassword) and has `refreshAgain`
    // run on the main thread 60 s later; true then. The refresh goes on either way.
    static bool checkStoragePassword(QVXFritzDataManager &manager, std::function<void()> refreshAgain);

    // The first volume, in listing order, whose folder qualifies.
    Answer search() const;
    // The volume's folder when it qualifies: `current` or `old` by the box's
    // firmware, both at exactly 4059.
    std::optional<QString> folderForVolume(const QString &volume) const;

private:
    Result<QList<RemoteFile>> list(const QString &folder) const;

    QVXFritzDataManager &m_manager;
    QVXStorageFolderPair m_folders;
    QVXStorageFolderRule m_qualifies;
};
