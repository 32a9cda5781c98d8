#pragma once

#include <QIcon>
#include <QString>
#include <QVariant>

// The image of a call's kind, by the type the calls list stores (a string):
// "1" answered, "2" missed, "3" outgoing, "4" outgoing that never connected.
// Anything else (another type, a value that is no string) has none.
QString CallsListImageName(const QVariant &type);
// That image as a template icon in the palette's colours; a null icon for none.
QIcon CallsListImageTransformer(const QVariant &type);
