/*
 * Takes a typed password from the panel through its trial until it is kept or dropped. A box
 * password enters the model first and is judged later, when a request reports whether the box
 * authenticated with it. A storage password is tried here on a detached thread and reaches the
 * model only after the listing has succeeded. Both end in the model's accept methods, which choose
 * keychain or memory by the flag set beforehand.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPasswordEntry.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxMainThread.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxStorageCheck.h"
#include "Platform/Log.h"
#include "Platform/UserDefaults.h"

#include <thread>

namespace {

const QString tag = QStringLiteral("FritzBox");

// The typed value and the keychain choice go in before the accept call, which reads both from the
// model. A failed store is logged and not reported to the caller.
void keepTypedStoragePassword(QVXFritzBox &box, const QString &password, bool storeInKeychain)
{
    box.setEnteredStoragePassword(password);
    box.setStoreStoragePasswordInKeychain(storeInKeychain);
    if (const VoidResult kept = box.acceptEnteredStoragePassword(); !kept.ok())
        Log::error(tag, QStringLiteral("storage password not stored: %1").arg(kept.error().localizedDescription()));
}

} // namespace

namespace QVXFritzBoxPasswordEntry {

void confirmBoxPassword(QVXFritzBox &box, const QString &password, bool storeInKeychain)
{
    // Password and choice are set before the analysis starts, so that its login already finds
    // them.
    box.setEnteredBoxPassword(password);
    box.setStoreBoxPasswordInKeychain(storeInKeychain);
    box.resetBoxInfo();
    box.updateTimerFired();
}

void keepTypedBoxPassword(QVXFritzBox &box, bool authenticatedWithIt)
{
    if (!box.enteredBoxPassword())
        return;
    // Without an authentication nothing has shown that the password is right, so it must not take
    // the place of a held or stored one.
    if (!authenticatedWithIt) {
        Log::info(tag, QStringLiteral("the box asked for no password, the typed one is not kept"));
        box.setEnteredBoxPassword(std::nullopt);
        return;
    }
    if (const VoidResult kept = box.acceptEnteredBoxPassword(); !kept.ok())
        Log::error(tag, QStringLiteral("box password not stored: %1").arg(kept.error().localizedDescription()));
}

void confirmStoragePassword(const std::shared_ptr<QVXFritzBox> &box, const QString &password, bool storeInKeychain,
                            bool dontUseStorage, std::function<void(bool accepted)> finished)
{
    // The callback is optional, and calling an empty std::function throws.
    const auto report = [finished](bool accepted) {
        if (finished)
            finished(accepted);
    };
    // A setting that cannot be saved still applies to this box model.
    if (const VoidResult saved = UserDefaults::standard()->setValue(QVXUDDontUseStorage, dontUseStorage); !saved.ok())
        Log::error(tag, QStringLiteral("%1 not saved: %2").arg(QVXUDDontUseStorage, saved.error().localizedDescription()));
    box->setDontUseStorage(dontUseStorage);
    if (dontUseStorage)
        return report(false);
    if (password.isEmpty()) {
        Log::info(tag, QStringLiteral("storage password is nil"));
        return report(false);
    }
    const std::shared_ptr<QVXFritzBoxStorageCheck> check = QVXFritzBoxStorageCheck::current();
    if (!check) {
        Log::error(tag, QStringLiteral("this program cannot try a storage password; it is not kept"));
        return report(false);
    }
    // Read once, so that the trial and the comparison after it speak of the same box.
    const QString host = box->boxHTTPHostName();
    // The listing blocks for up to its time-outs: never on the main thread.
    std::thread([box, check, host, password, storeInKeychain, report] {
        const VoidResult listed = check->listStorageRoot(host, password);
        QVXFritzBoxMainThread::post([box, host, listed, password, storeInKeychain, report] {
            // Passwords are stored under the model's present host name, so one tried on another
            // host would be filed under the wrong box.
            if (box->boxHTTPHostName() != host) {
                Log::info(tag, QStringLiteral("the box changed while its storage password was tried; it is not kept"));
                return report(false);
            }
            if (listed.ok()) {
                keepTypedStoragePassword(*box, password, storeInKeychain);
                return report(true);
            }
            Log::info(tag, QStringLiteral("storage password invalid: %1").arg(listed.error().localizedDescription()));
            box->orderFrontStoragePasswordPanel();
            report(false);
        });
    }).detach();
}

void cancel(QVXFritzBox &box, Panel panel)
{
    box.forgetEnteredPasswords();
    if (panel == Panel::StoragePassword)
        box.setStorageAccessEnabled(false);
}

} // namespace QVXFritzBoxPasswordEntry
