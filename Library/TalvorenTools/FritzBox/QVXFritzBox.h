#pragma once

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCommand.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxDelegate.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPasswordStore.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRequestTemplates.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxSnapshots.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxUpdateTimer.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"
#include "Library/TalvorenTools/URLLoading/URLRequest.h"
#include "Library/TalvorenTools/URLLoading/URLResponse.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Result.h"
#include "Platform/TextCodec.h"

#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class TR064;

// What the box answered to a web-interface request.
struct QVXFritzBoxAnswer
{
    URLResponse response;
    // The body as text; nothing for an empty body.
    std::optional<QString> text;
};

// The suite's model of one FRITZ!Box: where it is, what kind of box and
// firmware it is, how its web interface is spoken to (session and login), its
// lines, ports, answering machines and phone books, its storage, and the
// passwords that open it. The application keeps one for its life; the
// remote-CAPI probe makes throw-away ones.
//
// Every accessor is safe from any thread. Change signals are emitted on the
// thread that made the change; receivers on other threads get them queued.
class QVXFritzBox : public QObject, public std::enable_shared_from_this<QVXFritzBox>
{
    Q_OBJECT

public:
    // Reads QVXUDDontUseStorage from the standard user defaults, makes the numbering for
    // the country of QVXTelephoneCountry, and observes waking from sleep.
    static std::shared_ptr<QVXFritzBox> create();
    ~QVXFritzBox() override;

    // "<QVXFritzBox 0x...: host:port>"
    QString description() const;

    // Collaborators the application plugs in.
    void setDelegate(std::weak_ptr<QVXFritzBoxDelegate> delegate);
    void setAnalysis(std::shared_ptr<QVXFritzBoxAnalysis> analysis);
    // The numbering rules of the user's country, shared with the monitor and the call manager.
    std::shared_ptr<QVXTelephoneNumbering> telephoneNumbering() const { return m_telephoneNumbering; }

    // --- Generations: which box the model describes. Forgetting the box (a host
    // that names another one) advances it; every run takes it at its start
    // (QVXFritzBoxRunScope), and what a run of an older generation writes, posts
    // or asks of the box is dropped.
    quint64 generation() const;
    bool isCurrentGeneration(quint64 generation) const;
    // False when the calling thread's run started on a box the model has since forgotten.
    bool isCurrentRun() const;

    // --- Connection
    QString boxHTTPHostName() const;
    // A different host resets the box information (next analysis in 2 s); when it
    // names another box (another main name) everything learnt about the old box
    // goes: identity, serial, capabilities, records, phone books, analysis type,
    // readiness, session and the passwords held in memory, and runs still going
    // for the old box no longer reach the model.
    void setBoxHTTPHostName(const QString &host);
    // Computed from the host on first read (may block for a reverse lookup); names the keychain items.
    QString boxMainHostName() const;
    int boxHTTPPort() const;
    void setBoxHTTPPort(int port);

    // --- Web interface
    TextCodec::StringEncoding encoding() const;
    // An encoding TextCodec does not know is refused.
    void setEncoding(TextCodec::StringEncoding encoding);
    QString boxLanguageCode() const;
    // Two lower-case letters; anything else is refused (it goes into every command).
    void setBoxLanguageCode(const QString &language);
    static bool isLanguageCode(const QString &language);
    QString callsListFilename() const;
    // One plain file name; anything else is refused.
    void setCallsListFilename(const QString &fileName);

    // --- Identity; while an analysis is due these answer 0 or an empty string
    // (the serial excepted). The snapshot holds them all from one moment.
    QVXFritzBoxIdentity identity() const;
    int boxType() const;
    void setBoxType(int type);
    int majorVersion() const;
    void setMajorVersion(int version);
    int minorVersion() const;
    void setMinorVersion(int version);
    QString modVersion() const;
    void setModVersion(const QString &version);
    QString boxTypeString() const;
    void setBoxTypeString(const QString &name);
    // Stored major * 1000 + stored minor, due or not.
    int firmwareVersion() const;
    // {"majorVersion": n, "minorVersion": n} of the stored values.
    QVariantMap firmwareDescription() const;
    QString tr064Serial() const;
    // The serial names a folder: only letters, digits, "-" and "_", at most 64;
    // anything else counts as no serial (logged).
    void setTr064Serial(const QString &serial);

