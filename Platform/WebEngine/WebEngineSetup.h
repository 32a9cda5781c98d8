#pragma once

#include "Platform/Result.h"

#include <QByteArray>
#include <QStringList>

#include <memory>

class QWebEngineProfile;
class QWebEngineUrlRequestInterceptor;

inline const QString QVXWebEngineErrorDomain = QStringLiteral("QVXWebEngineErrorDomain");

enum QVXWebEngineErrorCode {
    QVXWebEngineErrorNoGraphicalApplication = 1, // the engine needs a QGuiApplication
    QVXWebEngineErrorWrongThread = 2,            // pages live on the application's thread
};

// Qt WebEngine for pages the suite loads without showing them. The engine runs
// what an unauthenticated peer sends, so everything it could do beyond loading
// that peer's page is switched off here, in one place.
namespace WebEngineSetup {

// What the suite adds to Chromium's command line: no background traffic, no
// component updates, no hyperlink pings, no DNS prefetching.
QStringList chromiumFlags();

// The scheme under which the suite serves pages from memory (see MemoryPageHandler).
inline const QByteArray memoryPageScheme = QByteArrayLiteral("parlovo-page");

// Registers the suite's schemes with the engine, which takes them only before
// it starts: called by a program's main before its application object exists.
// Later calls do nothing.
void registerSchemes();

// Once per process, before the engine first starts (every user of the engine
// calls it before making a profile or a page): adds chromiumFlags() to
// QTWEBENGINE_CHROMIUM_FLAGS, keeping what the user set there, and registers
// the suite's schemes unless main did, both of which the engine reads only
// when it starts. Fails without a QGuiApplication (the engine needs one) or
// off the application's thread.
VoidResult ensureReady();
// Whether the suite's schemes were registered before the engine started.
bool areSchemesRegistered();

// A profile that keeps nothing: off the record (no files at all), no HTTP cache,
// no plug-ins, no windows opened by scripts, no local files, no images, no
// WebGL, no clipboard, no DNS prefetch, no error pages of its own. Every request
// goes through `interceptor`, which must outlive the profile.
std::unique_ptr<QWebEngineProfile> restrictedProfile(QWebEngineUrlRequestInterceptor *interceptor);

} // namespace WebEngineSetup
