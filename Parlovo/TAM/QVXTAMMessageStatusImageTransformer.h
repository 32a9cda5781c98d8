#pragma once

#include <QIcon>
#include <QVariant>

// The mark of a message not heard yet ("Unheard") for an unread value that is
// true; a null icon otherwise.
QIcon QVXTAMMessageStatusImageTransformer(const QVariant &unread);
