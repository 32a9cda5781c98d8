#pragma once

#include <QString>

// The test address book (tests/fixtures/vcards): Anna Muster, Acme, Bert and Meier.
namespace VCardFixtures {

QString folder();
// Copies every card into `folder` (which exists); false when one could not be copied.
bool copyInto(const QString &folder);

} // namespace VCardFixtures
