#pragma once

#include <QByteArray>
#include <QHash>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

// Serves pages the suite made from memory under WebEngineSetup's
// memoryPageScheme, for pages too large for QWebEnginePage::setHtml (whose
// data: address may not exceed 2 MB). Only pages added here are served, and
// only to GET; anything else under the scheme is not found.
class MemoryPageHandler final : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT

public:
    explicit MemoryPageHandler(QObject *parent = nullptr);

    // Installs the handler on the profile; false when the scheme was not
    // registered before the application started.
    bool installOn(QWebEngineProfile &profile);

    // The address the page is served under until it is removed.
    QUrl addPage(const QByteArray &contents, const QByteArray &mimeType = QByteArrayLiteral("text/html;charset=UTF-8"));
    void removePage(const QUrl &url);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    struct Page
    {
        QByteArray contents;
        QByteArray mimeType;
    };
    QHash<QString, Page> m_pages;
    quint64 m_next = 1;
};
