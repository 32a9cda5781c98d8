/*
 * Runs one phone number lookup on whichever thread executes it and passes the result on. run
 * blocks until the lookup returns, then calls the delegate once, also when the result is empty.
 * Numbering and delegate must not be null, since run dereferences both.
 */
#include "Library/TalvorenTools/PhoneNumberLookup/PNLookupOperation.h"

#include "Library/TalvorenTools/PhoneNumberLookup/QVXTelephoneNumberingLookup.h"

PNLookupOperation::PNLookupOperation(QString phoneNumber, std::shared_ptr<QVXPhoneNumberLookupDelegate> delegate,
                                     std::shared_ptr<void> context, std::shared_ptr<QVXTelephoneNumbering> numbering,
                                     quint32 lookupType)
    : m_phoneNumber(std::move(phoneNumber))
    , m_delegate(std::move(delegate))
    , m_context(std::move(context))
    , m_numbering(std::move(numbering))
    , m_lookupType(lookupType)
{
}

void PNLookupOperation::run()
{
    const std::optional<QVariantMap> result
        = QVXTelephoneNumberingLookup::lookupNumberOfType(*m_numbering, m_phoneNumber, m_lookupType);
    m_delegate->numberLookupFoundResult(result, m_context);
}
