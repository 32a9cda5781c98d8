#pragma once

#include "Platform/DesktopServices/DesktopServices.h"
#include "Platform/Localized.h"

#include <QKeyEvent>
#include <QString>

#include <algorithm>
#include <initializer_list>

// What the editor's files share.
namespace PhoneBookEditorSupport {

// The one-number format's box keeps at most this many entries.
constexpr int OneNumberFormatCapacity = 100;
inline const QString logTag = QStringLiteral("PhoneBookController");

inline QString text(const char *key)
{
    return Localized::string(QString::fromLatin1(key));
}

inline void beep()
{
    DesktopServices::current()->beep();
}

inline bool isKey(const QKeyEvent *event, std::initializer_list<int> keys)
{
    return std::find(keys.begin(), keys.end(), event->key()) != keys.end();
}

} // namespace PhoneBookEditorSupport
