// The box description: the box's own pages, loaded through the box model against
// a simulated box, with no session id and no password leaving with them.
#include "Library/QVXSupportFiles/QVXSupportFileJob.h"
#include "Library/QVXSupportFiles/QVXSupportFileKeys.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxLogin.h"
#include "Parlovo/SupportFiles/QVXBoxDescription.h"
#include "Parlovo/SupportFiles/QVXSupportFileParameters.h"
#include "Platform/Log.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"
#include "tests/Parlovo/SupportFiles/SupportFileArchiveReader.h"
#include "tests/support/TemporaryEnvironment.h"

#include <QDir>

namespace {

// Each test builds a model of one kind of box, has describe() run the real job on it, and checks
// the unpacked entries. Session ids gather in `sessions` along the way, so expectNoSecrets()
// belongs at the end: it can only look for ids already noted there.
class BoxDescriptionTest : public FritzBoxTest
{
protected:
    // A box of the web interface with a challenge login.
    std::shared_ptr<QVXFritzBox> sessionBox()
    {
        auto model = modelFor(QStringLiteral("webcalls"));
        // The assignment inside the call keeps the fixture's copy equal to what the model was
        // given, so expectNoSecrets() searches for the right text.
        storeBoxPassword(model, password = QStringLiteral("geheim"));
        model->setAnalyzeType(QVXFritzBoxAnalyzeTypeWebInterface);
        model->setAnalysisDue(false);
        return model;
    }

    // Old firmware: the password travels in every command.
    std::shared_ptr<QVXFritzBox> passwordBox()
    {
        auto model = modelFor(QStringLiteral("session-password"));
        storeBoxPassword(model, password = QStringLiteral("alt-geheim"));
        model->invalidate();
        model->setAnalysisDue(false);
        model->setBoxType(6);
        model->setMajorVersion(3);
        model->setMinorVersion(41);
        model->setEncoding(TextCodec::ISOLatin1);
        return model;
    }

    // The description's entries (without the folder they lie in), with every log line written meanwhile.
    QMap<QString, QByteArray> describe(const std::shared_ptr<QVXFritzBox> &model)
    {
        QVXSupportFileJob::Options options;
        options.destinationFolder = environment.path();
        const QVXSupportFileJob job(QVXSupportFileParameters::boxDescription(), std::make_shared<QVXBoxDescription>(model),
                                    options);
        // Stays false, so the job runs to its end.
        const std::atomic<bool> cancelled{false};
        const QVXSupportFileOutcome outcome = job.run(cancelled);
        EXPECT_FALSE(outcome.archivePath.isEmpty()) << qPrintable(outcome.problem);
        EXPECT_TRUE(QFileInfo(outcome.archivePath).fileName().startsWith(QStringLiteral("parlovo Box Description ")));
        QMap<QString, QByteArray> entries;
        const QMap<QString, QByteArray> all = readSupportArchive(outcome.archivePath);
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            // Cutting at the first slash turns "parlovo Box Description .../home.html" into
            // "home.html". The folder's own entry ends at that slash, leaves an empty name and is
            // skipped.
            if (const QString inside = it.key().section(u'/', 1); !inside.isEmpty())
                entries.insert(inside, it.value());
        }
        return entries;
    }

    // Each page equals the model's own answer of its type with the session zeroed,
    // or is listed as not collected.
    void expectPagesAsTheModelLoadsThem(QVXFritzBox &model, const QMap<QString, QByteArray> &entries, const QStringList &expected)
    {
        const QByteArray missing = entries.value(QStringLiteral("not-collected.txt"));
        for (const QVXBoxDescription::Page &page : QVXBoxDescription::pages()) {
            // A page may be absent only if the caller did not expect it, and then it needs a line
            // of the form "name: reason". Without this a page could vanish from the archive
            // silently.
            if (!entries.contains(page.name)) {
                EXPECT_FALSE(expected.contains(page.name)) << qPrintable(page.name) << " is missing:\n" << missing.toStdString();
                EXPECT_TRUE(missing.contains((page.name + QStringLiteral(": ")).toUtf8())) << qPrintable(page.name);
                continue;
            }
            // The model loads the page a second time here, after the archive was written, so the
            // comparison needs a box that gives the same page on both loads apart from the
            // session.
            const Result<QVXFritzBoxAnswer> own = model.loadRequestOfType(page.requestType);
            // A failed ASSERT leaves only this helper; the calling test goes on with its next
            // line.
            ASSERT_TRUE(own.ok()) << qPrintable(page.name);
            // Read after the load, so a login made by the load itself is noted too.
            sessions.append(model.SID());
            // Keeps the comparison below meaningful: a page without the session in it would match
            // even if nothing were ever zeroed.
            EXPECT_TRUE(own->response.body.contains(model.SID().toLatin1()) || model.SID() == QVXFritzBoxLogin::noSession)
                << "the box's page carries its session";
            // Latin-1 maps each byte to one character, so this compares byte for byte while a
            // failure still prints readable text.
            EXPECT_EQ(QString::fromLatin1(entries.value(page.name)),
                      QString::fromLatin1(QVXBoxDescription::withoutSessions(own->response.body, {model.SID()})))
                << qPrintable(page.name);
        }
        // The loop above visits only what pages() lists. This one also catches an expected name
        // that pages() no longer has.
        for (const QString &name : expected)
            EXPECT_TRUE(entries.contains(name)) << qPrintable(name);
    }

