#pragma once

#include <QByteArray>
#include <QString>

// An address book of 10,000 people for the benchmarks: a folder of card files,
// written once per run. Person i has the numbers "030 <1000000 + i>" (work),
// "+49 170 <2000000 + i>" (mobile) and "0221-<3000000 + i>" (a custom label).
namespace TenThousandCards {

constexpr int People = 10000;

QByteArray cardOf(int person);
// The folder; empty when it could not be written.
const QString &folder();

} // namespace TenThousandCards
