#pragma once

#include <QString>

#include <functional>
#include <memory>

class QVXFritzBox;

// What becomes of a password the user typed into one of the two panels: it is
// tried before it is kept. The panels call in here on the main thread; the
// analyses report whether the box took the typed box password.
namespace QVXFritzBoxPasswordEntry {

enum class Panel { BoxPassword, StoragePassword };

// The box password panel was confirmed: an analysis starts at once (and the
// update timer runs another 2 s later) that logs in with `password`.
void confirmBoxPassword(QVXFritzBox &box, const QString &password, bool storeInKeychain);

// After a request that used the typed box password: when the box really
// authenticated with it, it is kept (in the keychain when the user chose so,
// else in memory); otherwise it is dropped unkept. Nothing without one.
void keepTypedBoxPassword(QVXFritzBox &box, bool authenticatedWithIt);

// The storage password panel was confirmed. `dontUseStorage` becomes the user's
// setting; unless it is set, `password` is tried by listing the storage's root
// folder on a thread of its own. On the main thread afterwards: a password the
// listing took is kept (keychain or memory), a refused one asks for the panel
// again. `finished` (optional) then runs on the main thread with the outcome.
void confirmStoragePassword(const std::shared_ptr<QVXFritzBox> &box, const QString &password, bool storeInKeychain,
                            bool dontUseStorage, std::function<void(bool accepted)> finished = {});

// A panel was cancelled: both typed passwords go; after the storage panel the
// storage is not used until an analysis finds it again.
void cancel(QVXFritzBox &box, Panel panel);

} // namespace QVXFritzBoxPasswordEntry
