#pragma once

#include "Platform/QVXError.h"

#include <QList>
#include <QObject>
#include <QThreadPool>
#include <QVariantList>

#include <memory>
#include <optional>

class QVXFritzBoxPhoneBook;

// Uploads TR-064 phone books one after another on a worker of their own,
// since an upload blocks its thread for the transfer and the reload after it.
// Each upload writes the entries it was given: right before the upload reads
// them they take their phone book's place in the box model, so a reload that
// an earlier upload caused cannot put older entries in their way. A phone book waiting
// for its turn takes newer entries instead of being uploaded twice.
class PhoneBookUploads : public QObject
{
    Q_OBJECT

public:
    explicit PhoneBookUploads(std::shared_ptr<QVXFritzBoxPhoneBook> phoneBook, QObject *parent = nullptr);
    // Waits for an upload still running, letting its reload reach the main thread.
    ~PhoneBookUploads() override;

    // The phone book with that "PhonebookIDValue" is to hold `entries`.
    void upload(int bookIdValue, QVariantList entries);
    bool isBusy() const { return m_running.has_value() || !m_waiting.isEmpty(); }
    // Phone books uploading or waiting to.
    QList<int> pending() const;

signals:
    void busyChanged(bool busy);
    void uploaded(int bookIdValue);
    void failed(int bookIdValue, const QVXError &error);

private:
    struct Job
    {
        int bookIdValue = 0;
        QVariantList entries;
    };

    void startNext();
    void finished(int bookIdValue, std::optional<QVXError> error);

    std::shared_ptr<QVXFritzBoxPhoneBook> m_phoneBook;
    QList<Job> m_waiting;
    std::optional<int> m_running;
    bool m_closing = false;
    QThreadPool m_worker;
};
