/*
 * Runs the given analysis on a fresh box model and reads the model name from it. The model has to
 * be invalidated and marked as throw-away before the analysis starts.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxTypeAnalysis.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Platform/Log.h"

namespace {

const QString tag = QStringLiteral("FritzBox");

} // namespace

QVXFritzBoxThrowAwayTypeAnalysis::QVXFritzBoxThrowAwayTypeAnalysis(std::shared_ptr<QVXFritzBoxAnalysis> run)
    : m_run(std::move(run))
{
}

std::optional<QString> QVXFritzBoxThrowAwayTypeAnalysis::boxTypeStringForHostName(QString &host, int &port)
{
    const std::shared_ptr<QVXFritzBox> box = QVXFritzBox::create();
    Log::info(tag, QStringLiteral("box created for box type string: %1").arg(box->description()));
    // Before the host: a host change would start the timer.
    box->invalidate();
    box->setThrowAway(true);
    // An empty host or a port of 0 leaves the model's own default, which for the port is 80.
    if (!host.isEmpty())
        box->setBoxHTTPHostName(host);
    if (port != 0)
        box->setBoxHTTPPort(port);
    box->setAnalyzeFull(false);
    box->setShouldLoadFromDisk(false);
    m_run->analyzeBox(*box);
    // Written back even when no name was found.
    host = box->boxHTTPHostName();
    port = box->boxHTTPPort();
    const QString name = box->boxTypeString();
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}
