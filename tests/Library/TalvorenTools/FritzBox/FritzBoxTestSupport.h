/*
 * Puts a box model under test against a simulated box, with time and passwords held in memory.
 * SetUp installs the test's own clock and password store process-wide, and TearDown takes them out
 * again and resets the network targets. A test first calls modelFor, which adds the simulated box,
 * points the network targets at it and returns a model carrying its address. After that, webcm()
 * and outcomes() read back what this box was asked.
 */
#pragma once

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPasswordStore.h"
#include "Library/TalvorenTools/URLLoading/NewURLConnection.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/fakebox/web/WebInterfaceService.h"
#include "tests/support/ManualClock.h"

#include <QMap>
#include <QMutex>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

// One field of every record, as text.
inline QStringList fieldOf(const QVariantList &records, const QString &key)
{
    QStringList values;
    for (const QVariant &record : records)
        values.append(record.toMap().value(key).toString());
    return values;
}

// Readable QString values in test failures.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Passwords in memory, with a switch that makes every write fail.
class MemoryPasswordStore final : public QVXFritzBoxPasswordStore
{
public:
    Result<QString> password(Item item, const QString &host) override
    {
        // The lock covers the map as well as the failure switch, so a test may flip the switch
        // while another thread reads or writes passwords.
        QMutexLocker lock(&m_mutex);
        return m_passwords.value(key(item, host));
    }

    VoidResult setPassword(Item item, const QString &host, const QString &password) override
    {
        QMutexLocker lock(&m_mutex);
        // Checked before the map is touched: a refused write leaves the earlier password readable.
        if (m_failWrites)
            return QVXError(QStringLiteral("Test"), 1, QStringLiteral("the keyring is locked"));
        // An empty password deletes the entry. Reading it afterwards yields an empty string, the
        // same as for a host that never had one.
        if (password.isEmpty())
            m_passwords.remove(key(item, host));
        else
            m_passwords.insert(key(item, host), password);
        return {};
    }

    void setFailWrites(bool fail)
    {
        QMutexLocker lock(&m_mutex);
        m_failWrites = fail;
    }

private:
    static QString key(Item item, const QString &host)
    {
        // The prefix keeps the two kinds of password of one host apart: host "h" is stored under
        // "box:h" and "storage:h".
        return (item == Item::BoxPassword ? QStringLiteral("box:") : QStringLiteral("storage:")) + host;
    }

    QMutex m_mutex;
    QMap<QString, QString> m_passwords;
    bool m_failWrites = false;
};

// Counts the box password panels the model asks for.
class PasswordPanelCounter final : public QVXFritzBoxDelegate
{
public:
    void showBoxPasswordPanel(QVXFritzBox &) override { ++panels; }
    int panels = 0;
};

// A manual clock, an in-memory password store and simulated boxes for one test.
class FritzBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::install(m_clock);
        QVXFritzBoxPasswordStore::install(m_passwords);
    }

    void TearDown() override
    {
        QVXFritzBoxPasswordStore::install(nullptr);
        Clock::install(nullptr);
        // The loopback restriction is set after the reset, so it holds for the next test whatever
        // state the reset leaves.
        NetworkTargets::reset();
        NetworkTargets::setLoopbackOnly(true);
    }

    // A box model pointed at a simulated box of that fixture.
    std::shared_ptr<QVXFritzBox> modelFor(const QString &fixture)
    {
        const Result<FakeBox *> added = m_network.addFixtureBox(fixture);
        // EXPECT with an early return, because ASSERT macros cannot be used in a function that
        // returns a value. Callers must check for null.
        EXPECT_TRUE(added.ok()) << (added.ok() ? "" : qPrintable(added.error().localizedDescription()));
        if (!added.ok())
            return nullptr;
        m_box = *added;
        m_network.applyToNetworkTargets();
        std::shared_ptr<QVXFritzBox> model = QVXFritzBox::create();
        model->setBoxHTTPHostName(m_box->address().toString());
        return model;
    }

    void storeBoxPassword(const std::shared_ptr<QVXFritzBox> &model, const QString &password)
    {
        // ASSERT_TRUE leaves this helper only; the calling test carries on after a failure.
        ASSERT_TRUE(model->setBoxPassword(password).ok());
    }

    // Needs a modelFor() that succeeded: m_box is null until then, and afterwards points at the
    // box added last.
    WebcmInterface &webcm() const { return *m_box->service<WebInterfaceService>()->webcm(); }

    QList<WebcmRequest::Outcome> outcomes() const
    {
        QList<WebcmRequest::Outcome> seen;
        for (const WebcmRequest &request : webcm().requests())
            seen.append(request.outcome);
        return seen;
    }

    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    std::shared_ptr<MemoryPasswordStore> m_passwords = std::make_shared<MemoryPasswordStore>();
    FakeBoxNetwork m_network;
    FakeBox *m_box = nullptr;
};