    // --- Analysis state
    bool isAnalysisDue() const;
    void setAnalysisDue(bool due);
    bool analyzeFull() const;
    void setAnalyzeFull(bool full);
    int analyzeType() const;
    void setAnalyzeType(int type);
    bool analyzationReady() const;
    void setAnalyzationReady(bool ready);
    bool shouldLoadFromDisk() const;
    void setShouldLoadFromDisk(bool load);
    quint16 tr064Port() const;
    void setTr064Port(quint16 port);
    // The box's TR-064 client, made by the TR-064 analysis; none before and
    // after the box refused its password.
    std::shared_ptr<TR064> tr064() const;
    void setTr064(std::shared_ptr<TR064> client);

    // --- Capabilities
    QVXFritzBoxCapabilities capabilities() const;
    bool usePSTN() const;
    void setUsePSTN(bool use);
    bool usePOTS() const;
    void setUsePOTS(bool use);
    bool storageAccessEnabled() const;
    void setStorageAccessEnabled(bool enabled);
    bool storageAnalyzed() const;
    void setStorageAnalyzed(bool analyzed);
    bool hasStoragePassword() const;
    void setHasStoragePassword(bool has);
    bool dontUseStorage() const;
    void setDontUseStorage(bool dontUse);
    // Not dontUseStorage, and the storage is enabled and analysed.
    bool supportsFax() const;
    // As supportsFax, and at least one answering machine.
    bool supportsTam() const;
    bool isNewPhoneBookFormat() const;
    void setNewPhoneBookFormat(bool threeNumbers);

    // --- Records (QVXFritzBox...Key records)
    QVariantList availablePhonePorts() const;
    // Posts QVXFritzBoxPortsFound through the delegate unless it is the very list stored already.
    void setAvailablePhonePorts(const QVariantList &ports);
    QVariantList availableMSN() const;
    // Posts QVXFritzBoxMSNFound through the delegate unless it is the very list stored already.
    void setAvailableMSN(const QVariantList &lines);
    QVariantList availableTAM() const;
    void setAvailableTAM(const QVariantList &answeringMachines);
    // Nothing until a phone-book list was read. A different list emits availablePhonebooksChanged.
    std::optional<QVariantList> availablePhonebooks() const;
    void setAvailablePhonebooks(const std::optional<QVariantList> &phoneBooks);
    // Phone-book id -> its entries.
    QMap<QString, QVariantList> tr064Phonebook() const;
    void setTr064Phonebook(const QMap<QString, QVariantList> &phoneBooks);

    // The classic phone book's entries.
    QVariantList phoneBook() const;
    int countOfPhoneBook() const;
    QVariantMap objectInPhoneBookAtIndex(int index) const;
    void insertObjectInPhoneBookAtIndex(const QVariantMap &entry, int index);
    void removeObjectFromPhoneBookAtIndex(int index);
    void replaceObjectInPhoneBookAtIndex(int index, const QVariantMap &entry);
    QVariantList phoneBookItemsNotYetCreatedInBox() const;
    void setPhoneBookItemsNotYetCreatedInBox(const QVariantList &entries);
    QVariantList phoneBookItemsNotYetDeletedInBox() const;
    void setPhoneBookItemsNotYetDeletedInBox(const QVariantList &entries);
    bool phoneBookLoadScheduled() const;
    void setPhoneBookLoadScheduled(bool scheduled);

    // --- User interface: panels and alerts go through the delegate, on the main thread.
    bool allowUI() const;
    void setAllowUI(bool allow);
    // Ask the main thread to show the panel or the reminder, without waiting.
    void orderFrontPasswordPanel();
    void orderFrontStoragePasswordPanel();
    void remindForPassword();

