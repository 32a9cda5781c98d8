#pragma once

#include <QChar>
#include <QStringView>

#include <optional>

// The named character references that the string additions decode.
namespace QVXHTMLEntities {

// The character an entity name stands for; names are case-sensitive.
std::optional<QChar> characterForName(QStringView name);
int count();

} // namespace QVXHTMLEntities
