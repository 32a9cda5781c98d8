/*
 * Starts Xvfb and learns its display number from the first line of its standard output. Either
 * m_display or m_failure is filled in, and isRunning() rests on the former.
 */
#include "tests/support/PrivateXServer.h"

#include "tests/support/PrivateBus.h"

PrivateXServer::PrivateXServer()
{
    endWithTestProcess(m_server);
    // -displayfd: Xvfb picks a free display and writes its number to that descriptor.
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                             QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                             QStringLiteral("640x480x24")});
    if (!m_server.waitForStarted(10000)) {
        m_failure = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
        return;
    }
    // Waits for a whole line, since a number may arrive in pieces. The loop also ends when Xvfb
    // exits or stays silent for 15 seconds; the line then fails to parse as a number.
    while (!m_server.canReadLine() && m_server.waitForReadyRead(15000)) {
    }
    bool isNumber = false;
    const int number = QString::fromUtf8(m_server.readLine()).trimmed().toInt(&isNumber);
    if (!isNumber) {
        m_failure = QStringLiteral("Xvfb named no display: ") + QString::fromUtf8(m_server.readAllStandardError());
        endProcess(m_server);
        return;
    }
    m_display = QStringLiteral(":%1").arg(number);
}

PrivateXServer::~PrivateXServer()
{
    endProcess(m_server);
}
