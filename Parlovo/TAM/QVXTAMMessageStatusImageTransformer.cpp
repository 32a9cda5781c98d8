/*
 * Turns an unread flag into an icon that is loaded once and then shared.
 */
#include "Parlovo/TAM/QVXTAMMessageStatusImageTransformer.h"

QIcon QVXTAMMessageStatusImageTransformer(const QVariant &unread)
{
    if (!unread.toBool())
        return QIcon();
    static const QIcon unheard(QStringLiteral(":/images/Unheard.svg"));
    return unheard;
}
