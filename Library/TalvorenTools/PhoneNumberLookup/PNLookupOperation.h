#pragma once

#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookupDelegate.h"

#include <QRunnable>
#include <QString>

#include <memory>

// One queued lookup: runs the lookup of its type and hands the result to its
// delegate on the queue's thread. Keeps delegate, numbering and context alive
// until the delegate has returned.
class PNLookupOperation final : public QRunnable
{
public:
    PNLookupOperation(QString phoneNumber, std::shared_ptr<QVXPhoneNumberLookupDelegate> delegate,
                      std::shared_ptr<void> context, std::shared_ptr<QVXTelephoneNumbering> numbering,
                      quint32 lookupType);

    void run() override;

private:
    const QString m_phoneNumber;
    const std::shared_ptr<QVXPhoneNumberLookupDelegate> m_delegate;
    const std::shared_ptr<void> m_context;
    const std::shared_ptr<QVXTelephoneNumbering> m_numbering;
    const quint32 m_lookupType;
};
