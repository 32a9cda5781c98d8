/*
 * Answers the callbacks that would normally need a window or a user, so that a page can run
 * unattended. The constructor connects the permission and login signals; the overrides replace the
 * handling in QWebEnginePage and do not call the base class, which could show dialogs.
 */
#include "Platform/WebEngine/OffscreenWebPage.h"

#include "Platform/Log.h"

#include <QAuthenticator>

OffscreenWebPage::OffscreenWebPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent)
{
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    // An empty authenticator cancels the request.
    connect(this, &QWebEnginePage::authenticationRequired, this,
            [](const QUrl &, QAuthenticator *authenticator) { *authenticator = QAuthenticator(); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl &, QAuthenticator *authenticator, const QString &) { *authenticator = QAuthenticator(); });
}

QWebEnginePage *OffscreenWebPage::createWindow(WebWindowType)
{
    // Without a page to load into, the request for a new window is dropped.
    return nullptr;
}

void OffscreenWebPage::javaScriptAlert(const QUrl &, const QString &) {}

bool OffscreenWebPage::javaScriptConfirm(const QUrl &, const QString &)
{
    return false;
}

bool OffscreenWebPage::javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *)
{
    // The script gets null, as after Cancel; the result string stays untouched.
    return false;
}

void OffscreenWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int lineNumber,
                                                const QString &)
{
    // Logged at debug level, with the text passed through Log::excerpt() and the source address
    // left out.
    Log::debug(QStringLiteral("WebEngine"), QStringLiteral("page console, line %1: %2").arg(lineNumber).arg(Log::excerpt(message, 120)));
}

QStringList OffscreenWebPage::chooseFiles(FileSelectionMode, const QStringList &, const QStringList &)
{
    return {};
}
