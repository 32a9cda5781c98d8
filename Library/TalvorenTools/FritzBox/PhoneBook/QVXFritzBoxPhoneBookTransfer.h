#pragma once

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookKeys.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxMainThread.h"
#include "Parlovo/TR064/FritzXml.h"

#include <QHash>
#include <QMutex>
#include <QSet>

#include <memory>
#include <optional>

class MultipartFormData;

// The phone books of a box analysed through TR-064, moved whole through
// /cgi-bin/firmwarecfg: each exported as the box's XML document and read into
// the box model's tr064Phonebook, and written back as a document the box
// imports. Only a phone book whose last export was read whole is written back,
// around the frame it came in. What is kept belongs to the box it was read
// from: a box forgotten meanwhile starts it afresh.
class QVXFritzBoxPhoneBookTransfer
{
public:
    // `gate` hands the entries to the main thread.
    QVXFritzBoxPhoneBookTransfer(std::shared_ptr<QVXFritzBox> box, QVXFritzBoxMainThread::Gate &gate);

    // "http://host:port/cgi-bin/firmwarecfg"; an empty host is first set to the default one.
    QString firmwareURLString();
    // The export request of a phone-book list record; nothing without a valid session.
    std::optional<URLRequest> loadRequestForPhonebook(const QVariantMap &record);

    // Never on the main thread. Exports every listed phone book with a name, or
    // only the one with that id, and stores each one read whole in
    // tr064Phonebook (its entries with identities); one that fails keeps what
    // was stored for it. Then QVXFritzBoxPhoneBookDidLoad is posted on this thread.
    void load(const std::optional<QString> &onlyPhonebookId = std::nullopt);
    // Uploads the phone book whose "PhonebookIDValue" is `phonebookIdValue`,
    // then reads that phone book again. Blocks the calling thread.
    VoidResult save(int phonebookIdValue);

private:
    URLRequest firmwareCfgRequest(const MultipartFormData &form);
    Result<FritzXml::PhoneBookDocument> exportPhoneBook(const QVariantMap &record);
    void store(const QString &phonebookId, const std::optional<FritzXml::PhoneBookDocument> &book);
    // Under m_mutex: what is kept, for the box of the calling run.
    void followGenerationLocked();

    const std::shared_ptr<QVXFritzBox> m_box;
    QVXFritzBoxMainThread::Gate &m_gate;

    QMutex m_mutex; // guards the fields below
    quint64 m_generation = 0;
    // Phone books whose last load succeeded: only those may be uploaded.
    QSet<QString> m_loaded;
    // What surrounds the contacts of each phone book as last read, written back around them.
    QHash<QString, FritzXmlPhoneBookFrame> m_frames;
};
