/*
 * Copies chosen script files into a folder, one after another, and reports the result with a
 * single finished signal. start queues begin, which makes the folder and hands over to next; next
 * checks each file and then installs it, asks about replacing an existing one, or notes a failure.
 * A question interrupts the loop, and its answer queues next again for the files that remain in
 * m_files. When that list is empty, end shows the failures and emits the signal.
 */
#include "Parlovo/Preferences/QVXMonitorActionImport.h"

#include "Parlovo/Scripting/CallScriptSyntax.h"
#include "Parlovo/Scripting/MonitorActionsFolders.h"
#include "Platform/Localized.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

QString text(const char *key) { return Localized::string(QString::fromLatin1(key)); }

} // namespace

QVXMonitorActionImport::QVXMonitorActionImport(QStringList files, QString folder, QWidget *window)
    : QObject(window), m_files(std::move(files)), m_folder(std::move(folder)), m_window(window)
{
}

QVXMonitorActionImport::~QVXMonitorActionImport()
{
    // An open question belongs to the window, so it would otherwise stay on screen with nobody
    // left to act on its answer.
    delete m_question;
}

void QVXMonitorActionImport::start()
{
    // Queued, so that the caller can still connect to finished after start has returned.
    QMetaObject::invokeMethod(this, &QVXMonitorActionImport::begin, Qt::QueuedConnection);
}

void QVXMonitorActionImport::begin()
{
    // Without the folder no file can be installed, so each one gets its own failure. The emptied
    // list then makes next go straight to end.
    if (const VoidResult made = Paths::ensureFolder(m_folder, 0755); !made.ok()) {
        for (const QString &file : std::as_const(m_files))
            fail(file, Localized::format(QStringLiteral("PrefsActionFolderNotMade"), {m_folder, made.error().localizedDescription()}));
        m_files.clear();
    }
    next();
}

void QVXMonitorActionImport::next()
{
    while (!m_files.isEmpty()) {
        // Taken off the list before any check, so that a later call goes on with the following
        // file.
        const QString file = m_files.takeFirst();
        const QFileInfo source(file);
        const QString name = source.fileName();
        // The name is joined to the folder below, so it must be a plain file name as well as have
        // the script extension.
        if (!name.endsWith(MonitorActionsFolders::ScriptExtension) || !Paths::isPlainComponent(name)) {
            fail(file, text("PrefsActionNotAScript"));
            continue;
        }
        QFile input(file);
        // isFile turns away folders whose name happens to end like a script.
        if (!source.isFile() || !input.open(QIODevice::ReadOnly)) {
            fail(file, text("PrefsActionNotReadable"));
            continue;
        }
        // Checked before reading, so that a huge file is not loaded into memory.
        if (input.size() > MaximumScriptSize) {
            fail(file, text("PrefsActionTooLarge"));
            continue;
        }
        const QByteArray script = input.read(MaximumScriptSize + 1);
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString source8 = utf8.decode(script);
        if (utf8.hasError()) {
            fail(file, text("PrefsActionNotUtf8"));
            continue;
        }
        const CallScriptSyntax::Check checked = CallScriptSyntax::check(source8);
        if (!checked.ok) {
            // The line is mentioned only when the checker gives one above 0.
            fail(file, checked.line > 0 ? Localized::format(QStringLiteral("PrefsActionSyntaxErrorAtLine"),
                                                            {QString::number(checked.line), checked.message})
                                        : Localized::format(QStringLiteral("PrefsActionSyntaxError"), {checked.message}));
            continue;
        }
        const QString target = QDir(m_folder).filePath(name);
        const QFileInfo existing(target);
        // Canonical paths resolve symbolic links, so the same file reached by another route is
        // recognized. It counts as added, without a question and without being written over
        // itself.
        if (existing.exists() && existing.canonicalFilePath() == source.canonicalFilePath()) {
            m_added.append(target); // chosen where it is installed already
            continue;
        }
        // exists() follows links and is false for one that points nowhere; isSymLink makes sure
        // such an entry is asked about too.
        if (existing.exists() || existing.isSymLink()) {
            askToReplace(file, script, target);
            return; // goes on once the user has answered
        }
        install(file, script, target);
    }
    end();
}

void QVXMonitorActionImport::askToReplace(const QString &file, const QByteArray &script, const QString &target)
{
    const QString name = QFileInfo(target).fileName();
    auto *question = new QMessageBox(QMessageBox::Question, text("PrefsActionReplaceTitle"),
                                     Localized::format(QStringLiteral("PrefsActionReplaceQuestion"), {name}),
                                     QMessageBox::NoButton, m_window);
    QPushButton *replace = question->addButton(text("PrefsActionReplace"), QMessageBox::DestructiveRole);
    question->addButton(text("PrefsActionKeep"), QMessageBox::RejectRole);
    question->setDefaultButton(qobject_cast<QPushButton *>(question->buttons().last()));
    question->setInformativeText(text("PrefsActionReplaceInformative"));
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    // The lambda holds the script's bytes, so what gets installed is what was checked, even if the
    // file changes while the question is open. next is queued, which lets this box finish closing
    // before another one may open.
    connect(question, &QMessageBox::finished, this, [this, question, replace, file, script, target] {
        // Every outcome but the replace button counts as keeping, Escape included.
        if (question->clickedButton() == replace)
            install(file, script, target);
        // Kept: the old script stays, and nothing failed.
        QMetaObject::invokeMethod(this, &QVXMonitorActionImport::next, Qt::QueuedConnection);
    });
    m_question = question;
    question->open();
}

void QVXMonitorActionImport::install(const QString &file, const QByteArray &script, const QString &target)
{
    // The text that was checked is what is installed, written whole before it replaces anything.
    QSaveFile output(target);
    // The steps run in order and stop at the first failure. Without a successful commit, QSaveFile
    // leaves an existing target as it was.
    if (!output.open(QIODevice::WriteOnly) || output.write(script) != script.size() || !output.commit()) {
        fail(file, Localized::format(QStringLiteral("PrefsActionNotCopied"), {output.errorString()}));
        return;
    }
    m_added.append(target);
}

void QVXMonitorActionImport::fail(const QString &file, const QString &why)
{
    m_failures.append(Localized::format(QStringLiteral("PrefsActionFailure"), {QFileInfo(file).fileName(), why}));
}

void QVXMonitorActionImport::end()
{
    // Without a window there is no report, but the signal below still carries the failures.
    if (!m_failures.isEmpty() && m_window) {
        auto *report = new QMessageBox(QMessageBox::Warning, text("PrefsActionFailedTitle"),
                                       m_failures.size() == 1 ? text("PrefsActionFailedOne") : text("PrefsActionFailedSome"),
                                       QMessageBox::Ok, m_window);
        report->setInformativeText(m_failures.join(u'\n'));
        report->setWindowModality(Qt::WindowModal);
        report->setAttribute(Qt::WA_DeleteOnClose);
        report->open();
    }
    // open() does not wait, so this is emitted while the report may still be showing. It also
    // comes when both lists are empty, for instance when the user kept the old script.
    emit finished(m_added, m_failures);
}

QMessageBox *QVXMonitorActionImport::question() const
{
    return m_question;
}
