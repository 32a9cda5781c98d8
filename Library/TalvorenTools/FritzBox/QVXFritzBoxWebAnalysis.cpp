/*
 * Identifies a box step by step, each step relying on the one before: stored box info if it may be
 * used, then text encoding, login type, page language, and finally model name and firmware from
 * the page the language probe matched. Results are written straight into the box, and the returned
 * outcome tells the caller how the run ended. The helpers for name and firmware clear their fields
 * when the page lacks them, so a failed read leaves no values of an earlier run behind.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxWebAnalysis.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxAnalysisSchedule.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxEncoding.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxHomePage.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxLanguageProbe.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxLogin.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxMainThread.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPasswordEntry.h"
#include "Platform/Log.h"

namespace {

const QString tag = QStringLiteral("FritzBox");
// Firmware from x.04.56 on should be protected by a password.
constexpr int lastFirmwareWithoutReminder = 4055;

// Whether the session of this run was opened with the box password: a challenge
// login that got a session, or old firmware, whose every command carries it.
bool authenticatedWithPassword(QVXFritzBox &box)
{
    const int type = box.loginType();
    return (type == QVXFritzBoxLoginTypeChallenge && box.SID() != QVXFritzBoxLogin::noSession) ||
           type == QVXFritzBoxLoginTypePassword;
}

bool readModelName(QVXFritzBox &box, const QString &page)
{
    if (const std::optional<QString> name = QVXFritzBoxHomePage::modelName(page)) {
        box.setBoxTypeString(*name);
        Log::info(tag, QStringLiteral("Found box type '%1'").arg(*name));
        return true;
    }
    Log::info(tag, QStringLiteral("No Boxtype detected in webpage:\n%1").arg(Log::excerpt(page)));
    box.setBoxTypeString(QString());
    return false;
}

bool readFirmware(QVXFritzBox &box, const QString &page)
{
    const std::optional<QVXFritzBoxHomePage::Firmware> firmware = QVXFritzBoxHomePage::firmware(page);
    if (!firmware) {
        Log::info(tag, QStringLiteral("No firmware version detected in page:\n%1").arg(Log::excerpt(page)));
        // All four fields are reset together, so the box never holds a mix of old and new version
        // parts.
        box.setBoxType(0);
        box.setMajorVersion(0);
        box.setMinorVersion(0);
        box.setModVersion(QString());
        return false;
    }
    box.setBoxType(firmware->boxType);
    box.setMajorVersion(firmware->majorVersion);
    box.setMinorVersion(firmware->minorVersion);
    box.setModVersion(firmware->modVersion);
    Log::info(tag, QStringLiteral("Found firmware '%1.%2.%3%4'")
                       .arg(firmware->boxType)
                       .arg(firmware->majorVersion)
                       .arg(firmware->minorVersion)
                       .arg(Log::excerpt(firmware->modVersion, 40)));
    return true;
}

void remindOfPasswordIfNeeded(QVXFritzBox &box)
{
    const int firmware = box.firmwareVersion();
    // A stored password settles the matter whatever the firmware. Without one the comparison is
    // strict: 4055 is only logged, 4056 brings the reminder.
    if (!box.boxPassword().isEmpty())
        Log::info(tag, QStringLiteral("we have box password"));
    else if (firmware > lastFirmwareWithoutReminder)
        box.remindForPassword();
    else
        Log::info(tag, QStringLiteral("box will work without password (%1)").arg(firmware));
}

} // namespace

namespace QVXFritzBoxWebAnalysis {

Outcome analyze(QVXFritzBox &box)
{
    // Held until the function returns, across the requests to the box, so another thread that
    // wants the box lock may wait for the whole analysis.
    QMutexLocker boxLock(&box.boxLock());
    if (box.shouldLoadFromDisk()) {
        // Cleared before the attempt, so a failed load is not repeated by the next run; this run
        // goes on with the web interface instead.
        box.setShouldLoadFromDisk(false);
        bool loaded = false;
        // The call has to finish before the next line, because the lambda writes to a local
        // variable that is read there.
        QVXFritzBoxMainThread::run([&box, &loaded] { loaded = box.loadBoxInfo(); });
        if (loaded) {
            box.setUpdateInterval(QVXFritzBoxAnalysisSchedule::afterFailure);
            box.setAnalyzationReady(true);
            return Outcome::LoadedFromDisk;
        }
    }

    // A run that stops before the firmware is read thus leaves box type 0 rather than the type
    // found earlier.
    box.setBoxType(0);
    const std::optional<TextCodec::StringEncoding> encoding = QVXFritzBoxEncoding::encodingOfBox(box);
    if (!encoding) {
        Log::info(tag, QStringLiteral("No valid encoding found for box: %1").arg(box.boxHTTPHostName()));
        box.setUpdateInterval(QVXFritzBoxAnalysisSchedule::afterFailure);
        return Outcome::Stopped;
    }
    box.setEncoding(*encoding);
    // A login type that is already known is kept, so detection is not repeated on each run.
    if (box.loginType() == QVXFritzBoxLoginTypeUnknown)
        box.detectLoginType();
    // A session still open would hide whether the box takes a typed password.
    if (box.enteredBoxPassword())
        box.logout();

    using Probe = QVXFritzBoxLanguageProbe::Outcome;
    const Probe probed = QVXFritzBoxLanguageProbe::probe(box, false);
    // Only a missing match counts as a failure of the run. Any other kind except Matched stops it,
    // and the probe's page is used only after a match.
    if (probed.kind == Probe::NoMatch) {
        Log::info(tag, QStringLiteral("No firmware detected"));
        return Outcome::Failed;
    }
    if (probed.kind != Probe::Matched)
        return Outcome::Stopped;

    // This comes before the page is read, so a typed password is dealt with even if name or
    // firmware then turns out to be missing.
    QVXFritzBoxPasswordEntry::keepTypedBoxPassword(box, authenticatedWithPassword(box));
    // Both readers run before either result is tested. Joining the calls with && would skip the
    // firmware when the name is missing and leave old version fields in place.
    const bool named = readModelName(box, probed.page);
    const bool firmware = readFirmware(box, probed.page);
    if (!named || !firmware)
        return Outcome::Failed;
    // Reached only with both name and firmware known; the reminder below depends on the version
    // just stored.
    box.postFirmwareFound();
    remindOfPasswordIfNeeded(box);
    return Outcome::Identified;
}

} // namespace QVXFritzBoxWebAnalysis
