#pragma once

#include "tests/fakebox/core/FakeBoxService.h"
#include "tests/fakebox/core/ServiceThread.h"

#include <QHostAddress>
#include <QStringList>

class QProcess;

// The box's USB storage: Debian's pyftpdlib run as a child process on the box's
// address and the FTP port, serving a copy of the fixture's storage/ folder
// with the login "ftpuser" (an FTP account only). A fixture without storage/
// has no USB storage: nothing listens then.
class StorageService final : public FakeBoxService
{
public:
    StorageService();
    ~StorageService() override;

    QString name() const override { return QStringLiteral("storage"); }
    VoidResult start(FakeBox &box) override;
    void stop() override;
    QString describe() const override;

    bool isServing() const { return m_process != nullptr; }
    // The served copy: tests look at what a deletion left, or add files.
    QString rootFolder() const { return m_root; }
    // Where a box with this run folder serves its storage from.
    static QString servedFolderFor(const QString &runFolder) { return runFolder + QStringLiteral("/storage"); }
    QString password() const { return m_password; }
    // Commands in the order received, "PASS ****" for the password.
    QStringList receivedCommands() const;
    // While stalled the server takes commands in and never answers them.
    void setStalled(bool stalled);

private:
    ServiceThread m_thread;
    QProcess *m_process = nullptr;
    QHostAddress m_address;
    quint16 m_port = 0;
    QString m_root;
    QString m_password;
    QString m_commandLog;
    QString m_stallFile;
};