    // Nothing written holds the password or a session the box handed out.
    void expectNoSecrets(const QMap<QString, QByteArray> &entries) const
    {
        // Joins the ids the model was seen to hold with those the box still counts as active, so a
        // login the test did not notice is searched for as well.
        QStringList secrets = sessions + webcm().sessions().activeSessions();
        // The id that stands for no session is not a secret and may appear in what is written.
        secrets.removeAll(QVXFritzBoxLogin::noSession);
        // Needs a box made by sessionBox() or passwordBox() first: an empty password would be
        // found in every entry and fail the check.
        secrets.append(password);
        for (const QString &secret : secrets) {
            for (auto it = entries.cbegin(); it != entries.cend(); ++it)
                EXPECT_FALSE(it.value().contains(secret.toLatin1())) << qPrintable(it.key()) << " holds " << qPrintable(secret);
            EXPECT_FALSE(log.contains(secret)) << "a log line holds " << qPrintable(secret);
        }
    }

    TemporaryEnvironment environment;
    // Captures from the fixture's construction on, so lines from logging in and from the later
    // reloads are searched too.
    Log::Capture log;
    QString password;
    QStringList sessions;
};

TEST_F(BoxDescriptionTest, SessionLoginPagesAreTheModelsOwnWithTheSessionZeroed)
{
    const auto model = sessionBox();
    const QMap<QString, QByteArray> entries = describe(model);
    // Proves that the job really logged in. Without a session there would be nothing to zero and
    // the later checks would show little.
    ASSERT_TRUE(QVXFritzBoxLogin::isSessionId(model->SID()));
    // Noted before the pages are loaded again, because those loads could change the model's
    // session.
    sessions.append(model->SID());
    EXPECT_TRUE(entries.contains(QStringLiteral("Privacy.txt")));
    expectPagesAsTheModelLoadsThem(*model, entries, {QStringLiteral("home.html"), QStringLiteral("foncalls.html")});
    EXPECT_TRUE(entries.value(QStringLiteral("home.html")).contains(QVXBoxDescription::ZeroSession));
    expectNoSecrets(entries);
}

TEST_F(BoxDescriptionTest, OldFirmwarePagesCarryNeitherPasswordNorSession)
{
    const auto model = passwordBox();
    const QMap<QString, QByteArray> entries = describe(model);
    sessions.append(model->SID());
    // Only the home page is required here; any other page may be absent as long as it is listed
    // with a reason.
    expectPagesAsTheModelLoadsThem(*model, entries, {QStringLiteral("home.html")});
    expectNoSecrets(entries);
}

TEST_F(BoxDescriptionTest, ABoxThatCannotBeReachedGivesTheArchiveWithEveryPageListed)
{
    const auto model = sessionBox();
    // Stopped after the model is set up but before the job runs, so each page request meets a box
    // that no longer answers. The job must still finish and write its archive.
    m_box->stop();
    const QMap<QString, QByteArray> entries = describe(model);
    EXPECT_TRUE(entries.contains(QStringLiteral("Privacy.txt")));
    const QByteArray missing = entries.value(QStringLiteral("not-collected.txt"));
    for (const QVXBoxDescription::Page &page : QVXBoxDescription::pages()) {
        EXPECT_FALSE(entries.contains(page.name));
        EXPECT_TRUE(missing.contains((page.name + QStringLiteral(": ")).toUtf8())) << qPrintable(page.name);
    }
}

TEST(BoxDescription, NoChildProcessIsGivenTheBoxsRequests)
{
    // The pages come through the box model; no command of the description carries a body or a URL.
    EXPECT_FALSE(QVXSupportFileParameters::boxDescription().contains(QVXCommandsKey));
}

TEST(BoxDescription, SessionsAreZeroedInEitherCaseAndNothingElseIs)
{
    // One id in three spellings, then a different one. Given the lower-case id, withoutSessions()
    // replaces the lower-case y and the upper-case x with sixteen zeros, and leaves the mixed-case
    // sid and the foreign z alone.
    const QByteArray page = "sid=1a2B3c4D5e6F7a8B&x=1A2B3C4D5E6F7A8B&y=1a2b3c4d5e6f7a8b&z=ffffffffffffffff";
    EXPECT_EQ(QVXBoxDescription::withoutSessions(page, {QStringLiteral("1a2b3c4d5e6f7a8b")}),
              "sid=1a2B3c4D5e6F7a8B&x=0000000000000000&y=0000000000000000&z=ffffffffffffffff")
        << "the box writes its ids in one case; a mixed one is not the session";
    // The page contains the letter x as a parameter name, so replacing the too short id "x"
    // blindly would show up here.
    EXPECT_EQ(QVXBoxDescription::withoutSessions(page, {QString(), QStringLiteral("0000000000000000"), QStringLiteral("x")}), page)
        << "no session, or none the box handed out, changes nothing";
}

} // namespace
