/*
 * Turns a message number into a deletion in the served storage, looking it up either in the list
 * as it stands now or in the one read at construction, and records each success in memory and in a
 * log file.
 */
#include "tests/fakebox/capi/TamControl.h"

#include <QFile>

TamControl::TamControl(TamControlSettings settings, const QString &servedStorage, const QString &initialStorage,
                       QString logFolder)
    : m_settings(settings), m_served(servedStorage), m_initialNumbering(AnsweringMachineFiles(initialStorage).messages()),
      m_logFolder(std::move(logFolder))
{
}

std::optional<TamDelete> TamControl::deleteMessage(int number)
{
    const QList<AnsweringMachineMessage> numbering = m_settings.renumbers ? m_served.messages() : m_initialNumbering;
    if (number < 1 || number > numbering.size())
        return std::nullopt;
    const AnsweringMachineMessage &message = numbering[number - 1];
    // The list from the start keeps deleted messages, so a repeated number gets this far and is
    // turned down here.
    if (!m_served.remove(message))
        return std::nullopt;
    const TamDelete done {number, message.machine, message.messageIndex, message.file};
    m_deletes.append(done);
    QFile log(m_logFolder + QStringLiteral("/tam-control.log"));
    if (log.open(QIODevice::Append))
        log.write(QStringLiteral("%1 %2 %3 %4\n").arg(number).arg(done.machine).arg(done.messageIndex).arg(done.file).toUtf8());
    return done;
}
