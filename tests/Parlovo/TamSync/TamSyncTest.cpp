// The answering machines' messages kept in step with the simulated box.
#include "tests/Parlovo/TamSync/TamSyncTestSupport.h"

#include "Platform/Log.h"
#include "tests/Parlovo/TamSync/TamMetadataRecords.h"

#include <QThread>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

const QString basicFolder = QStringLiteral("Generic-FlashDisk-01/FRITZ/voicebox");
const QString stickFolder = QStringLiteral("USB-Stick/FRITZ/voicebox");

// A file that cannot be examined gives 0, which no comparison with 0600 takes for a match. The
// mask drops the file type and keeps the nine permission bits.
mode_t modeOf(const QString &path)
{
    struct stat status{};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
}

using BasicBoxTest = TamSyncTest;
INSTANTIATE_TEST_SUITE_P(Basic, BasicBoxTest, ::testing::Values("basic"));

// The whole way of a message: the configuration gives the byte order, meta0 the records, and each
// record an entry, a lookup and a decoded recording.
TEST_P(BasicBoxTest, MessagesAndTheirRecordingsArrive)
{
    makeSync();
    offerMachines({{0, QStringLiteral("Anrufbeantworter")}});
    settle();

    EXPECT_EQ(m_sync->tamURLPath(), basicFolder);
    EXPECT_EQ(m_sync->endianess(), QVXTamMetadata::BigEndian);
    EXPECT_FALSE(m_manager->tamsChanged());
    const QList<TamListEntry> messages = entries();
    ASSERT_EQ(messages.size(), 2);
    const TamListEntry &first = messages[0];
    EXPECT_EQ(first.uniqueId(), QStringLiteral("0-0-2010-06-14 09:30"));
    EXPECT_EQ(first.title(), QStringLiteral("Anrufbeantworter"));
    EXPECT_EQ(first.remotePhoneNumber(), QStringLiteral("0301234567"));
    // The lookup is only noted and never answered, so the number itself stands in as the name.
    EXPECT_EQ(first.name(), QStringLiteral("0301234567"));
    EXPECT_EQ(first.localPhoneNumber(), QStringLiteral("987654"));
    EXPECT_EQ(first.duration(), 4);
    EXPECT_EQ(first.size(), 3900);
    EXPECT_EQ(first.date(), QDateTime(QDate(2010, 6, 14), QTime(9, 30), Qt::LocalTime));
    EXPECT_TRUE(first.unread());
    EXPECT_TRUE(first.isNewInternal());
    EXPECT_FALSE(first.notInBox());
    // Date and time in the German short format, the word in the language set, then the caller; the
    // colon of 09:30 has become a dot.
    EXPECT_EQ(first.localFile(), QStringLiteral("14.06.10_09.30_Message.0301234567.wav"));
    EXPECT_FALSE(messages[1].unread());
    EXPECT_FALSE(messages[1].isNewInternal());
    EXPECT_EQ(m_lookups, (QStringList{"0301234567", "08912345"}));

    // Decoded from Speex; the downloads are gone, the WAVs are the user's only.
    EXPECT_EQ(lengthOf(wavOf(first)), 4000);
    EXPECT_EQ(lengthOf(wavOf(messages[1])), 3000);
    EXPECT_EQ(modeOf(wavOf(first)), 0600u);
    // Hidden files are listed too, so a leftover temporary download would show up here.
    EXPECT_EQ(QDir(messagesFolder(0)).entryList(QDir::Files | QDir::Hidden),
              (QStringList{first.localFile(), messages[1].localFile()}));
}

