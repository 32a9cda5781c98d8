/*
 * Builds a vCard text from a person's number and, on the first request for the folder, writes one
 * such file per person into a temporary directory that lasts until the process ends.
 */
#include "bench/TenThousandCards.h"

#include <QFile>
#include <QTemporaryDir>

namespace TenThousandCards {

QByteArray cardOf(int person)
{
    const QByteArray n = QByteArray::number(person);
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Person" + n + ";Vorname" + n + ";;;\r\nFN:Vorname" + n + " Person" + n
           + "\r\nORG:Firma " + n + "\r\nTEL;TYPE=WORK,VOICE:030 " + QByteArray::number(1000000 + person)
           + "\r\nTEL;TYPE=CELL:+49 170 " + QByteArray::number(2000000 + person) + "\r\nitem1.TEL:0221-"
           + QByteArray::number(3000000 + person) + "\r\nitem1.X-ABLabel:Ferienhaus\r\nEMAIL:p" + n
           + "@example.invalid\r\nUID:person-" + n + "\r\nEND:VCARD\r\n";
}

const QString &folder()
{
    static QTemporaryDir directory;
    // Runs once, after the directory exists. The first file that cannot be opened ends the
    // writing, and the path below then stays empty.
    static const bool written = [] {
        for (int i = 0; i < People; ++i) {
            QFile file(directory.filePath(QStringLiteral("person-%1.vcf").arg(i)));
            if (!file.open(QIODevice::WriteOnly))
                return false;
            file.write(cardOf(i));
        }
        return true;
    }();
    static const QString path = written ? directory.path() : QString();
    return path;
}

} // namespace TenThousandCards
