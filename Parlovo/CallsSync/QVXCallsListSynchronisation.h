#pragma once

#include "Parlovo/DataManager/QVXWorkLifetime.h"
#include "Parlovo/Store/EntryHandle.h"
#include "Parlovo/Store/ListEntry.h"
#include "Parlovo/Store/MainThreadWork.h"
#include "Platform/Result.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>

class QVXFritzDataManager;
class QVXTelephoneNumbering;

// Keeps the box's calls list in the store for good: every call the box
// listed, once, with the other party looked up, and the outgoing calls that
// never connected recorded as they end. Entries only accumulate; a refresh
// never changes or removes one, so the store keeps calls the box has dropped.
//
// Made on the main thread right after the data manager, whose calls refresh
// and call events it takes over; it must end before the manager. Everything
// but the refresh task runs on the main thread.
class QVXCallsListSynchronisation : public QObject
{
    Q_OBJECT

public:
    // After an ended call the box's list has it only a moment later.
    static constexpr std::chrono::seconds refreshDelayAfterCall{3};

    explicit QVXCallsListSynchronisation(QVXFritzDataManager &manager, QObject *parent = nullptr);
    // Unplugs itself; a refresh still running gives up at its next store work
    // and is waited for.
    ~QVXCallsListSynchronisation() override;

    // The calls refresh, on its own thread while the calls flag is held: the
    // box's list (CSV or TR-064 document) read into call records and merged on
    // the main thread, which the task waits for. An unreachable box, a list
    // that is not a calls list or a malformed column line merge nothing.
    void refreshCallsTask();

    // Inserts each record whose "uniqueId" no entry has (a call listed twice is
    // inserted once), starts one reverse lookup per new number for its new
    // entries, and saves. The duration is seconds, or "h:mm" text. Under the
    // manager's list lock.
    void mergeCalls(const QVariantList &records);

    // A call event (connection record of the call monitor): an ended incoming
    // call, or an ended outgoing one that connected, refreshes every list 3 s
    // later; an outgoing call that ended without connecting is recorded at once
    // as type "4", with duration 0, the extension's calls-list name and the own
    // number ("Internet: <number>" on an internet line).
    void connectionStateChanged(const QVariantMap &connection);

    // Removes the entries and saves, then refreshes the calls: calls the box
    // still lists come back.
    void deleteCalls(const QList<EntryHandle> &entries);
    // Writes the calls as CSV into the file on a background thread. The outcome
    // goes to `finished` on the main thread; without one a failure is presented,
    // with the file system's reason.
    void saveCalls(const QList<EntryHandle> &entries, const QString &destinationPath,
                   std::function<void(const VoidResult &written)> finished = {});

    // The newest calls, each with another non-empty number, at most `count`,
    // taken from the newest 5 × count entries.
    QList<CallsListEntry> recentCalls(int count) const;

    // How the merge looks up the new entries of one number; by default the
    // reverse lookup (address book, then directory) with the box's numbering.
    // For tests and benchmarks.
    using LookupStarter = std::function<void(StoreContext &, const QList<EntryHandle> &, const QString &number)>;
    void setLookupStarter(LookupStarter starter);
    static LookupStarter reverseLookupStarter(std::shared_ptr<QVXTelephoneNumbering> numbering);

private:
    QVariantMap missedOutgoingCall(const QVariantMap &connection) const;
    QString extensionForDevice(const QString &device) const;
    void startBackground(const QString &name, std::function<void()> work);

    QVXFritzDataManager &m_manager;
    LookupStarter m_lookupStarter;
    MainThreadWork m_mainThread;
    const std::shared_ptr<QVXWorkLifetime> m_lifetime = std::make_shared<QVXWorkLifetime>();
};
