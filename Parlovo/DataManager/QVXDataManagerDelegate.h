#pragma once

#include "Platform/QVXError.h"

// Where the data manager presents errors to the user (a store that cannot be
// opened or saved, a failed export). The user interface plugs in a delegate
// that shows them; the default logs them. Called on the main thread.
class QVXDataManagerDelegate
{
public:
    virtual ~QVXDataManagerDelegate() = default;
    virtual void presentError(const QVXError &error);
};
