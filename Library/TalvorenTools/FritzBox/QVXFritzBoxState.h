#pragma once

// The box model's fields, shared by its source files; guarded by QVXFritzBox::m_mutex.
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxLogin.h"

struct QVXFritzBox::State
{
    std::weak_ptr<QVXFritzBoxDelegate> delegate;
    std::shared_ptr<QVXFritzBoxAnalysis> analysis;

    // Which box the state describes; advanced when the box is forgotten.
    quint64 generation = 0;

    // Connection
    QString host;
    std::optional<QString> mainHostName; // computed on first read
    int port = 80;

    // Web interface
    TextCodec::StringEncoding encoding = TextCodec::UTF8;
    QString language = QStringLiteral("de");
    QString callsListFilename = QStringLiteral("FRITZ!Box_Anrufliste.csv");

    // Identity
    int boxType = 0;
    int majorVersion = 0;
    int minorVersion = 0;
    QString modVersion;
    QString boxTypeString;
    QString tr064Serial;

    // Analysis state
    bool due = false;
    bool analyzeFull = false;
    int analyzeType = QVXFritzBoxAnalyzeTypeUnknown;
    bool analyzationReady = false;
    bool shouldLoadFromDisk = true;
    quint16 tr064Port = 0;
    std::shared_ptr<TR064> tr064;

    // Capabilities
    bool usePSTN = false;
    bool usePOTS = false;
    bool storageAccessEnabled = false;
    bool storageAnalyzed = false;
    bool hasStoragePassword = false;
    bool dontUseStorage = false;
    bool newPhoneBookFormat = false;

    // Records
    QVariantList ports;
    QVariantList lines;
    QVariantList answeringMachines;
    std::optional<QVariantList> phoneBooks;
    QMap<QString, QVariantList> tr064Phonebook;
    QVariantList phoneBook;
    QVariantList notYetCreated;
    QVariantList notYetDeleted;
    bool phoneBookLoadScheduled = false;

    bool allowUI = false;

    // Session
    int loginType = QVXFritzBoxLoginTypeUnknown;
    QString sid = QVXFritzBoxLogin::noSession;
    QString challenge;
    QDateTime lastAccess = QVXFritzBox::distantPast();

    // Passwords held in memory and typed into the panels
    std::optional<QString> boxPassword;
    std::optional<QString> storagePassword;
    std::optional<QString> enteredBoxPassword;
    std::optional<QString> enteredStoragePassword;
    bool storeBoxPasswordInKeychain = true;
    bool storeStoragePasswordInKeychain = true;
};

template <typename T>
T QVXFritzBox::read(T State::*field) const
{
    QMutexLocker lock(&m_mutex);
    return (*m_state).*field;
}

template <typename T>
void QVXFritzBox::write(T State::*field, T value)
{
    QMutexLocker lock(&m_mutex);
    if (isStaleLocked())
        return;
    (*m_state).*field = std::move(value);
}
