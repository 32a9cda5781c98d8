/*
 * Turns the raw bytes of a LIST answer into RemoteFile entries. parse() cuts the bytes into lines,
 * lets ftpparse() find the fields, then decodes and checks the name before it copies the rest. The
 * parsed name points into the listing's own bytes, so it is decoded while `listing` is still
 * there.
 */
#include "Parlovo/FTP/FtpListing.h"

#include "Parlovo/FTP/FtpParse.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"

#include <QStringDecoder>

namespace FtpListing {

namespace {

bool isUtf8(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end of the line count as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result becomes a QString, so this must come before
    // hasError().
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

QString decodeName(QByteArrayView line, QByteArrayView name)
{
    if (isUtf8(line))
        return QString::fromUtf8(name);
    return QString::fromLatin1(name);
}

} // namespace

QList<RemoteFile> parse(const QByteArray &listing, const QString &url, qint64 serverNow)
{
    QList<RemoteFile> files;
    qsizetype start = 0;
    while (start < listing.size()) {
        qsizetype end = start;
        while (end < listing.size() && listing.at(end) != '\r' && listing.at(end) != '\n')
            ++end;
        const QByteArrayView line(listing.constData() + start, end - start);
        // "\r\n" yields an empty line between the two bytes, which ftpparse() turns down as too
        // short.
        start = end + 1;

        FtpParseResult entry;
        if (!ftpparse(entry, line.data(), static_cast<std::size_t>(line.size()), serverNow))
            continue;
        RemoteFile file;
        file.name = decodeName(line, QByteArrayView(entry.name, static_cast<qsizetype>(entry.nameLength)));
        if (!Paths::isPlainComponent(file.name)) {
            if (file.name != QLatin1String(".") && file.name != QLatin1String(".."))
                Log::debug(QStringLiteral("CurlFTP"), QStringLiteral("skipping unsafe name in the listing of %1").arg(url));
            continue;
        }
        file.URL = url;
        file.isDir = entry.mayBeFolder;
        // Both flags together mark an entry that may be either, such as a UNIX "l" line; isDir is
        // then true as well.
        file.isSymLink = entry.mayBeFolder && entry.mayBeFile;
        file.size = entry.sizeKind == FtpSizeKind::Bytes ? entry.size : 0;
        file.lastModified = entry.timeKind == FtpTimeKind::Unknown ? 0 : entry.time;
        files.append(file);
    }
    return files;
}

} // namespace FtpListing
