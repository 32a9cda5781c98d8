/*
 * Runs the calls synchronisation against a simulated box and lets tests read what ends up in the
 * store. SetUp prepares the box model, the simulated directory and the password, but makes no
 * manager. A test therefore calls makeSync first, may then choose the source with useWebInterface
 * or useTR064, and triggers a merge with refreshCalls. These steps end in settle, which waits for
 * the background tasks and then handles main-thread events, so the store can be read afterwards
 * through storedCalls or entryWithId.
 */
#pragma once

#include "Parlovo/CallsSync/QVXCallsListReader.h"
#include "Parlovo/CallsSync/QVXCallsListSynchronisation.h"
#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"
#include "tests/fakebox/directory/DirectoryService.h"
#include "tests/fakebox/web/CallsListFile.h"
#include "tests/support/TemporaryEnvironment.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXTelephoneNumberingLookup.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>

#include <atomic>

// Errors the manager presented.
class PresentedErrors final : public QVXDataManagerDelegate
{
public:
    void presentError(const QVXError &error) override { errors.append(error); }
    QList<QVXError> errors;
};

// The simulated "calls-sync" box (web interface and TR-064), a model of it, the
// data manager and the calls synchronisation plugged into it. Lookups are
// counted and answered by the simulated directory.
class CallsSyncTest : public FritzBoxTest
{
protected:
    static constexpr const char *password = "anrufe-geheim";

    void SetUp() override
    {
        FritzBoxTest::SetUp();
        UserDefaults::install(nullptr);
        m_model = modelFor(QStringLiteral("calls-sync"));
        // A fatal failure here leaves SetUp and skips the test body, but TearDown still runs;
        // resetting the pointers that are still empty does nothing.
        ASSERT_NE(m_model, nullptr);
        m_model->invalidate();
        ASSERT_TRUE(m_network.startNetworkServices().ok());
        m_network.networkService<DirectoryService>()->applyToNetworkTargets();
        storeBoxPassword(m_model, QString::fromLatin1(password));
        m_model->setAnalysisDue(false);
    }

    void TearDown() override
    {
        // The synchronisation was built on a reference to the manager, so it has to go first.
        m_sync.reset();
        m_manager.reset();
        // The lookup queue is static and outlives the manager. Lookups still running must end, and
        // what they posted must be handled, before the model goes.
        QVXTelephoneNumberingLookup::lookupQueue().waitForDone();
        QCoreApplication::processEvents();
        m_model.reset();
        UserDefaults::install(nullptr);
        FritzBoxTest::TearDown();
    }

    // The manager with the synchronisation, its first reactions handled.
    void makeSync()
    {
        m_manager = std::make_unique<QVXFritzDataManager>(m_model);
        m_manager->setDelegate(m_presented);
        m_sync = std::make_unique<QVXCallsListSynchronisation>(*m_manager);
        const QVXCallsListSynchronisation::LookupStarter lookUp =
            QVXCallsListSynchronisation::reverseLookupStarter(m_model->telephoneNumbering());
        // The wrapper records each request and then passes it on, so lookups really run. lookUp is
        // captured by copy because the local variable ends with makeSync; this stays valid because
        // TearDown resets m_sync before the fixture is destroyed.
        m_sync->setLookupStarter([this, lookUp](StoreContext &context, const QList<EntryHandle> &entries,
                                                const QString &number) {
            m_lookups.append({number, entries.size()});
            lookUp(context, entries, number);
        });
        // Posted reactions must start their tasks first: settle's wait returns at once if no task
        // is running yet.
        QCoreApplication::processEvents();
        ASSERT_TRUE(settle());
    }

    // The box analysed through its web interface: its store is "parlovo Suite"
    // itself, and everything refreshes.
    void useWebInterface()
    {
        m_model->setAnalyzeType(QVXFritzBoxAnalyzeTypeWebInterface);
        QCoreApplication::processEvents();
        ASSERT_TRUE(settle());
    }