// Readings change what is known of a message but never remove it: the box's flag and its absence
// are recorded, while the user's own unread mark and the recording stay.
TEST_P(BasicBoxTest, KnownMessagesFollowTheBox)
{
    makeSync();
    offerMachines({{0, QStringLiteral("Anrufbeantworter")}});
    settle();
    ASSERT_EQ(entries().size(), 2);
    // Taken as a base, so that later readings can be shown to add no download.
    const int fetched = commandsNaming(QStringLiteral("RETR rec.0.000"));

    // The box heard message 0 and deleted message 1.
    TamMetadataRecord heard;
    heard.isNew = false;
    // This one record replaces the whole file: message 0 is now heard, and message 1 is missing
    // from it.
    writeServed(basicFolder + QStringLiteral("/meta0"), heard.bytes());
    refreshAndSettle();
    QList<TamListEntry> messages = entries();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_FALSE(messages[0].isNewInternal());
    EXPECT_TRUE(messages[0].unread()) << "what the user has not heard stays unread";
    EXPECT_FALSE(messages[0].notInBox());
    EXPECT_TRUE(messages[1].notInBox());
    EXPECT_TRUE(QFile::exists(wavOf(messages[1])));
    EXPECT_EQ(commandsNaming(QStringLiteral("RETR rec.0.000")), fetched) << "a recording on disk is not fetched again";

    // New on the box again: it is not new here any more.
    writeServed(basicFolder + QStringLiteral("/meta0"), TamMetadataRecord().bytes());
    refreshAndSettle();
    // The flag goes from new to heard and not back, even though the record again says new.
    EXPECT_FALSE(entries()[0].isNewInternal());

    // The box deletes its last message: an empty file.
    writeServed(basicFolder + QStringLiteral("/meta0"), QByteArray());
    refreshAndSettle();
    // An empty file counts as a valid reading without messages, not as a failed one, so message 0
    // is marked as well.
    EXPECT_TRUE(entries()[0].notInBox());
    EXPECT_EQ(entries().size(), 2);
}

// A recording on disk is kept only if its length agrees with the duration in the record; otherwise
// it is fetched again, and it alone.
TEST_P(BasicBoxTest, RecordingOfTheWrongLengthIsFetchedAgain)
{
    makeSync();
    offerMachines({{0, QStringLiteral("Anrufbeantworter")}});
    settle();
    const TamListEntry first = entries()[0];
    const int fetched = commandsNaming(QStringLiteral("RETR rec.0.000"));
    const int other = commandsNaming(QStringLiteral("RETR rec.0.001"));

    // One second of silence where four belong.
    QByteArray wav;
    {
        QFile file(wavOf(first));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Keeps the real 44-byte header and puts 16000 bytes of silence behind it, which at 16000
        // bytes a second last one second.
        wav = file.read(44) + QByteArray(16000, '\0');
    }
    // Both sizes in the header must match the new data, or the file would not measure as one
    // second: at 4 the file's size less 8 bytes, 16000 + 36, and at 40 the data alone.
    qToLittleEndian<quint32>(16000 + 36, wav.data() + 4);
    qToLittleEndian<quint32>(16000, wav.data() + 40);
    QFile::remove(wavOf(first));
    {
        QFile file(wavOf(first));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(wav);
    }
    ASSERT_EQ(lengthOf(wavOf(first)), 1000);
    Log::Capture log;
    refreshAndSettle();

    // The difference is in seconds: 4 in the record less 1 on disk.
    EXPECT_TRUE(log.contains(QStringLiteral("INFO <QVXFritzDataManager> rec rec.0.000 diff 3 refreshing ") + wavOf(first)));
    EXPECT_EQ(lengthOf(wavOf(first)), 4000);
    EXPECT_EQ(commandsNaming(QStringLiteral("RETR rec.0.000")), fetched + 1);
    EXPECT_EQ(commandsNaming(QStringLiteral("RETR rec.0.001")), other);
}

// Without a WAV file the download is kept beside the place where it would be, and the missing WAV
// makes the next reading try again.
TEST_P(BasicBoxTest, RecordingThatDoesNotDecodeKeepsItsDownload)
{
    writeServed(basicFolder + QStringLiteral("/rec/rec.0.001"), "not a recording, a text the box mixed up\n");
    makeSync();
    Log::Capture log;
    offerMachines({{0, QStringLiteral("Anrufbeantworter")}});
    settle();

    const TamListEntry second = entries()[1];
    EXPECT_FALSE(QFile::exists(wavOf(second)));
    // Without its last four characters, ".wav", the path is that of the raw download.
    EXPECT_TRUE(QFile::exists(wavOf(second).chopped(4)));
    EXPECT_TRUE(log.contains(QStringLiteral("not decoded")));
    EXPECT_EQ(lengthOf(wavOf(entries()[0])), 4000);

    // Mended on the box: the next reading fetches it again.
    QFile::copy(served(basicFolder + QStringLiteral("/rec/rec.0.000")), served(basicFolder + QStringLiteral("/rec/copy")));
    writeServed(basicFolder + QStringLiteral("/rec/rec.0.001"), readServed(basicFolder + QStringLiteral("/rec/copy")));
    refreshAndSettle();
    // 4000 and not the 3000 of the original recording, because the file now holds the bytes of
    // rec.0.000.
    EXPECT_EQ(lengthOf(wavOf(second)), 4000);
    EXPECT_FALSE(QFile::exists(wavOf(second).chopped(4)));
}