    // --- Update timer and analysis
    // Drops the update timer for good (the owner goes away).
    void invalidate();
    bool isInvalidated() const;
    // Moves the next analysis to `interval` from now.
    void setUpdateInterval(std::chrono::milliseconds interval);
    // Marks an analysis due, forgets type and firmware, and schedules the next run in 2 s
    // (the timer is made when there is a host, dropped when there is none).
    void resetBoxInfo();
    void updateTimerFired();
    // With an analysis due: a full run on a new thread.
    void analyzeBox();
    void workspaceDidWake();
    // QVXFritzBoxFirmwareFound on the default center with this box as sender, on the
    // calling thread; its userInfo ends at the first value missing. Nothing for a
    // throw-away model.
    void postFirmwareFound();
    // A throw-away model (the remote-CAPI probe's) keeps what it finds to itself, so
    // the application's observers never take its firmware for their box's.
    void setThrowAway(bool throwAway);
    bool isThrowAway() const;

    // --- Per-box folder and boxInfo
    // "parlovo Suite" in the user's data folder, and the serial's folder in it when
    // there is a serial; made when missing. Nothing without a data folder.
    static std::optional<QString> applicationSupportFolderForSerial(const QString &serial);
    // Sets the box information from "boxInfo.plist" of the serial's folder; false when
    // it cannot be read as a dictionary. Values of the wrong kind count as missing.
    bool loadBoxInfo();
    // Writes "boxInfo.plist" atomically.
    VoidResult saveBoxInfo();

    // --- Passwords (under the session lock). The getters answer the password just
    // typed into a panel, else the one held in memory, else the stored one (read anew
    // each time), else an empty string.
    QString boxPassword();
    // Stores the password (an empty one removes it). Afterwards the typed and the
    // held passwords are forgotten; when storing fails they stay and the failure is reported.
    VoidResult setBoxPassword(const QString &password);
    QString storagePassword();
    VoidResult setStoragePassword(const QString &password);
    // Asks for a new password in the panel.
    void resetBoxPassword();
    void resetStoragePassword();
    // "ftpuser:" and the storage password when the storage has one, else an empty string.
    QString ftpLogin();

    // What the panels fill in: the typed password and whether it should be stored.
    std::optional<QString> enteredBoxPassword() const;
    void setEnteredBoxPassword(const std::optional<QString> &password);
    bool storeBoxPasswordInKeychain() const;
    void setStoreBoxPasswordInKeychain(bool store);
    std::optional<QString> enteredStoragePassword() const;
    void setEnteredStoragePassword(const std::optional<QString> &password);
    bool storeStoragePasswordInKeychain() const;
    void setStoreStoragePasswordInKeychain(bool store);
    // The typed password worked: stored when the user chose so, else held in memory.
    VoidResult acceptEnteredBoxPassword();
    VoidResult acceptEnteredStoragePassword();
    void forgetEnteredPasswords();

    // --- Web-interface requests
    // "http://host:port/cgi-bin/webcm". An empty host is first set to the default host.
    QString cgiURLString();
    QUrl cgiURL();
    // The menu page fitting the firmware.
    QString mainMenuPath() const;
    // Fills a template with the caller's values and the model's own (see QVXFritzBoxCommand).
    Result<QString> preparePostCommand(const QString &commandTemplate, const QVXFritzBoxParameters &parameters);
    // The request of a type, logging in first where the session needs it. Fails when no
    // session could be had, the type is unknown, or a value cannot be sent.
    Result<URLRequest> boxURLRequestOfType(int type, const QVXFritzBoxParameters &parameters = {});
    // Builds, sends and reads a request, in `fallback` (default: the box's encoding)
    // where the answer names no charset. An answer that is the box's login page drops
    // the session and is tried once more after a new login; a second one fails with
    // QVXFritzBoxErrorLoginRequired. An accepted answer renews the session's last use.
    Result<QVXFritzBoxAnswer> loadRequestOfType(int type, const QVXFritzBoxParameters &parameters = {},
                                                std::optional<TextCodec::StringEncoding> fallback = std::nullopt);

