/*
 * Prepares the process for Qt WebEngine and builds profiles with most features turned off.
 * ensureReady() checks for a graphical application and its main thread, then once per process adds
 * the Chromium flags to the environment and sees to the scheme for pages served from memory.
 * Chromium reads those flags when it starts, so the call has to come before the first profile or
 * page is made; restrictedProfile() does not make it itself.
 */
#include "Platform/WebEngine/WebEngineSetup.h"

#include <QGuiApplication>
#include <QThread>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>

namespace WebEngineSetup {

void registerSchemes()
{
    // A repeated call ends here, because Qt accepts a scheme name only once.
    if (areSchemesRegistered())
        return;
    // A page of ours, from memory: treated as secure, reachable by no other
    // page, with an origin of its own that may reach nothing.
    QWebEngineUrlScheme scheme(memoryPageScheme);
    // Path syntax has no host part, which fits the addresses MemoryPageHandler makes, a scheme
    // followed by a path such as "/page-1.html".
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme
                    | QWebEngineUrlScheme::NoAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QStringList chromiumFlags()
{
    return {QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
            QStringLiteral("--no-pings"), QStringLiteral("--dns-prefetch-disable")};
}

VoidResult ensureReady()
{
    QCoreApplication *application = QCoreApplication::instance();
    // A missing application gives null here as well, so the pointer can be used below without
    // another check.
    if (!qobject_cast<QGuiApplication *>(application))
        return QVXError(QVXWebEngineErrorDomain, QVXWebEngineErrorNoGraphicalApplication,
                        QStringLiteral("Web pages can be loaded only in a graphical application."));
    if (QThread::currentThread() != application->thread())
        return QVXError(QVXWebEngineErrorDomain, QVXWebEngineErrorWrongThread,
                        QStringLiteral("Web pages can be loaded only on the application's main thread."));
    // The initializer runs once, and only after both checks have passed; a call refused above
    // leaves it to a later one.
    static const bool prepared = [] {
        QStringList flags = QString::fromLocal8Bit(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")).split(u' ', Qt::SkipEmptyParts);
        for (const QString &flag : chromiumFlags()) {
            // Flags already in the environment stay, and whole entries are compared: with
            // "--no-pings" set there, only the other three are appended.
            if (!flags.contains(flag))
                flags.append(flag);
        }
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.join(u' ').toLocal8Bit());
        registerSchemes();
        return true;
    }();
    Q_UNUSED(prepared);
    return {};
}

bool areSchemesRegistered()
{
    // For a name it does not know, Qt returns a scheme with an empty name, so the comparison gives
    // false.
    return QWebEngineUrlScheme::schemeByName(memoryPageScheme).name() == memoryPageScheme;
}

std::unique_ptr<QWebEngineProfile> restrictedProfile(QWebEngineUrlRequestInterceptor *interceptor)
{
    // A profile without a storage name is off the record.
    auto profile = std::make_unique<QWebEngineProfile>();
    // An off-the-record profile would still cache in memory; this turns that off too.
    profile->setHttpCacheType(QWebEngineProfile::NoCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    // The profile does not take ownership, so the interceptor must outlive it.
    profile->setUrlRequestInterceptor(interceptor);

    // Pages made on this profile inherit these settings unless they set an attribute themselves.
    // Attributes missing from the list keep Qt's default.
    QWebEngineSettings *settings = profile->settings();
    const QList<QPair<QWebEngineSettings::WebAttribute, bool>> attributes = {
        {QWebEngineSettings::JavascriptEnabled, true}, // the box builds its pages with scripts
        {QWebEngineSettings::AutoLoadImages, false},
        {QWebEngineSettings::PluginsEnabled, false},
        {QWebEngineSettings::PdfViewerEnabled, false},
        {QWebEngineSettings::JavascriptCanOpenWindows, false},
        {QWebEngineSettings::JavascriptCanAccessClipboard, false},
        {QWebEngineSettings::JavascriptCanPaste, false},
        {QWebEngineSettings::LocalContentCanAccessRemoteUrls, false},
        {QWebEngineSettings::LocalContentCanAccessFileUrls, false},
        {QWebEngineSettings::AllowRunningInsecureContent, false},
        {QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false},
        {QWebEngineSettings::WebGLEnabled, false},
        {QWebEngineSettings::Accelerated2dCanvasEnabled, false},
        {QWebEngineSettings::ScreenCaptureEnabled, false},
        {QWebEngineSettings::HyperlinkAuditingEnabled, false},
        {QWebEngineSettings::DnsPrefetchEnabled, false},
        {QWebEngineSettings::FullScreenSupportEnabled, false},
        {QWebEngineSettings::NavigateOnDropEnabled, false},
        {QWebEngineSettings::AutoLoadIconsForPage, false},
        {QWebEngineSettings::TouchIconsEnabled, false},
        {QWebEngineSettings::FocusOnNavigationEnabled, false},
        {QWebEngineSettings::ErrorPageEnabled, false},
        {QWebEngineSettings::PlaybackRequiresUserGesture, true},
        {QWebEngineSettings::WebRTCPublicInterfacesOnly, true},
    };
    for (const auto &[attribute, on] : attributes)
        settings->setAttribute(attribute, on);
    // The caller owns the profile and must destroy the pages that use it first.
    return profile;
}

} // namespace WebEngineSetup
