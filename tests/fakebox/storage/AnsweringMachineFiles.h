#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One message of an answering machine, as its metadata file holds it.
struct AnsweringMachineMessage
{
    int machine = 0;            // n of "meta<n>"
    quint32 messageIndex = 0;   // the record's message index
    QString file;               // the recording in "rec"
    bool isNew = false;
    QByteArray date;            // year, month, day, hour, minute: compares as the dates do
};

// The answering machines' files on a storage folder as the box keeps them: a
// volume, its answering-machine folder ("FRITZ/voicebox", else "avm_tam")
// with "config" (its first word, the file's length, gives the byte order),
// one "meta<n>" of 348-byte records per machine, and the recordings in "rec".
// Read anew on every call, so what the storage's clients changed counts.
class AnsweringMachineFiles
{
public:
    explicit AnsweringMachineFiles(QString storageRoot) : m_root(std::move(storageRoot)) {}

    // Every message of every machine in the order the box numbers them (from
    // 1): by machine, new ones first, then by date, then as they stand in the file.
    QList<AnsweringMachineMessage> messages() const;
    // Rewrites the machine's metadata file without the message's record and
    // removes its recording; false when the message is no longer there.
    bool remove(const AnsweringMachineMessage &message) const;

private:
    struct Folder
    {
        QString path;
        bool bigEndian = true;
    };
    std::optional<Folder> machineFolder() const;

    QString m_root;
};
