/*
 * Maps a stored call type to an image name and that name to an icon, so a type without a name ends
 * as a null icon.
 */
#include "Parlovo/CallsList/CallsListImageTransformer.h"

#include "Parlovo/UI/QVXTemplateIcon.h"

QString CallsListImageName(const QVariant &type)
{
    if (type.metaType().id() != QMetaType::QString)
        return QString();
    // Text that is no number converts to 0 and so reaches the default case.
    switch (type.toString().toInt()) {
    case 1:
        return QStringLiteral("ReceiveSuccessTemplate");
    case 2:
        return QStringLiteral("ReceiveNoSuccessTemplate");
    case 3:
        return QStringLiteral("SendSuccessTemplate");
    case 4:
        return QStringLiteral("SendNoSuccessTemplate");
    default:
        return QString();
    }
}

QIcon CallsListImageTransformer(const QVariant &type)
{
    const QString name = CallsListImageName(type);
    return name.isEmpty() ? QIcon() : QVXTemplateIcon::icon(name);
}