    // The box's list comes through TR-064 from now on.
    void useTR064()
    {
        m_model->setAnalyzeType(QVXFritzBoxAnalyzeTypeTR064);
        m_model->setTr064Port(m_box->port(NetworkTargets::Port::TR064));
        m_model->setBoxType(84);
        m_model->setMajorVersion(5);
        m_model->setMinorVersion(50);
        QCoreApplication::processEvents();
        ASSERT_TRUE(settle());
    }

    // Refreshes the calls and waits for the merge.
    void refreshCalls()
    {
        m_manager->refreshCalls();
        // A failed assertion leaves just this helper; the test that called it goes on with its
        // next line.
        ASSERT_TRUE(settle());
    }

    // Every task ended and what it handed to the main thread done.
    bool settle()
    {
        // Polls with a zero wait instead of blocking, so the main thread keeps handling events and
        // a task that needs it can finish. Gives false after 20 seconds. A task started by the
        // event pass below is not waited for.
        const bool ended = QTest::qWaitFor([&] { return m_manager->waitForTasks(0); }, 20000);
        QCoreApplication::processEvents();
        return ended;
    }

    StoreContext &context() { return m_manager->managedObjectContext(); }

    // Every stored call by its unique id.
    QMap<QString, QVariantMap> storedCalls()
    {
        QMap<QString, QVariantMap> calls;
        // If the store cannot be read, the expectation fails and the map comes back empty.
        const Result<QList<StoreContext::Row>> rows = context().rows(StoreEntity::CallsListEntry);
        EXPECT_TRUE(rows.ok());
        const QList<StoreAttribute> &attributes = StoreEntities::attributes(StoreEntity::CallsListEntry);
        for (const StoreContext::Row &row : rows.valueOr(QList<StoreContext::Row>())) {
            QVariantMap values;
            // Row values have no names of their own: value i belongs to attribute i of the entity.
            for (int i = 0; i < attributes.size(); ++i)
                values.insert(attributes.at(i).name, row.values.at(i));
            const QString id = values.value(ListEntryKey::uniqueId).toString();
            // A duplicate id fails the test here but does not stop the loop; the later row
            // replaces the earlier one in the map.
            EXPECT_FALSE(calls.contains(id)) << "stored twice: " << id.toStdString();
            calls.insert(id, values);
        }
        return calls;
    }

    std::optional<CallsListEntry> entryWithId(const QString &uniqueId)
    {
        return CallsListEntry::withId(context(), uniqueId);
    }

    CallsListFile &callsFile() const { return *m_box->service<WebInterfaceService>()->callsListFile(); }

    // A call record as the readers make them.
    static QVariantMap call(const QString &uniqueId, const QString &number, const QDateTime &date,
                            const QString &name = QString())
    {
        // Type, extension, own number and duration are fixed, so two records differ just in the
        // arguments given.
        return {{QVXCallsListTypeKey, QStringLiteral("1")},
                {QVXCallsListDateKey, date},
                {QVXCallsListNameKey, name},
                {QVXCallsListPhoneNumberKey, number},
                {QVXCallsListExtensionKey, QStringLiteral("Küche")},
                {QVXCallsListOwnPhoneNumberKey, QStringLiteral("987654")},
                {QVXCallsListDurationKey, 65},
                {QVXCallsListUniqueIdKey, uniqueId}};
    }

    // One request to the lookup starter. A request for one number on behalf of two entries is
    // recorded once, with entries 2.
    struct Lookup
    {
        QString number;
        qsizetype entries;
    };

    // Declared before the other members, so it is destroyed after them.
    TemporaryEnvironment m_temporary;
    std::shared_ptr<QVXFritzBox> m_model;
    std::unique_ptr<QVXFritzDataManager> m_manager;
    std::unique_ptr<QVXCallsListSynchronisation> m_sync;
    std::shared_ptr<PresentedErrors> m_presented = std::make_shared<PresentedErrors>();
    QList<Lookup> m_lookups;
};
