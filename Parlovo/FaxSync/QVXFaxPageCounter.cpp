/*
 * Runs each page count on a pool thread and posts the result back as a queued call.
 */
#include "Parlovo/FaxSync/QVXFaxPageCounter.h"

#include <poppler-qt6.h>

#include <memory>

QVXFaxPageCounter::QVXFaxPageCounter(QObject *parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(threads);
}

QVXFaxPageCounter::~QVXFaxPageCounter()
{
    // The queue is cleared first, since waitForDone would otherwise work through it; the wait is
    // needed because running counts use this object.
    m_pool.clear();
    m_pool.waitForDone();
}

int QVXFaxPageCounter::pageCount(const QString &path)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked())
        return 0;
    return document->numPages();
}

void QVXFaxPageCounter::count(const QString &path, std::function<void(int pages)> counted)
{
    m_pool.start([this, path, counted = std::move(counted)] {
        const int pages = pageCount(path);
        QMetaObject::invokeMethod(this, [counted, pages] { counted(pages); }, Qt::QueuedConnection);
    });
}
