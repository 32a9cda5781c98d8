/*
 * Identifies a box from the single page that the language probe brings back, holding the box lock
 * throughout. The encoding and the login type are set first, then the probe runs, and its page
 * yields the model name and the firmware. Success needs both, and either way of failing logs the
 * box out.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxBackendTypeAnalysis.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxHomePage.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxHost.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxLanguageProbe.h"
#include "Platform/Log.h"

namespace {

const QString tag = QStringLiteral("FritzBox");

} // namespace

bool QVXFritzBoxBackendIdentification::analyzeBox(QVXFritzBox &box)
{
    if (box.boxHTTPHostName().isEmpty())
        box.setBoxHTTPHostName(QVXFritzBoxHost::defaultHost());
    Log::info(tag, QStringLiteral("Determining firmware for %1").arg(box.boxHTTPHostName()));
    box.setAnalysisDue(false);
    QMutexLocker boxLock(&box.boxLock());

    box.setEncoding(TextCodec::ISOLatin1);
    if (box.loginType() == QVXFritzBoxLoginTypeUnknown)
        box.detectLoginType();
    using Probe = QVXFritzBoxLanguageProbe::Outcome;
    const Probe probed = QVXFritzBoxLanguageProbe::probe(box, false);
    // Only a match goes on to the parsing; the other kinds end here, and just the plain lack of a
    // match is logged as such.
    if (probed.kind != Probe::Matched) {
        if (probed.kind == Probe::NoMatch)
            Log::info(tag, QStringLiteral("No firmware detected"));
        box.logout();
        return false;
    }

    const std::optional<QString> name = QVXFritzBoxHomePage::modelName(probed.page);
    box.setBoxTypeString(name.value_or(QString()));
    if (name)
        Log::info(tag, QStringLiteral("Found box type '%1'").arg(*name));
    const std::optional<QVXFritzBoxHomePage::Firmware> firmware = QVXFritzBoxHomePage::firmware(probed.page);
    // Without a firmware the default values are written, as an empty name is above, so nothing
    // from an earlier identification stays beside the new results.
    const QVXFritzBoxHomePage::Firmware found = firmware.value_or(QVXFritzBoxHomePage::Firmware());
    box.setBoxType(found.boxType);
    box.setMajorVersion(found.majorVersion);
    box.setMinorVersion(found.minorVersion);
    box.setModVersion(found.modVersion);
    if (!name || !firmware) {
        box.logout();
        return false;
    }
    // Posted once the type and all three version values are stored.
    box.postFirmwareFound();
    return true;
}

std::unique_ptr<QVXFritzBoxTypeAnalysis> makeBackendTypeAnalysis()
{
    return std::make_unique<QVXFritzBoxThrowAwayTypeAnalysis>(std::make_shared<QVXFritzBoxBackendIdentification>());
}
