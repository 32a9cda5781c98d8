/*
 * Runs one analysis of a box: settles whether it is spoken to through TR-064 or its web pages,
 * hands it to the matching analysis and turns the outcome into follow-up work. The choice is
 * stored in the box, not here, so it carries over to the next run. A web type with TR-064 port 0
 * marks a choice that discovery may still overturn. Results count only while the box is the
 * current run's, which is checked before the page chain starts or a failure is handled.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxAnalyzer.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxAnalysisSchedule.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxHost.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxMainThread.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxTR064Analysis.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxTypeDecision.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxWebAnalysis.h"
#include "Platform/Log.h"

namespace {

const QString tag = QStringLiteral("FritzBox");

// The web interface was chosen because no TR-064 device answered for the box
// (a box whose TR-064 client could not be made keeps its TR-064 port).
bool webChosenForLackOfAnswer(const QVXFritzBox &box)
{
    return box.analyzeType() == QVXFritzBoxAnalyzeTypeWebInterface && box.tr064Port() == 0;
}

} // namespace

QVXFritzBoxAnalyzer::QVXFritzBoxAnalyzer() = default;

QVXFritzBoxAnalyzer::QVXFritzBoxAnalyzer(Options options) : m_options(std::move(options)) {}

bool QVXFritzBoxAnalyzer::analyzeBox(QVXFritzBox &box)
{
    if (box.boxHTTPHostName().isEmpty())
        box.setBoxHTTPHostName(QVXFritzBoxHost::defaultHost());
    Log::info(tag, QStringLiteral("Determining firmware for %1").arg(box.boxHTTPHostName()));
    // Cleared before the work, so that a true set while the run is going on is not wiped at its
    // end.
    box.setAnalysisDue(false);

    if (box.analyzeType() == QVXFritzBoxAnalyzeTypeUnknown || webChosenForLackOfAnswer(box))
        decideType(box);

    bool result = false;
    if (box.analyzeType() == QVXFritzBoxAnalyzeTypeTR064) {
        result = QVXFritzBoxTR064Analysis::analyze(box);
        // The TR-064 run succeeded while stored information was allowed: the flag is dropped and
        // the next run comes after 15 s, which then cannot take this branch again.
        if (result && box.shouldLoadFromDisk()) {
            box.setShouldLoadFromDisk(false);
            box.setUpdateInterval(QVXFritzBoxAnalysisSchedule::afterFailure);
            return true;
        }
        box.setShouldLoadFromDisk(false);
    } else {
        using Outcome = QVXFritzBoxWebAnalysis::Outcome;
        switch (QVXFritzBoxWebAnalysis::analyze(box)) {
        // These two outcomes leave at once, past the page chain, the logout and the short interval
        // below.
        case Outcome::LoadedFromDisk:
            return true;
        case Outcome::Stopped:
            return false;
        case Outcome::Identified:
            result = true;
            break;
        case Outcome::Failed:
            break;
        }
    }

    if (!box.isCurrentRun()) {
        // Nothing of this run reached the model; the new box has an analysis of its own.
        Log::info(tag, QStringLiteral("the box was replaced during its analysis; the results are dropped"));
        return false;
    }
    if (result && box.analyzeFull() && box.analyzeType() != QVXFritzBoxAnalyzeTypeTR064)
        startPageChain(box);
    // Reached only for the current box, so a replaced one neither logs out nor changes the
    // interval here.
    if (!result) {
        box.logout();
        box.setUpdateInterval(QVXFritzBoxAnalysisSchedule::afterFailure);
    }
    return result;
}

void QVXFritzBoxAnalyzer::decideType(QVXFritzBox &box) const
{
    const Result<QList<QUrl>> devices = SsdpDiscovery::discover(m_options.discoveryTiming);
    if (!devices.ok())
        Log::error(tag, QStringLiteral("TR-064 discovery failed: %1").arg(devices.error().localizedDescription()));
    // A failed discovery counts as an empty device list. The box then gets the web type, and if
    // its port is still 0 the next run asks again.
    const std::optional<quint16> port = QVXFritzBoxTypeDecision::tr064PortOfBox(
        devices.ok() ? *devices : QList<QUrl>(), box.boxHTTPHostName(), box.boxMainHostName(),
        QVXFritzBoxHost::mainNameForAddress);
    if (port) {
        Log::info(tag, QStringLiteral("%1 answers TR-064 on port %2").arg(box.boxHTTPHostName()).arg(*port));
        box.setTr064Port(*port);
        box.setAnalyzeType(QVXFritzBoxAnalyzeTypeTR064);
        return;
    }
    Log::info(tag, QStringLiteral("%1 answers no TR-064 discovery, using its web interface").arg(box.boxHTTPHostName()));
    box.setAnalyzeType(QVXFritzBoxAnalyzeTypeWebInterface);
}

void QVXFritzBoxAnalyzer::startPageChain(QVXFritzBox &box) const
{
    if (!m_options.pageChain) {
        Log::info(tag, QStringLiteral("no page reader: lines and ports of %1 stay unknown").arg(box.boxHTTPHostName()));
        return;
    }
    // The closure holds shared pointers to the chain and the box, so both stay alive until the
    // main thread gets to it.
    QVXFritzBoxMainThread::post(
        [chain = m_options.pageChain, shared = box.shared_from_this()] { chain->analyzeBoxMT(shared); });
}
