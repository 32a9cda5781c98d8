#pragma once

#include "Platform/AddressBook/AddressBookPerson.h"
#include "Platform/Result.h"
#include "Platform/Subscription.h"
#include "Platform/UserDefaults.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The setting that names the address book's folder; empty or absent: AddressBook::defaultFolder().
inline const QString QVXAddressBookFolder = QStringLiteral("QVXAddressBookFolder");

class QFileSystemWatcher;
class QTimer;

// The people of the address book at one moment. Never changes once made, so
// any number of threads may search it at once.
struct AddressBookSnapshot
{
    quint64 generation = 0; // grows with every change of the folder
    QList<AddressBookPerson> people; // in the order of their files' paths
    QHash<QString, qsizetype> indexByUniqueId;

    const AddressBookPerson *personWithUniqueId(const QString &uniqueId) const;
};

// The user's address book: a folder of vCard files, one person per file (the
// vdir layout that contact sync tools write; the files of its first level of
// sub-folders count too). Files that are not one well-formed vCard 3.0 or 4.0
// are skipped and logged. The folder is read again when it changes.
//
// Searches may run on any thread; the object itself (watching, signals) lives
// on the thread that owns it.
class AddressBook : public QObject
{
    Q_OBJECT

public:
    // Reads the folder before returning; a missing folder is an empty book.
    explicit AddressBook(const QString &folder, QObject *parent = nullptr);
    ~AddressBook() override;

    // $XDG_DATA_HOME/contacts.
    static QString defaultFolder();
    // The process's address book over the folder that QVXAddressBookFolder of
    // UserDefaults::standard() names, following changes of that setting; made
    // on first use and handed to the main thread.
    static AddressBook *shared();

    QString folder() const;
    // Reads the new folder at once.
    void setFolder(const QString &folder);
    // Takes the folder from QVXAddressBookFolder of `defaults` now and whenever it changes.
    void followFolderSetting(const std::shared_ptr<UserDefaults> &defaults);

    std::shared_ptr<const AddressBookSnapshot> snapshot() const;
    QList<AddressBookPerson> people() const;
    std::optional<AddressBookPerson> personWithUniqueId(const QString &uniqueId) const;

    // Adds the number under the label to the person's vCard file (written
    // atomically, the rest of the file kept as it was) and reads it back.
    VoidResult addPhoneValue(const QString &uniqueId, const QString &number, const QString &label);

    // Reads what changed in the folder since the last reading.
    void reload();

signals:
    // The people differ from the last snapshot.
    void changed();

private:
    // What a file held when it was last read; read again when any of these differ.
    struct FileEntry
    {
        qint64 size = -1;
        qint64 modifiedNanoseconds = 0;
        quint64 inode = 0;
        std::optional<AddressBookPerson> person; // none: the file was skipped
    };

    void startWatching();
    void updateWatches();
    // Brings the watched folders up to date on the book's own thread.
    void watchCurrentFolders();
    std::optional<AddressBookPerson> readPerson(const QString &path) const;

    mutable QMutex m_snapshotMutex;
    std::shared_ptr<const AddressBookSnapshot> m_snapshot;

    // Held while the folder is read; guards the folder name and the file table.
    mutable QMutex m_readMutex;
    QString m_folder;
    QHash<QString, FileEntry> m_files;

    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_reloadTimer = nullptr;
    std::shared_ptr<UserDefaults> m_defaults;
    Subscription m_folderSetting;
};
