#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTextBrowser>
#include <QVariantMap>

#include <functional>


// The read-me window: the application's read-me document (HTML) in a window
// of its own. After launch it opens by itself, as the application's property
// list asks (QVXReadMeAutoDisplay), once for each new version of the document
// (QVXReadMeFileVersion) and again whenever the document is newer than the one
// last shown. Without a document nothing is shown and nothing is stored.
// Main thread only.
class QVXReadMeController : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The application's keys; by default the property list compiled in.
        QVariantMap info = compiledInfo();
        // Where the document "<name>.html" is looked for, in order; by default
        // the copy compiled in.
        QStringList documentFolders = standardDocumentFolders();
        // The screen's area for windows; by default the primary screen's.
        std::function<QRect()> availableGeometry;
    };

    static QVariantMap compiledInfo();
    static QStringList standardDocumentFolders();
    // The window's place on a screen with that area: inset by 5, at most 600 wide.
    static QRect windowFrame(const QRect &available);

    QVXReadMeController();
    explicit QVXReadMeController(Options options);
    ~QVXReadMeController() override;

    // The document's path: "<name>.html" in the first folder holding it, else the
    // name itself ("~" expanded) when that file is there; empty without one.
    QString readMeFile() const;

    // Shows the window when the settings and the document ask for it.
    void applicationDidFinishLaunching();
    // The window in front, made when there is none.
    void orderFrontReadMeWindow();

    // The window while it is open.
    QWidget *window() const { return m_window; }
    QTextBrowser *browser() const { return m_browser; }

private:
    // The document's modification date, to the second (settings keep no more).
    static QDateTime modificationDate(const QString &path);

    Options m_options;
    QPointer<QWidget> m_window;
    QPointer<QTextBrowser> m_browser;
};
