#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class QMessageBox;
class QWidget;

// Adds call scripts to the user's script folder, one chosen file after
// another: each is checked for syntax without running any of it, a name that is
// there already is replaced only when the user says so, and every file that
// could not be added is reported at the end. The folder is made when missing.
// Questions and the report are sheets of `window`; nothing waits for them.
class QVXMonitorActionImport : public QObject
{
    Q_OBJECT

public:
    // Larger files are no call scripts.
    static constexpr qint64 MaximumScriptSize = 1024 * 1024;

    QVXMonitorActionImport(QStringList files, QString folder, QWidget *window);
    ~QVXMonitorActionImport() override;

    // Begins with the next pass of the event loop, so callers may connect first.
    void start();

    // The question open now: a name that is there already.
    QMessageBox *question() const;

signals:
    // Every file has been dealt with (the report may still be open): the paths
    // installed, and why each file that was not added failed.
    void finished(const QStringList &added, const QStringList &failures);

private:
    void begin();
    void next();
    void fail(const QString &file, const QString &why);
    void install(const QString &file, const QByteArray &script, const QString &target);
    void askToReplace(const QString &file, const QByteArray &script, const QString &target);
    void end();

    QStringList m_files;
    QString m_folder;
    QPointer<QWidget> m_window;
    QStringList m_added;
    QStringList m_failures;
    QPointer<QMessageBox> m_question;
};
