/*
 * Shows the progress of a support file job that runs on a worker thread. start() launches the
 * worker, which posts its steps and finally the outcome to the window's thread; the widgets,
 * m_running and m_outcome are touched only there, while m_cancelled is atomic because both threads
 * use it. finish() joins the worker, tells the delegate, emits ended() and then closes the window
 * or turns it into a result message with a Close button.
 */
#include "Library/QVXSupportFiles/QVXSupportFileProgress.h"

#include "Library/QVXSupportFiles/QVXSupportFileProgressDelegate.h"
#include "Platform/Localized.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

QVXSupportFileProgress *QVXSupportFileProgress::runSupportFileProgressWithParameters(
    const QVariantMap &parameters, std::shared_ptr<QVXSupportFileProgressDelegate> delegate, QVXSupportFileJob::Options options,
    QWidget *parent)
{
    auto *progress = new QVXSupportFileProgress(parameters, std::move(delegate), std::move(options), parent);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->show();
    progress->start();
    return progress;
}

QVXSupportFileProgress::QVXSupportFileProgress(const QVariantMap &parameters,
                                               std::shared_ptr<QVXSupportFileProgressDelegate> delegate,
                                               QVXSupportFileJob::Options options, QWidget *parent)
    : QDialog(parent), m_job(parameters, delegate, std::move(options)), m_delegate(std::move(delegate))
{
    setWindowTitle(m_job.name());
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_label->setMinimumWidth(fontMetrics().averageCharWidth() * 50);
    m_bar = new QProgressBar(this);
    // One unit per step: with 5 steps the last one starts at value 4, and finish() moves the bar
    // to 5.
    m_bar->setRange(0, int(m_job.steps().size()));
    m_bar->setValue(0);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QVXSupportFileProgress::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(m_buttons);
}

QVXSupportFileProgress::~QVXSupportFileProgress()
{
    // Destroying a std::thread that is still joinable ends the program, so the worker is joined
    // here. Setting the flag first lets it stop early; the calling thread blocks until run()
    // returns.
    m_cancelled = true;
    if (m_worker.joinable())
        m_worker.join();
}

QString QVXSupportFileProgress::message() const { return m_label->text(); }

void QVXSupportFileProgress::start()
{
    m_running = true;
    m_label->setText(Localized::string(QStringLiteral("SupportFileCollecting")));
    m_worker = std::thread([this] {
        // The window waits for this thread before it goes, so `this` outlives the work;
        // what reaches the window is queued to the main thread.
        const QVXSupportFileOutcome outcome = m_job.run(m_cancelled, [this](int step, const QString &what) {
            QMetaObject::invokeMethod(this, [this, step, what] { stepStarted(step, what); }, Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(this, [this, outcome] { finish(outcome); }, Qt::QueuedConnection);
    });
}

void QVXSupportFileProgress::stepStarted(int step, const QString &what)
{
    // A step posted before the cancel can arrive after it and would overwrite the cancelling text.
    if (!m_running || m_cancelled)
        return;
    m_bar->setValue(step);
    m_label->setText(Localized::format(QStringLiteral("SupportFileCollectingWhat"), {what}));
}

void QVXSupportFileProgress::finish(const QVXSupportFileOutcome &outcome)
{
    // The worker posts this call as its last act, so the join is short.
    if (m_worker.joinable())
        m_worker.join();
    m_running = false;
    // Stored before the delegate and the signal are told, so both already find outcome() filled
    // and isRunning() false.
    m_outcome = outcome;
    if (m_delegate)
        m_delegate->supportFileProgressDidEnd(outcome.archivePath, outcome.problem);
    emit ended(outcome);
    if (outcome.cancelled) {
        QDialog::reject();
        return;
    }
    m_bar->setValue(m_bar->maximum());
    if (outcome.archivePath.isEmpty()) {
        m_label->setText(Localized::format(QStringLiteral("SupportFileNotWritten"), {outcome.problem}));
    } else {
        const QFileInfo archive(outcome.archivePath);
        m_label->setText(Localized::format(QStringLiteral("SupportFileWritten"), {archive.fileName(), archive.absolutePath()}));
    }
    // Close has the reject role like Cancel, so the connection made in the constructor serves it
    // too.
    m_buttons->setStandardButtons(QDialogButtonBox::Close);
    m_buttons->button(QDialogButtonBox::Close)->setDefault(true);
    m_buttons->button(QDialogButtonBox::Close)->setFocus();
}

void QVXSupportFileProgress::reject()
{
    // Cancel, Escape and the title bar's close button all end here, as QDialog sends them to
    // reject(). While the work runs, none of them closes the window at once.
    if (!m_running) {
        QDialog::reject();
        return;
    }
    // The window stays until the work has stopped, then closes without an archive.
    m_cancelled = true;
    m_label->setText(Localized::string(QStringLiteral("SupportFileCancelling")));
    if (QPushButton *cancel = m_buttons->button(QDialogButtonBox::Cancel))
        cancel->setEnabled(false);
}
