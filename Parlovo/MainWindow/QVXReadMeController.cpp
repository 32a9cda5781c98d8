/*
 * Finds the read-me document, decides at launch whether it is due, and shows it in a browser
 * window. readMeFile() resolves the path for the launch check and for the window, and an empty
 * path ends either before anything is opened or stored. The launch check compares the version
 * number first and, when that is no higher than the stored one, the file's date. Closing the
 * window destroys it and so clears the QPointer members, which makes the next request build a new
 * one.
 */
#include "Parlovo/MainWindow/QVXReadMeController.h"
#include "Parlovo/UI/QVXWindowFront.h"

#include "Platform/DesktopServices/DesktopServices.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/PropertyList.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const QString LogTag = QStringLiteral("QVXReadMeController");
const QString AutoDisplayKey = QStringLiteral("QVXReadMeAutoDisplay");
const QString FileVersionKey = QStringLiteral("QVXReadMeFileVersion");
const QString FileKey = QStringLiteral("QVXReadMeFile");
const QString ModificationDateKey = QStringLiteral("QVXReadMeFileModificationDate");
constexpr int Inset = 5;
constexpr int MaximumWidth = 600;

} // namespace

QVariantMap QVXReadMeController::compiledInfo()
{
    // A missing list and an unreadable one both give an empty map; a parse failure is also logged.
    QFile file(QStringLiteral(":/readme/ReadMe.plist"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const Result<QVariant> parsed = PropertyList::parse(file.readAll());
    if (!parsed.ok()) {
        Log::error(LogTag, parsed.error().localizedDescription());
        return {};
    }
    return parsed.value().toMap();
}

QStringList QVXReadMeController::standardDocumentFolders()
{
    return {QStringLiteral(":/readme")};
}

QRect QVXReadMeController::windowFrame(const QRect &available)
{
    // An area of 1920 x 1080 at (0, 0) gives a window at (5, 5) of 600 x 1070; one 500 wide gives
    // a width of 490.
    return QRect(available.x() + Inset, available.y() + Inset,
                 std::min(available.width() - 2 * Inset, MaximumWidth), available.height() - 2 * Inset);
}

QVXReadMeController::QVXReadMeController()
    : QVXReadMeController(Options())
{
}

QVXReadMeController::QVXReadMeController(Options options)
    : m_options(std::move(options))
{
}

QVXReadMeController::~QVXReadMeController()
{
    // The window has no parent that would delete it. If it was closed before, the pointer is null
    // and this does nothing.
    delete m_window;
}

QString QVXReadMeController::readMeFile() const
{
    QString name = m_options.info.value(FileKey).toString();
    if (name.isEmpty())
        name = QStringLiteral("ReadMe");
    // A name is one file name in the folders; only as a path of its own may it say more.
    if (Paths::isPlainComponent(name)) {
        // The first folder that holds the file wins, so the order of documentFolders is the order
        // of preference.
        for (const QString &folder : m_options.documentFolders) {
            const QString path = folder + u'/' + name + QStringLiteral(".html");
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    QString path = name;
    // Dropping just the tilde keeps the slash: "~/a.html" becomes the home path followed by
    // "/a.html". A form such as "~name" is left as it is.
    if (path == u'~' || path.startsWith(QStringLiteral("~/")))
        path = QDir::homePath() + path.mid(1);
    // A relative path is refused, as its meaning would depend on the working directory.
    if (QFileInfo(path).isAbsolute() && QFileInfo(path).isFile())
        return path;
    return QString();
}

QDateTime QVXReadMeController::modificationDate(const QString &path)
{
    // QFileInfo follows a symbolic link to its target.
    QDateTime date = QFileInfo(path).lastModified().toUTC();
    // 10:20:30.750 becomes 10:20:30. With the fraction kept, the file would look newer than its
    // own stored date at the next launch and the window would open again.
    date.setTime(QTime(date.time().hour(), date.time().minute(), date.time().second()));
    return date;
}

void QVXReadMeController::applicationDidFinishLaunching()
{
    if (!UserDefaults::boolFromValue(m_options.info.value(AutoDisplayKey)))
        return;
    const QString path = readMeFile();
    if (path.isEmpty())
        return;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::standard();
    const qint64 version = m_options.info.value(FileVersionKey).toLongLong();
    // The comparison is strict: with 3 stored, a document of version 3 goes on to the date test
    // below.
    if (version > defaults->integerValue(FileVersionKey)) {
        orderFrontReadMeWindow();
        defaults->setValue(FileVersionKey, version);
        return;
    }
    const QDateTime date = modificationDate(path);
    const QDateTime shown = defaults->value(ModificationDateKey).toDateTime();
    // A missing or unreadable stored date counts as never shown. An equal date keeps the window
    // closed.
    if (shown.isValid() && date <= shown)
        return;
    orderFrontReadMeWindow();
    defaults->setValue(ModificationDateKey, date);
}

void QVXReadMeController::orderFrontReadMeWindow()
{
    if (m_window) {
        QVXWindowFront::orderFront(*m_window);
        return;
    }
    const QString path = readMeFile();
    if (path.isEmpty())
        return;

    auto *window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *browser = new QTextBrowser(window);
    browser->setReadOnly(true);
    // The browser would otherwise load a clicked link in place of the document; this way the click
    // just emits anchorClicked, and the handler passes the address to the desktop.
    browser->setOpenLinks(false);
    browser->setFrameShape(QFrame::NoFrame);
    connect(browser, &QTextBrowser::anchorClicked, browser, [](const QUrl &url) {
        if (const VoidResult opened = DesktopServices::current()->openUrl(url); !opened.ok())
            Log::error(LogTag, opened.error().localizedDescription());
    });
    // The browser takes a URL, so the resource path ":/readme/ReadMe.html" becomes
    // "qrc:/readme/ReadMe.html". The type is given so that it is not guessed from the file name.
    browser->setSource(path.startsWith(u':') ? QUrl(QStringLiteral("qrc") + path) : QUrl::fromLocalFile(path),
                       QTextDocument::HtmlResource);
    layout->addWidget(browser);

    for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        auto *shortcut = new QShortcut(key, window);
        connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }

    QRect available;
    if (m_options.availableGeometry)
        available = m_options.availableGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        available = screen->availableGeometry();
    // Without a screen the rectangle stays invalid, and the window keeps its default geometry.
    if (available.isValid())
        window->setGeometry(windowFrame(available));
    window->setWindowFilePath(path);
    // Only the last extension is dropped: "ReadMe.de.html" gives the title "ReadMe.de".
    window->setWindowTitle(QFileInfo(path).completeBaseName());

    m_window = window;
    m_browser = browser;
    QVXWindowFront::orderFront(*window);
    browser->setFocus();
}
