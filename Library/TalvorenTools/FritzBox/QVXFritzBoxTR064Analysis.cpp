/*
 * Fills the box model from a box that answers TR-064. analyze() settles encoding and login type,
 * gets a client and asks for the device information; from there it either loads stored box
 * information or parses the firmware and, for a full run, goes on to language, storage, answering
 * machines, phone books, lines and ports. The helpers return what they read or write it through
 * the box's setters, so the box carries all state from step to step. Requests block, and the
 * record lists are handed over on the main thread.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxTR064Analysis.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxAnalysisSchedule.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxEncoding.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxLanguageProbe.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxMainThread.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPasswordEntry.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRecords.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxValueQueries.h"
#include "Parlovo/TR064/TR064.h"
#include "Platform/Log.h"

namespace {

const QString tag = QStringLiteral("FritzBox");
constexpr quint32 answeringMachineSlots = 10;

// The box's own answer (a SOAP fault), as opposed to a failure on the way.
bool isBoxFault(const QVXError &error)
{
    // In the TR-064 domain, codes from zero up count as the box's answer and negative ones as
    // failures on the way. answeringMachines() depends on this to tell an unknown index from a
    // lost connection.
    return error.domain() == QVXTR064ErrorDomain && error.code() >= 0;
}

// A failed request and an answer without text both come back as an empty list, so callers cannot
// tell a failure from a box that has nothing to report.
QStringList queryValues(QVXFritzBox &box, int type)
{
    const Result<QVXFritzBoxAnswer> answer = box.loadRequestOfType(type);
    if (!answer.ok()) {
        Log::info(tag, QStringLiteral("value query %1 not answered: %2").arg(type).arg(answer.error().toString()));
        return {};
    }
    return answer->text ? QVXFritzBoxValueQueries::values(*answer->text) : QStringList();
}

// The device information for a log line, without the box's event log.
QString describe(const QVariantMap &info)
{
    QStringList fields;
    for (auto it = info.cbegin(); it != info.cend(); ++it) {
        if (it.key() != QVXDeviceInfoDeviceLog)
            fields.append(it.key() + u'=' + it.value().toString());
    }
    return Log::excerpt(fields.join(QStringLiteral(", ")), 400);
}

// The client for the box as it is configured now, with the password the getter answers now.
std::shared_ptr<TR064> clientFor(QVXFritzBox &box)
{
    const QString host = box.boxHTTPHostName();
    const QString password = box.boxPassword();
    // A client kept from an earlier run gets host, port and password again, because any of them
    // may have changed since. A new one is created only when the box holds none, for example after
    // a refused password.
    if (std::shared_ptr<TR064> client = box.tr064()) {
        client->setServer(host);
        client->setPort(box.tr064Port());
        client->setPassWord(password);
        return client;
    }
    Result<std::shared_ptr<TR064>> created = TR064::tr064WithServer(host, box.tr064Port(), password);
    if (!created.ok())
        return nullptr;
    box.setTr064(*created);
    return *created;
}

bool loadBoxInfoOnMainThread(QVXFritzBox &box)
{
    bool loaded = false;
    // The result is written through a reference to a local, so this relies on run() returning only
    // after the lambda has finished.
    QVXFritzBoxMainThread::run([&box, &loaded] { loaded = box.loadBoxInfo(); });
    return loaded;
}

// Answering machines 0-9: every one the box has that is switched on or has a
// name, until the first index the box does not know. Nothing when the box
// could not be asked.
std::optional<QVariantList> answeringMachines(const TR064 &client)
{
    QVariantList machines;
    for (quint32 index = 0; index < answeringMachineSlots; ++index) {
        const Result<QVariantMap> machine = client.tamGetInfo(index);
        if (!machine.ok()) {
            // A fault ends the list and keeps the machines found so far. Any other error discards
            // them, so that analyze() stops instead of storing a partial list.
            if (isBoxFault(machine.error()))
                break;
            return std::nullopt;
        }
        const bool enabled = machine->value(QVXTamEnable).toBool();
        const QString name = machine->value(QVXTamName).toString();
        // An unused slot is skipped without ending the search, and the IDs keep the slot numbers:
        // with slots 0 and 2 in use, the records carry 0 and 2, not 0 and 1.
        if (!enabled && name.isEmpty())
            continue;
        machines.append(QVariantMap{{QVXFritzBoxTAMNameKey, name},
                                    {QVXFritzBoxTAMIDKey, QString::number(index)},
                                    {QVXFritzBoxTAMIDValueKey, index},
                                    {QVXFritzBoxTAMActiveKey, enabled},
                                    {QVXFritzBoxTAMOnStickKey, machine->value(QVXTamStick)}});
    }
    return machines;
}

QStringList valuesOf(const QVariantList &records, const QString &key)
{
    QStringList values;
    for (const QVariant &record : records)
        values.append(record.toMap().value(key).toString());
    return values;
}

// The TR-064 numbers of one type, by index.
QVariantList numbersOfType(const QVariantList &numbers, const QString &type)
{
    QVariantList ofType;
    for (const QVariant &number : numbers) {
        if (number.toMap().value(QVXVoipGetNumberType).toString() == type)
            ofType.append(number);
    }
    // Indexes are compared as numbers, so "10" comes after "9". One that does not parse counts as
    // 0, and equal indexes keep the order in which the box listed them.
    std::stable_sort(ofType.begin(), ofType.end(), [](const QVariant &a, const QVariant &b) {
        return a.toMap().value(QVXVoipGetNumberIndex).toString().toInt() <
               b.toMap().value(QVXVoipGetNumberIndex).toString().toInt();
    });
    return ofType;
}

// Lists analogue ports first, then ISDN devices, then handsets. An unanswered query only passes on
// an empty list, so the remaining kinds are still asked for.
QVariantList ports(QVXFritzBox &box)
{
    QVariantList found = QVXFritzBoxValueQueries::analoguePorts(queryValues(box, QVXFritzBoxRequestQueryPorts));
    found.append(QVXFritzBoxValueQueries::isdnDevicePorts(queryValues(box, QVXFritzBoxRequestQueryISDNDevices)));
    found.append(QVXFritzBoxValueQueries::handsetPorts(queryValues(box, QVXFritzBoxRequestQueryHandsets)));
    return found;
}

// Asks for the storage and then its user, and sets both values only after both answers are in. On
// false the box keeps its former storage values.
bool readStorage(QVXFritzBox &box, const TR064 &client)
{
    const Result<QVariantMap> storage = client.storageInfo();
    if (!storage.ok()) {
        Log::error(tag, QStringLiteral("storageInfo not available, got error %1").arg(storage.error().toString()));
        return false;
    }
    const bool enabled = storage->value(QVXStorageFTPStatus).toString().toUpper() == QLatin1String("ENABLED");
    bool hasPassword = false;
    const Result<QVariantMap> user = client.storageGetUser();
    if (!user.ok()) {
        // 820: the storage user has a password of its own.
        if (!user.error().is(QVXTR064ErrorDomain, 820)) {
            Log::error(tag, QStringLiteral("storageUserInfo not available, got error %1").arg(user.error().toString()));
            return false;
        }
        hasPassword = true;
    } else {
        // When the box does describe the user, a password counts only with FTP enabled and the
        // user switched on. Error 820 above means a password whatever the FTP status is.
        hasPassword = enabled && user->value(QVXStorageUserEnable).toBool();
    }
    box.setStorageAccessEnabled(enabled);
    box.setHasStoragePassword(hasPassword);
    return true;
}

// Takes the language from TR-064 if it is a valid code, otherwise lets the home page probe find
// it. homePageMissing is written only when the probe runs, so the caller has to initialise it.
void readLanguage(QVXFritzBox &box, const TR064 &client, bool &homePageMissing)
{
    const Result<QVariantMap> international = client.userifGetInternationalConfig();
    const QString language =
        international.ok() ? international->value(QVXUserIfInternationalLanguage).toString() : QString();
    if (QVXFritzBox::isLanguageCode(language)) {
        box.setBoxLanguageCode(language);
        // Any other language leaves the calls list file name as it was.
        if (language == QLatin1String("de"))
            box.setCallsListFilename(QStringLiteral("FRITZ!Box_Anrufliste.csv"));
        else if (language == QLatin1String("en"))
            box.setCallsListFilename(QStringLiteral("FRITZ!Box_Calllist.csv"));
        return;
    }
    if (!language.isEmpty())
        Log::info(tag, QStringLiteral("box language '%1' is no language code, asking the home page")
                           .arg(Log::excerpt(language, 16)));
    using Outcome = QVXFritzBoxLanguageProbe::Outcome;
    const Outcome probed = QVXFritzBoxLanguageProbe::probe(box, true);
    // Only these two outcomes end the analysis; after any other the run goes on, even if no
    // language was found.
    homePageMissing = probed.kind == Outcome::NotReachable || probed.kind == Outcome::AsksForPassword;
}

} // namespace

namespace QVXFritzBoxTR064Analysis {

QVariantList queryMSNs(QVXFritzBox &box, const TR064 &client)
{
    QVariantList lines;
    if (const std::optional<QVXFritzBoxValueQueries::FixedNetwork> fixed =
            QVXFritzBoxValueQueries::fixedNetwork(queryValues(box, QVXFritzBoxRequestQueryPSTN))) {
        // Set only when the query gave a usable answer. Otherwise the value read back below is the
        // one the box already had, and it decides whether ISDN numbers are listed.
        box.setUsePSTN(fixed->usePSTN);
        if (fixed->usePSTN && !fixed->analogueNumber.isEmpty()) {
            box.setUsePOTS(true);
            lines.append(QVXFritzBoxRecords::analogueLine(fixed->analogueNumber));
        }
    }
    const bool usePSTN = box.usePSTN();
    const Result<QVariantList> numbers = client.voipGetNumbers();
    // A failed request and an empty list both lead to the value queries. A list that is not empty
    // is final: with two ISDN and three VoIP numbers but no fixed line, just the three VoIP
    // numbers become lines.
    if (numbers.ok() && !numbers->isEmpty()) {
        if (usePSTN) {
            for (const QVariant &number : numbersOfType(*numbers, QVXVoipGetNumberTypeISDN)) {
                const QVariantMap record = number.toMap();
                lines.append(QVXFritzBoxRecords::isdnLine(record.value(QVXVoipGetNumberNumber).toString(),
                                                          record.value(QVXVoipGetNumberIndex).toString().toInt()));
            }
        }
        for (const QVariant &number : numbersOfType(*numbers, QVXVoipGetNumberTypeVoIP)) {
            const QVariantMap record = number.toMap();
            lines.append(QVXFritzBoxRecords::sipLine(record.value(QVXVoipGetNumberNumber).toString(),
                                                     record.value(QVXVoipGetNumberIndex).toString().toInt()));
        }
    } else {
        if (usePSTN)
            lines.append(QVXFritzBoxValueQueries::isdnLines(queryValues(box, QVXFritzBoxRequestQueryMSN)));
        lines.append(QVXFritzBoxValueQueries::sipLines(queryValues(box, QVXFritzBoxRequestQuerySIP)));
    }
    return QVXFritzBoxRecords::withSyntheticLines(lines);
}

bool analyze(QVXFritzBox &box)
{
    // Held until the run ends, including while main-thread steps are waited for, so nothing those
    // steps call may wait for this lock.
    QMutexLocker boxLock(&box.boxLock());
    // Cleared first, so a run that ends before firmware is read or loaded does not leave the
    // former type standing.
    box.setBoxType(0);
    const std::optional<TextCodec::StringEncoding> encoding = QVXFritzBoxEncoding::encodingOfBox(box);
    if (!encoding) {
        Log::info(tag, QStringLiteral("No valid encoding found for box: %1").arg(box.boxHTTPHostName()));
        box.setUpdateInterval(QVXFritzBoxAnalysisSchedule::afterFailure);
        return false;
    }
    box.setEncoding(*encoding);
    // A login type known from before is kept and not detected again.
    if (box.loginType() == QVXFritzBoxLoginTypeUnknown)
        box.detectLoginType();

    const std::shared_ptr<TR064> client = clientFor(box);
    if (!client) {
        Log::error(tag, QStringLiteral("Failed to create TR064"));
        box.setAnalyzeType(QVXFritzBoxAnalyzeTypeWebInterface);
        return false;
    }
    const Result<QVariantMap> info = client->deviceInfo();
    // Each step asks the box: a run whose box was replaced stops at the next one.
    if (!box.isCurrentRun())
        return false;
    if (!info.ok()) {
        // Only a refused login drops the client and the typed password and asks the user again.
        // After other errors, such as an unreachable box, both stay, so a typed password can still
        // be tried by a later run.
        if (info.error().is(QVXURLErrorDomain, QVXURLErrorUserAuthenticationRequired) ||
            info.error().is(QVXURLErrorDomain, QVXURLErrorUserCancelledAuthentication)) {
            box.setTr064(nullptr);
            Log::info(tag, QStringLiteral("password is wrong or not yet set"));
            box.setEnteredBoxPassword(std::nullopt);
            box.orderFrontPasswordPanel();
        }
        return false;
    }
    box.setTr064Serial(info->value(QVXDeviceInfoSerialNumber).toString());
    // Stored information replaces all the remaining steps, even in a full run. If loading fails,
    // the flag is cleared and this run and later ones read from the box.
    if (box.shouldLoadFromDisk()) {
        if (loadBoxInfoOnMainThread(box)) {
            box.postFirmwareFound();
            box.setAnalyzationReady(true);
            return true;
        }
        box.setShouldLoadFromDisk(false);
    }

    box.setBoxTypeString(info->value(QVXDeviceInfoModelName).toString());
    const QStringList version = info->value(QVXDeviceInfoSoftwareVersion).toString().split(u'.');
    // At least three parts are needed: "113.07.29" gives type 113, major 7 and minor 29. Further
    // parts are ignored, and a part that is not a number becomes 0.
    const bool firmwareFound = version.size() > 2;
    if (firmwareFound) {
        box.setBoxType(version.at(0).toInt());
        box.setMajorVersion(version.at(1).toInt());
        box.setMinorVersion(version.at(2).toInt());
        box.setModVersion(QString());
        Log::info(tag, QStringLiteral("Found firmware '%1.%2.%3%4'")
                           .arg(box.boxType())
                           .arg(box.majorVersion())
                           .arg(box.minorVersion())
                           .arg(box.modVersion()));
        box.postFirmwareFound();
        // The box took the client's password, which is the typed one when there is one.
        const std::optional<QString> typed = box.enteredBoxPassword();
        // The user may have typed another password while the request was under way. The comparison
        // makes sure that only the one the client actually sent counts as accepted.
        QVXFritzBoxPasswordEntry::keepTypedBoxPassword(box, typed && *typed == client->passWord());
    }
    // A run for type and firmware ends here, without marking the box as ready.
    if (!box.analyzeFull())
        return firmwareFound;
    if (!firmwareFound) {
        Log::info(tag, QStringLiteral("No firmware detected"));
        Log::info(tag, QStringLiteral("BoxInfo %1").arg(describe(*info)));
        return false;
    }

    bool homePageMissing = false;
    readLanguage(box, *client, homePageMissing);
    if (homePageMissing || !box.isCurrentRun())
        return false;
    if (!readStorage(box, *client)) {
        box.logout();
        return false;
    }
    const std::optional<QVariantList> machines = answeringMachines(*client);
    if (!box.isCurrentRun())
        return false;
    if (!machines) {
        box.logout();
        return false;
    }
    Log::info(tag, QStringLiteral("%1: available TAM: %2")
                       .arg(box.description(), valuesOf(*machines, QVXFritzBoxTAMNameKey).join(QStringLiteral(", "))));
    // Posted lambdas can run after this function has returned, so they own the box and copies of
    // the lists. Those given to run() may use references to locals.
    const std::shared_ptr<QVXFritzBox> shared = box.shared_from_this();
    QVXFritzBoxMainThread::post([shared, machines = *machines] {
        shared->setAvailableTAM(machines);
        // Set together with the answering machines, so storage does not count as analyzed when
        // reading the machines failed.
        shared->setStorageAnalyzed(true);
    });

    box.setNewPhoneBookFormat(true);
    const Result<QVariantList> phoneBooks = client->contactGetPhonebookList();
    if (!box.isCurrentRun())
        return false;
    // A failed request is passed on as no value, distinct from an empty list, and does not end the
    // run as it does for answering machines.
    const std::optional<QVariantList> books = phoneBooks.ok() ? std::optional<QVariantList>(*phoneBooks) : std::nullopt;
    Log::info(tag, QStringLiteral("%1: available Phonebooks: %2")
                       .arg(box.description(),
                            valuesOf(books.value_or(QVariantList()), QVXContactPhonebookName).join(QStringLiteral(", "))));
    QVXFritzBoxMainThread::post([shared, books] { shared->setAvailablePhonebooks(books); });

    const QVariantList lines = queryMSNs(box, *client);
    QVXFritzBoxMainThread::run([&box, &lines] { box.setAvailableMSN(lines); });
    const QVariantList found = ports(box);
    // An empty result may just mean that no query was answered, so the ports already known are
    // left in place.
    if (!found.isEmpty())
        QVXFritzBoxMainThread::run([&box, &found] { box.setAvailablePhonePorts(found); });

    (void)box.saveBoxInfo(); // a failure is logged there; the box is known all the same
    box.setAnalyzationReady(true);
    return true;
}

} // namespace QVXFritzBoxTR064Analysis
