#pragma once

#include <QVariantMap>

#include <memory>
#include <optional>

// Receives the result of a lookup started with
// QVXTelephoneNumberingLookup::startLookupForNumber.
class QVXPhoneNumberLookupDelegate
{
public:
    virtual ~QVXPhoneNumberLookupDelegate() = default;

    // Called on the lookup's thread; a receiver that touches main-thread objects
    // moves there itself. `result` is empty when the number could not be
    // decomposed. `context` is the one given at the start, kept alive until
    // this returns.
    virtual void numberLookupFoundResult(const std::optional<QVariantMap> &result,
                                         const std::shared_ptr<void> &context) = 0;
};
