#pragma once

#include <QString>

// Numbers that go into a directory's address: only digits and "+*#", so that
// nothing from outside can change what the address asks for.
namespace DirectoryNumberText {

bool isAcceptable(const QString &value);
// The value percent-encoded for a query or path.
QString encoded(const QString &value);

} // namespace DirectoryNumberText
