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

    QVXFritzBoxIdentity identity;

    // Analysis state
    bool due = false;
    bool analyzeFull = false;
    int analyzeType = QVXFritzBoxAnalyzeTypeUnknown;
    bool analyzationReady = false;
    bool shouldLoadFromDisk = true;
    quint16 tr064Port = 0;
    std::shared_ptr<TR064> tr064;

    QVXFritzBoxCapabilities capabilities;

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

    QVXFritzBoxSessionState session = noSession();

    // A password of the box, beside the stored one: the one just typed into its
    // panel (until it was tried), and the one held in memory instead of the keychain.
    struct Password
    {
        std::optional<QString> held;
        std::optional<QString> entered;
        bool storeInKeychain = true;
    };
    Password boxPassword;
    Password storagePassword;

    Password &password(QVXFritzBoxPasswordStore::Item item)
    {
        return item == QVXFritzBoxPasswordStore::Item::BoxPassword ? boxPassword : storagePassword;
    }

    static QVXFritzBoxSessionState noSession()
    {
        return {QVXFritzBoxLoginTypeUnknown, QVXFritzBoxLogin::noSession, {}, QVXFritzBox::distantPast()};
    }
};

template <typename T>
T QVXFritzBox::read(T State::*field) const
{
    QMutexLocker lock(&m_mutex);
    return (*m_state).*field;
}

template <typename Group, typename T>
T QVXFritzBox::read(Group State::*group, T Group::*field) const
{
    QMutexLocker lock(&m_mutex);
    return ((*m_state).*group).*field;
}

template <typename Group, typename T>
void QVXFritzBox::write(Group State::*group, T Group::*field, T value)
{
    QMutexLocker lock(&m_mutex);
    if (isStaleLocked())
        return;
    ((*m_state).*group).*field = std::move(value);
}

template <typename T>
void QVXFritzBox::write(T State::*field, T value)
{
    QMutexLocker lock(&m_mutex);
    if (isStaleLocked())
        return;
    (*m_state).*field = std::move(value);
}
