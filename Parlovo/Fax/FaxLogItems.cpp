/*
 * Fills a job with its messages and derives from its fields the date, number and key that other
 * code reads.
 */
#include "Parlovo/Fax/FaxLogItems.h"

QString FaxLogItem::displayDate() const
{
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

void FaxJob::addMessageItem(FaxMessageLogItem item)
{
    item.faxJob = this;
    m_messages.append(std::move(item));
}

QString FaxJob::jobNumber() const
{
    // Counted from the end, skipping empty parts: "Job 42" gives "42".
    return jobId.section(QLatin1Char(' '), -1, -1, QString::SectionSkipEmpty);
}

QString FaxJob::key() const
{
    return jobId + QLatin1Char('\t') + QString::number(date.toMSecsSinceEpoch());
}

const FaxMessageLogItem *FaxJob::lastMessage() const
{
    return m_messages.isEmpty() ? nullptr : &m_messages.constLast();
}
