#pragma once

#include <QString>

// The test address book (tests/fixtures/vcards): Anna Muster, Acme, Bert, Meier, Otto Anders (one number
// labelled other) and two cards of Anna Alt (a home number; a work number).
namespace VCardFixtures {

QString folder();
// Copies every card into `folder` (which exists); false when one could not be copied.
bool copyInto(const QString &folder);

} // namespace VCardFixtures
