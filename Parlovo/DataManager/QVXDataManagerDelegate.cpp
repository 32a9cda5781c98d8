/*
 * Writes the localized error text to the log when no delegate overrides presentError().
 */
#include "Parlovo/DataManager/QVXDataManagerDelegate.h"

#include "Parlovo/DataManager/QVXFritzDataManagerKeys.h"
#include "Platform/Log.h"

void QVXDataManagerDelegate::presentError(const QVXError &error)
{
    Log::error(QVXFritzDataManagerLogTag, error.localizedDescription());
}
