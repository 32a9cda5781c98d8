/*
 * Lists the cards in a folder fixed at build time and copies them one by one.
 */
#include "tests/support/VCardFixtures.h"

#include <QDir>
#include <QFile>

namespace VCardFixtures {

QString folder()
{
    return QStringLiteral(PARLOVO_VCARD_FIXTURES);
}

bool copyInto(const QString &target)
{
    const QDir fixtures(folder());
    const QStringList cards = fixtures.entryList({QStringLiteral("*.vcf")});
    if (cards.isEmpty())
        return false;
    for (const QString &card : cards) {
        // QFile::copy does not overwrite, so a card already in the target makes this false.
        if (!QFile::copy(fixtures.filePath(card), QDir(target).filePath(card)))
            return false;
    }
    return true;
}

} // namespace VCardFixtures