// Without a byte order no metadata can be read, so the machines stay marked as changed, and that
// mark makes each refresh read the configuration again until it fits.
TEST_P(BasicBoxTest, ConfigurationGivesTheByteOrderOrIsReadAgain)
{
    // Its first word is neither order's length.
    writeServed(basicFolder + QStringLiteral("/config"), QByteArray("\x00\x00\x08\x00", 4) + QByteArray(1020, '\0'));
    makeSync();
    offerMachines({{0, QStringLiteral("Anrufbeantworter")}});
    settle();
    EXPECT_TRUE(m_manager->tamsChanged());
    EXPECT_EQ(m_sync->endianess(), QVXTamMetadata::Unknown);
    EXPECT_TRUE(entries().isEmpty());
    // No order, no metadata: meta0 is not even asked for.
    EXPECT_EQ(commandsNaming(QStringLiteral("RETR meta0")), 0);

    refreshAndSettle();
    EXPECT_EQ(commandsNaming(QStringLiteral("RETR config")), 2);

    // Now the word is 1024 read big-endian, the length of the file, which settles the order.
    writeServed(basicFolder + QStringLiteral("/config"), QByteArray("\x00\x00\x04\x00", 4) + QByteArray(1020, '\0'));
    refreshAndSettle();
    EXPECT_FALSE(m_manager->tamsChanged());
    EXPECT_EQ(m_sync->endianess(), QVXTamMetadata::BigEndian);
    EXPECT_EQ(entries().size(), 2);
}

TEST_P(BasicBoxTest, MachineWhoseIndexDoesNotFitTheTagIsSkipped)
{
    makeSync();
    Log::Capture log;
    // The machine that does not fit comes first, so this also shows that skipping it does not end
    // the work on the others.
    offerMachines({{16, QStringLiteral("Sechzehn")}, {0, QStringLiteral("Anrufbeantworter")}});
    settle();
    EXPECT_TRUE(log.contains(QStringLiteral("answering machine 16 skipped")));
    EXPECT_EQ(commandsNaming(QStringLiteral("RETR meta16")), 0);
    EXPECT_EQ(entries().size(), 2);
}

// Known messages must be found again by what the box says of them. If their identity or file name
// were formed anew from the present language, format or time zone, each would arrive a second time
// and its recording would be fetched again.
TEST_P(BasicBoxTest, LanguageAndTimeZoneChangeNothingKnown)
{
    m_temporary.set("TZ", "Europe/Berlin");
    ::tzset();
    makeSync();
    offerMachines({{0, QStringLiteral("Anrufbeantworter")}});
    settle();
    const QList<TamListEntry> before = entries();
    ASSERT_EQ(before.size(), 2);
    // The short fragment counts the downloads of all recordings.
    const int fetched = commandsNaming(QStringLiteral("RETR rec."));

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Localized::setLanguage(QStringLiteral("de"));
    m_temporary.set("TZ", "America/New_York");
    ::tzset();
    refreshAndSettle();
    const QList<TamListEntry> after = entries();
    ASSERT_EQ(after.size(), 2);
    for (int i = 0; i < 2; ++i) {
        // Equal handles mean the same stored entries, not new ones that look alike.
        EXPECT_EQ(after[i].handle(), before[i].handle());
        EXPECT_EQ(after[i].localFile(), before[i].localFile());
        EXPECT_TRUE(QFile::exists(wavOf(after[i])));
        EXPECT_FALSE(after[i].notInBox());
    }
    EXPECT_EQ(commandsNaming(QStringLiteral("RETR rec.")), fetched);
    // A new message is named in the language and format of now.
    TamMetadataRecord newer;
    // Id 5 sorts behind 0 and 1, so the new message is the third entry.
    newer.messageId = 5;
    newer.day = 20;
    writeServed(basicFolder + QStringLiteral("/meta0"), readServed(basicFolder + QStringLiteral("/meta0")) + newer.bytes());
    refreshAndSettle();
    ASSERT_EQ(entries().size(), 3);
    // Qt formats the time here too, since the characters around AM depend on its locale data. The
    // month now leads, and the word is German.
    const QString time = QLocale(QLocale::English, QLocale::UnitedStates).toString(QTime(9, 30), QLocale::ShortFormat);
    EXPECT_EQ(entries()[2].localFile(), QStringLiteral("6.20.10_%1_Nachricht.0301234567.wav").arg(time).replace(u':', u'.'));
    // The time zone holds for the whole process, so it is set to UTC again for the tests that
    // follow.
    m_temporary.set("TZ", "UTC");
    ::tzset();
}

} // namespace

