#pragma once

#include "Platform/Result.h"

#include <QString>
#include <QUrl>

#include <memory>

// Effects on the desktop outside the suite's own windows: a file or web address
// opened in the application the desktop assigns to it, the alert sound, and the
// text the user has selected in any program.
// Callers ask DesktopServices::current(); tests install a recorder, as they do
// with UserDefaults::install. Main thread only.
class DesktopServices
{
public:
    virtual ~DesktopServices() = default;

    // Opens the address in its default application; an address nothing opens is an error.
    virtual VoidResult openUrl(const QUrl &url) = 0;
    // The alert sound (the X server's bell); silent where the desktop has none.
    virtual void beep() = 0;
    // The text the user has selected: the primary selection, else the clipboard's
    // text; empty when there is neither.
    virtual QString selectedText();

    // Opens an existing file in its default application.
    VoidResult openFile(const QString &path);

    static std::shared_ptr<DesktopServices> current();
    // Replaces what current() answers; nullptr goes back to the desktop's own.
    static void install(std::shared_ptr<DesktopServices> services);
};

// The desktop's own: QDesktopServices for addresses, else `gio open` (where
// QDesktopServices opens nothing: without xdg-open, or under the offscreen
// platform), the X server's bell.
class SystemDesktopServices final : public DesktopServices
{
public:
    VoidResult openUrl(const QUrl &url) override;
    void beep() override;
};

inline const QString QVXDesktopServicesErrorDomain = QStringLiteral("de.wexmure.parlovoSuite.DesktopServices");
enum QVXDesktopServicesErrorCode {
    QVXDesktopServicesErrorNotOpened = 1,
    QVXDesktopServicesErrorNoSuchFile = 2,
};