    // --- Session and login
    QVXFritzBoxSessionState session() const;
    int loginType() const;
    void setLoginType(int type);
    QString SID() const;
    // Anything but 16 hexadecimal digits is taken as "no session".
    void setSID(const QString &sid);
    QString challenge() const;
    void setChallenge(const QString &challenge);
    QDateTime lastAccess() const;
    void setLastAccess(const QDateTime &when);
    // A session id other than zero, used less than 600 s ago.
    bool loginValid() const;
    // Reads the session page: login type, session id, challenge.
    void detectLoginType();
    // Makes sure the box can be asked, as the login type wants. Fails when no
    // session could be had (no password, wrong password, box not reachable).
    // It waits for the box: never on the main thread (logged as an error there).
    VoidResult login();
    // Ends an open or challenge session with the box.
    void logout();

    // One lock for every box model of the process, around logins and passwords.
    static QRecursiveMutex &sessionLock();
    // The lock of this model around its analysis and phone-book work.
    QRecursiveMutex &boxLock() { return m_boxLock; }

    static QDateTime distantPast();
    static QDateTime distantFuture();

signals:
    void boxHTTPHostNameChanged(const QString &host);
    void analyzeTypeChanged(int type);
    void tr064SerialChanged(const QString &serial);
    void supportsFaxChanged(bool supports);
    void supportsTamChanged(bool supports);
    void availablePhonePortsChanged(const QVariantList &ports);
    void availableMSNChanged(const QVariantList &lines);
    void availableTAMChanged(const QVariantList &answeringMachines);
    void availablePhonebooksChanged();
    void storagePasswordChanged();
    void analyzationReadyChanged(bool ready);

private:
    QVXFritzBox();

    struct State;
    struct StorageFacts
    {
        bool fax = false;
        bool tam = false;
    };

    // One field, or one field of a group, under the model's mutex.
    template <typename T>
    T read(T State::*field) const;
    template <typename Group, typename T>
    T read(Group State::*group, T Group::*field) const;
    template <typename T>
    void write(T State::*field, T value);
    template <typename Group, typename T>
    void write(Group State::*group, T Group::*field, T value);

    StorageFacts storageFactsLocked() const;
    void emitStorageChanges(const StorageFacts &before);
    // Sets a fact that supportsFax and supportsTam depend on, and tells of their changes.
    void writeStorageFact(bool QVXFritzBoxCapabilities::*field, bool value);
    // What forgetting the box changed, to be told once the lock is released.
    struct Forgotten
    {
        StorageFacts before;
        bool serialChanged = false;
        bool typeChanged = false;
        bool readyChanged = false;
    };
    Forgotten forgetBoxLocked();
    void announceForgotten(const Forgotten &forgotten);
    // Under m_mutex: the calling thread's run belongs to an older generation.
    bool isStaleLocked() const;
    static QVXError boxChanged();
    bool isDueLocked() const;
    QString password(QVXFritzBoxPasswordStore::Item item);
    VoidResult setPassword(QVXFritzBoxPasswordStore::Item item, const QString &password);
    VoidResult acceptEnteredPassword(QVXFritzBoxPasswordStore::Item item);
    void setEnteredPassword(QVXFritzBoxPasswordStore::Item item, const std::optional<QString> &password);
    void onMainThread(std::function<void(QVXFritzBox &, QVXFritzBoxDelegate &)> call);
    void postRecordsFound(const QString &name, const QString &key, const QVariantList &records);
    void dropSession();
    void renewSession();
    VoidResult loginWithChallenge();
    bool needsLoginBefore(int type) const;
    QVXFritzBoxCommandContext commandContext();
    static Result<QVXFritzBoxAnswer> sendRequest(const URLRequest &request, TextCodec::StringEncoding fallback);

    mutable QMutex m_mutex;
    std::unique_ptr<State> m_state;
    QRecursiveMutex m_boxLock;
    std::unique_ptr<QVXFritzBoxUpdateTimer> m_updateTimer;
    const std::shared_ptr<QVXTelephoneNumbering> m_telephoneNumbering;
    Subscription m_wakeObserver;
    std::atomic<bool> m_throwAway{false};
};
