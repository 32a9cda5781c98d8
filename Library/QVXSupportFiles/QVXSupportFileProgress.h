#pragma once

#include "Library/QVXSupportFiles/QVXSupportFileJob.h"

#include <QDialog>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <thread>

class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QVXSupportFileProgressDelegate;

// The small window a support file is made behind: it shows what is being
// collected, can be cancelled (then no archive is left), and says where the
// archive is once it is written. The work runs on a thread of its own; the
// window goes when closed.
class QVXSupportFileProgress : public QDialog
{
    Q_OBJECT

public:
    // Shows the window and starts the work. The window deletes itself when closed.
    static QVXSupportFileProgress *runSupportFileProgressWithParameters(
        const QVariantMap &parameters, std::shared_ptr<QVXSupportFileProgressDelegate> delegate = {},
        QVXSupportFileJob::Options options = {}, QWidget *parent = nullptr);

    // Cancels work still going on and waits for it.
    ~QVXSupportFileProgress() override;

    bool isRunning() const { return m_running; }
    QString message() const;
    const QVXSupportFileOutcome &outcome() const { return m_outcome; }

public slots:
    // Cancel while working (the window closes once the work has stopped); Close afterwards.
    void reject() override;

signals:
    void ended(const QVXSupportFileOutcome &outcome);

private:
    QVXSupportFileProgress(const QVariantMap &parameters, std::shared_ptr<QVXSupportFileProgressDelegate> delegate,
                           QVXSupportFileJob::Options options, QWidget *parent);
    void start();
    void stepStarted(int step, const QString &what);
    void finish(const QVXSupportFileOutcome &outcome);

    QVXSupportFileJob m_job;
    std::shared_ptr<QVXSupportFileProgressDelegate> m_delegate;
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    std::atomic<bool> m_cancelled{false};
    bool m_running = false;
    QVXSupportFileOutcome m_outcome;
    std::thread m_worker;
};
