/*
 * Starts and keeps track of page chain runs, at most one active run per box, and logs pages that
 * failed to load. A start moves to the main thread if needed, cancels the box's earlier run, and
 * creates a new one tied to a generation number of the box. The list of runs is tidied only at
 * such a start, so ended runs can remain in it for a while and lookups have to skip them. The
 * logging part is static and uses none of this state.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxWebPageChain.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxMainThread.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPageChainRun.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRunScope.h"
#include "Library/TalvorenTools/URLLoading/URLLoadingErrors.h"
#include "Platform/Log.h"

namespace {

const QString tag = QStringLiteral("FritzBox");

// Where a request went; its query may carry the session id or the password.
QString withoutQuery(const QUrl &url)
{
    QString shown = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    if (url.hasQuery())
        shown += QStringLiteral("?(query not logged)");
    return shown;
}

QString headerFields(const HTTPHeaderFields &fields)
{
    QStringList lines;
    for (const auto &[name, value] : fields)
        lines.append(QStringLiteral("%1: %2").arg(QString::fromLatin1(name), Log::excerpt(QString::fromLatin1(value), 120)));
    return lines.join(u'\n');
}

} // namespace

QVXFritzBoxWebPageChain::QVXFritzBoxWebPageChain() = default;

QVXFritzBoxWebPageChain::QVXFritzBoxWebPageChain(Options options) : m_options(std::move(options)) {}

QVXFritzBoxWebPageChain::~QVXFritzBoxWebPageChain()
{
    // Runs are shared, so releasing them here need not destroy them; cancelling ends their work
    // even if something else still holds one.
    for (const std::shared_ptr<QVXFritzBoxPageChainRun> &run : m_runs)
        run->cancel();
}

void QVXFritzBoxWebPageChain::analyzeBoxMT(const std::shared_ptr<QVXFritzBox> &box)
{
    if (!box)
        return;
    if (!QVXFritzBoxMainThread::isMainThread()) {
        // The chain and its loader live on the main thread.
        QVXFritzBoxMainThread::post([this, box] { analyzeBoxMT(box); });
        return;
    }
    if (box->isInvalidated())
        return;
    // One pass does two jobs: it cancels the runs of this box, and removes those that have ended,
    // whichever box they belong to.
    std::erase_if(m_runs, [&](const std::shared_ptr<QVXFritzBoxPageChainRun> &run) {
        if (run->isFor(*box))
            run->cancel();
        return run->hasEnded();
    });
    // Started for the run that asked, or else for the box as it is now.
    const quint64 generation = QVXFritzBoxRunScope::generationFor(box.get()).value_or(box->generation());
    auto run = std::make_shared<QVXFritzBoxPageChainRun>(box, generation, m_options.pageLimits, m_options.loadPhoneBook);
    // Listed before it starts, so webLoader can already find the run while start() is executing.
    m_runs.push_back(run);
    run->start();
}

std::shared_ptr<QVXWebPageProxy> QVXFritzBoxWebPageChain::webLoader(const QVXFritzBox &box) const
{
    for (const std::shared_ptr<QVXFritzBoxPageChainRun> &run : m_runs) {
        if (run->isFor(box) && !run->hasEnded())
            return run->webLoader();
    }
    return nullptr;
}

void QVXFritzBoxWebPageChain::logFailedPage(const char *method, const QString &context, const QVXError &error,
                                            const std::optional<URLRequest> &request)
{
    Log::error(tag, QStringLiteral("%1 web page proxy context %2 didFail: %3")
                        .arg(QLatin1String(method), Log::excerpt(context, 40), error.toString()));
    if (request) {
        Log::error(tag, QStringLiteral("request: %1 %2\n%3")
                            .arg(QString::fromLatin1(request->method), withoutQuery(request->url),
                                 headerFields(request->headerFields)));
    }
    // The response part is taken from the error itself. Without a failing URL nothing more is
    // logged; with a URL but no status code the line says "no response".
    const QUrl failing = error.userInfoValue(QVXURLErrorFailingURLKey).toUrl();
    if (!failing.isEmpty()) {
        const QVariant status = error.userInfoValue(QVXURLErrorStatusCodeKey);
        Log::error(tag, QStringLiteral("response: %1 %2")
                            .arg(withoutQuery(failing),
                                 status.isValid() ? QStringLiteral("status %1").arg(status.toInt())
                                                  : QStringLiteral("no response")));
    }
}
