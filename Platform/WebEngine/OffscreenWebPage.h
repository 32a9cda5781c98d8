#pragma once

#include <QWebEnginePage>

// A page that is never shown and never asks anyone anything: scripts get no
// new windows, their dialogs are answered "no" without showing, permission and
// credential requests are refused, file choosers stay empty, and the page's
// console messages stay out of the log.
class OffscreenWebPage final : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit OffscreenWebPage(QWebEngineProfile *profile, QObject *parent = nullptr);

protected:
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &message) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &message) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &message, const QString &defaultValue,
                          QString *result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;
};