namespace {

// 160 characters, the width of the file name field, to show that such a name is read and asked for
// in full.
const QString longName = QStringLiteral("rec.1.000.") + QString(150, u'x');

using TwoMachinesTest = TamSyncTest;
INSTANTIATE_TEST_SUITE_P(AnsweringMachines, TwoMachinesTest, ::testing::Values("answering-machines"));

// Messages of both machines; the record of type 2 makes none.
void expectBothMachines(const QList<TamListEntry> &messages)
{
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[0].title(), QStringLiteral("Anrufbeantworter"));
    EXPECT_EQ(messages[2].title(), QStringLiteral("Büro"));
    // Text fields that fill their width.
    EXPECT_EQ(messages[2].remotePhoneNumber(), QStringLiteral("0301234567").repeated(8).left(72));
    // 27 digits and one last byte fill the 28 bytes; that byte is no complete character and is
    // read as the replacement character.
    EXPECT_EQ(messages[2].localPhoneNumber(), QStringLiteral("987654321098765432109876543\ufffd"));
    EXPECT_EQ(messages[3].remotePhoneNumber(), QStringLiteral("../../evil"));
    // The slashes of the caller have become hyphens, so the name stays a single file in its
    // folder. The first of the three dots is the separator in front of the caller.
    EXPECT_EQ(messages[3].localFile(), QStringLiteral("04.02.11_18.45_Message...-..-evil.wav"));
}

// Nothing but the recordings was written below the data folder, each in its machine's folder.
void expectOnlyRecordings(const QStringList &files, int count)
{
    QStringList recordings;
    for (const QString &file : files) {
        if (file.startsWith(QLatin1String("data/parlovo Suite/TAM Messages/")))
            recordings.append(file);
        else
            EXPECT_FALSE(file.startsWith(QLatin1String("data/"))) << file.toStdString();
        // The caller's text may appear only inside a recording's name, never as a file or folder
        // of its own.
        EXPECT_FALSE(file.contains(QLatin1String("evil")) && !file.endsWith(QLatin1String("-evil.wav"))) << file.toStdString();
    }
    EXPECT_EQ(recordings.size(), count) << recordings.join(u'\n').toStdString();
}

TEST_P(TwoMachinesTest, LittleEndianMachinesAndHostileNamesOverFtp)
{
    makeSync();
    Log::Capture log;
    offerMachines({{0, QStringLiteral("Anrufbeantworter")}, {1, QStringLiteral("Büro")}});
    settle();

    EXPECT_EQ(m_sync->tamURLPath(), stickFolder);
    EXPECT_EQ(m_sync->endianess(), QVXTamMetadata::LittleEndian);
    // Bytes that do not make a whole record at the end are reported, and the complete records
    // before them still count.
    EXPECT_TRUE(log.contains(QStringLiteral("meta for TAM 0 has odd length")));
    const QList<TamListEntry> messages = entries();
    expectBothMachines(messages);
    // Milliseconds, in the order of entries(): machine 0's two messages, then machine 1's.
    const QList<qint64> lengths{4000, 3000, 2000, 3000};
    for (int i = 0; i < messages.size(); ++i)
        EXPECT_EQ(lengthOf(wavOf(messages[i])), lengths[i]) << messages[i].localFile().toStdString();
    EXPECT_EQ(commandsNaming(QStringLiteral("RETR a&b#c")), 1);
    EXPECT_EQ(commandsNaming(QStringLiteral("RETR ") + longName), 1);
    expectOnlyRecordings(filesAtHome(), 4);
}

