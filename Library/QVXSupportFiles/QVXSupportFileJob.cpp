/*
 * Runs one support file from parameters to archive. The collector fills a local contents object,
 * the delegate adds to it, and the archive is written from it last, with the cancel flag looked at
 * between these stages. steps() and run() must agree on the order and on when the delegate counts,
 * as the reported numbers are places in that list.
 */
#include "Library/QVXSupportFiles/QVXSupportFileJob.h"

#include "Library/QVXSupportFiles/QVXSupportFileArchive.h"
#include "Library/QVXSupportFiles/QVXSupportFileKeys.h"
#include "Library/QVXSupportFiles/QVXSupportFileProgressDelegate.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"

namespace {

const QString LogTag = QStringLiteral("QVXSupportFiles");

// The archive's name becomes a file name.
QString nameFrom(const QVariantMap &parameters)
{
    QString name = parameters.value(QVXSupportFileNameKey).toString().trimmed();
    // A slash would split the name into folders: "a/b" becomes "a-b".
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    // A leading dot would make a hidden file on Linux, so such a name gives way to the localized
    // default.
    if (!Paths::isPlainComponent(name) || name.startsWith(QLatin1Char('.')))
        name = Localized::string(QStringLiteral("SupportFile"));
    return name;
}

} // namespace

QVXSupportFileJob::QVXSupportFileJob(const QVariantMap &parameters, std::shared_ptr<QVXSupportFileProgressDelegate> delegate)
    : QVXSupportFileJob(parameters, std::move(delegate), Options{})
{
}

// The collector reads its options before m_options takes the whole struct by move; this relies on
// m_collector being declared before m_options.
QVXSupportFileJob::QVXSupportFileJob(const QVariantMap &parameters, std::shared_ptr<QVXSupportFileProgressDelegate> delegate,
                                     Options options)
    : m_name(nameFrom(parameters)), m_collector(parameters, options.collector), m_delegate(std::move(delegate)),
      m_options(std::move(options))
{
}

QStringList QVXSupportFileJob::steps() const
{
    QStringList steps = m_collector.steps();
    if (m_delegate && !m_delegate->collectingWhat().isEmpty())
        steps.append(m_delegate->collectingWhat());
    steps.append(Localized::string(QStringLiteral("SupportFileWriting")));
    return steps;
}

QVXSupportFileOutcome QVXSupportFileJob::run(const std::atomic<bool> &cancelled, const QVXSupportFileCollector::Progress &progress) const
{
    QVXSupportFileOutcome outcome;
    QVXSupportFileContents contents;
    m_collector.collect(contents, cancelled, progress);
    const QStringList all = steps();
    // The number after the collector's last step: with 3 collector steps the delegate is step 3
    // and writing step 4; without a delegate step, writing is step 3.
    int step = int(m_collector.steps().size());
    if (!cancelled && m_delegate && !m_delegate->collectingWhat().isEmpty()) {
        if (progress)
            progress(step, m_delegate->collectingWhat());
        ++step;
        m_delegate->collectSupportFiles(contents, cancelled);
    }
    // Leaves before a path is chosen. The problem stays empty, which tells a cancel from a
    // failure.
    if (cancelled) {
        outcome.cancelled = true;
        return outcome;
    }
    if (progress)
        progress(step, all.last());
    const QString folder = m_options.destinationFolder.isEmpty() ? QVXSupportFileArchive::destinationFolder() : m_options.destinationFolder;
    const QString base = QVXSupportFileArchive::baseName(m_name, QDateTime::currentDateTime());
    const QString path = QVXSupportFileArchive::freePath(folder, base);
    if (const VoidResult written = QVXSupportFileArchive::write(path, base, contents); !written.ok()) {
        Log::error(LogTag, QStringLiteral("the support file was not written: %1").arg(written.error().localizedDescription()));
        outcome.problem = written.error().localizedDescription();
        return outcome;
    }
    Log::info(LogTag, QStringLiteral("support file written: %1").arg(path));
    outcome.archivePath = path;
    return outcome;
}
