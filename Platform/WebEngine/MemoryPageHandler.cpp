/*
 * Holds pages in a map keyed by URL path and answers a profile's requests for them. The scheme
 * must be registered before installOn() can succeed; addPage() gives the URL to load, and
 * requestStarted() looks up only its path, so a query or fragment plays no part.
 */
#include "Platform/WebEngine/MemoryPageHandler.h"

#include "Platform/WebEngine/WebEngineSetup.h"

#include <QBuffer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>

MemoryPageHandler::MemoryPageHandler(QObject *parent) : QWebEngineUrlSchemeHandler(parent) {}

bool MemoryPageHandler::installOn(QWebEngineProfile &profile)
{
    if (!WebEngineSetup::areSchemesRegistered())
        return false;
    profile.installUrlSchemeHandler(WebEngineSetup::memoryPageScheme, this);
    return true;
}

QUrl MemoryPageHandler::addPage(const QByteArray &contents, const QByteArray &mimeType)
{
    // Numbers are not reused, so the address of a removed page does not lead to a later one.
    const QString path = QStringLiteral("/page-%1.html").arg(m_next++);
    m_pages.insert(path, Page{contents, mimeType});
    QUrl url;
    url.setScheme(QString::fromLatin1(WebEngineSetup::memoryPageScheme));
    url.setPath(path);
    return url;
}

void MemoryPageHandler::removePage(const QUrl &url)
{
    m_pages.remove(url.path());
}

void MemoryPageHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const auto page = m_pages.constFind(job->requestUrl().path());
    if (job->requestMethod() != QByteArrayLiteral("GET") || page == m_pages.constEnd()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // A child of the job, so it is deleted with it. It holds the contents itself, so removePage()
    // cannot take them away during the reply.
    auto *body = new QBuffer(job);
    body->setData(page->contents);
    body->open(QIODevice::ReadOnly);
    job->reply(page->mimeType, body);
}