// The same messages as over FTP, but their recordings come from the web interface already as WAV,
// so nothing is decoded. The metadata still comes from the storage.
TEST_P(TwoMachinesTest, RecordingsThroughTheLuaPageAreWavFiles)
{
    useLuaPage(QStringLiteral("7590-geheim"));
    // Has to be set before makeSync(), as the first refresh already depends on it.
    ASSERT_TRUE(UserDefaults::standard()->setValue(QVXFirstRunKey, true).ok());
    makeSync();
    ASSERT_TRUE(m_manager->luaDownload());
    Log::Capture log;
    offerMachines({{0, QStringLiteral("Anrufbeantworter")}, {1, QStringLiteral("Büro")}});
    settle();

    const QList<TamListEntry> messages = entries();
    expectBothMachines(messages);
    const QList<qint64> lengths{4000, 3000, 2000, 3000};
    for (int i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(lengthOf(wavOf(messages[i])), lengths[i]) << messages[i].localFile().toStdString();
        EXPECT_EQ(modeOf(wavOf(messages[i])), 0600u);
    }
    // No recording was fetched over FTP as well.
    EXPECT_EQ(commandsNaming(QStringLiteral("RETR rec")), 0);
    expectOnlyRecordings(filesAtHome(), 4);
    // What the first run finds counts as heard, as over FTP.
    for (const TamListEntry &message : messages)
        EXPECT_FALSE(message.unread());

    // Every value of the query is encoded, and the session id is in no log line.
    QStringList queries;
    for (const HttpRequest &request : m_box->service<WebInterfaceService>()->receivedRequests()) {
        // Cut before the session id, which changes with the login, so that the rest can be
        // compared as fixed text.
        if (request.path == QLatin1String("/lua/photo.lua") && request.rawQuery.startsWith("myabfile="))
            queries.append(QString::fromLatin1(request.rawQuery.left(request.rawQuery.indexOf("&sid="))));
    }
    // Left as they are, & would end the value and # the whole query, and the page would be asked
    // for a file named "a".
    EXPECT_TRUE(queries.contains(QStringLiteral("myabfile=/var/media/ftp/USB-Stick/FRITZ/voicebox/rec/a%26b%23c")))
        << queries.join(u'\n').toStdString();
    EXPECT_EQ(queries.size(), 4);
    const QString sid = m_model->SID();
    // An empty id would be found in every line and make the check below meaningless.
    ASSERT_FALSE(sid.isEmpty());
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(sid)) << line.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Writung message file")));
}

// An expired session can bring a login page where a recording was asked for. The content decides:
// HTML is not stored under a WAV name, so the recording counts as missing and the next reading
// fetches it.
TEST_P(TwoMachinesTest, LoginPageFromTheLuaPageIsNoRecording)
{
    useLuaPage(QStringLiteral("7590-geheim"));
    m_box->service<WebInterfaceService>()->luaPage()->setAnswersLoginPage(true);
    makeSync();
    Log::Capture log;
    offerMachines({{0, QStringLiteral("Anrufbeantworter")}});
    settle();

    ASSERT_EQ(entries().size(), 2);
    // Nothing is kept of the wrong answer, unlike an FTP download that does not decode.
    EXPECT_TRUE(QDir(messagesFolder(0)).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <QVXFritzDataManager> Writung message file 14.06.10_09.30_Message.0301234567.wav "
                                            "(rec.0.000) not successful: the answer is no WAV file (text/html")));

    // The next reading fetches them.
    m_box->service<WebInterfaceService>()->luaPage()->setAnswersLoginPage(false);
    refreshAndSettle();
    EXPECT_EQ(lengthOf(wavOf(entries()[0])), 4000);
    EXPECT_EQ(lengthOf(wavOf(entries()[1])), 3000);
}

using EmptyRootSyncTest = TamSyncTest;
INSTANTIATE_TEST_SUITE_P(StorageEmptyRoot, EmptyRootSyncTest, ::testing::Values("storage-empty-root"));

// The password no longer helps, so it is forgotten and the storage searched again without it. That
// second search must start from the worker's side, without waiting for the main thread.
TEST_P(EmptyRootSyncTest, ForgottenPasswordSearchesOnceMoreOffTheMainThread)
{
    makeSync();
    offerMachines({{0, QStringLiteral("Anrufbeantworter")}});
    // The refresh starts from the main thread's queue; from then on it is not served.
    ASSERT_TRUE(QTest::qWaitFor([&] { return commandsNaming(QStringLiteral("PASS")) >= 1; }, 10000));
    const auto searchedAgain = [&] { return commandsNaming(QStringLiteral("USER anonymous")) >= 1; };
    // Sleeps without running the event loop, for at most 200 times 25 ms, five seconds. A search
    // that needed the main thread's queue could not begin in that time.
    for (int i = 0; i < 200 && !searchedAgain(); ++i)
        QThread::msleep(25);
    EXPECT_TRUE(searchedAgain()) << m_storage->receivedCommands().join(u'\n').toStdString();
    // Serves the main thread's queue again, so the outcome reaches the model before it is checked.
    settle();
    EXPECT_TRUE(m_model->storagePassword().isEmpty());
    EXPECT_EQ(commandsNaming(QStringLiteral("PASS ****")), 3);
    // The second search finds no folder either, so no path is set.
    EXPECT_TRUE(m_sync->tamURLPath().isEmpty());
}

} // namespace
