/*
 * Feeds raw listing bytes to FtpListing::parse and checks which entries come out, how their names
 * are decoded and whether they count as folders. The names helper reduces a result to its file
 * names, so that a single list comparison covers count, order and decoding.
 */
#include "Parlovo/FTP/FtpListing.h"

#include <gtest/gtest.h>

namespace {

QStringList names(const QList<RemoteFile> &files)
{
    QStringList result;
    for (const RemoteFile &file : files)
        result.append(file.name);
    return result;
}

TEST(FtpListing, DecodesEachLineOnItsOwnAndSplitsAtCrAndLf)
{
    // The first name holds the UTF-8 pair C3 BC, the second the single byte FC, which is not valid
    // UTF-8; both must read as U+00FC. The lone CR after the second name has to end that line, and
    // "total 3" gives no entry.
    const QByteArray listing = "total 3\r\n"
                               "-rw-r--r-- 1 ftpuser ftpuser 10 Jun  3  2008 M\xc3\xbcller.pdf\r\n"
                               "-rw-r--r-- 1 ftpuser ftpuser 20 Jun  3  2008 M\xfcller-latin1.pdf\r"
                               "drwxr-xr-x 2 ftpuser ftpuser 512 Jun  3  2008 rec\n";
    const QList<RemoteFile> files = FtpListing::parse(listing, QStringLiteral("ftp://fritz.box/v/"), 0);
    EXPECT_EQ(names(files), (QStringList {QStringLiteral("M\u00fcller.pdf"), QStringLiteral("M\u00fcller-latin1.pdf"),
                                          QStringLiteral("rec")}));
    EXPECT_EQ(files.at(1).size, 20u);
    EXPECT_TRUE(files.at(2).isDir);
    EXPECT_EQ(files.at(2).URL, QStringLiteral("ftp://fritz.box/v/"));
}

TEST(FtpListing, SkipsNamesThatAreNoPlainPathComponent)
{
    // The NUL is joined on as a QByteArray of length 1, because a plain literal would be cut off
    // there.
    const QByteArray listing = QByteArray("drwxr-xr-x 2 u g 512 Jun  3  2008 .\n"
                                          "drwxr-xr-x 2 u g 512 Jun  3  2008 ..\n"
                                          "-rw-r--r-- 1 u g 10 Jun  3  2008 ../../etc/passwd\n"
                                          "+r,\tsub/x\n"
                                          "-rw-r--r-- 1 u g 10 Jun  3  2008 nul")
        + QByteArray(1, '\0') + QByteArray("byte\n"
                                           "lrwxrwxrwx 1 u g 10 Jun  3  2008 link -> ..\n"
                                           "-rw-r--r-- 1 u g 10 Jun  3  2008 .hidden\n");
    EXPECT_EQ(names(FtpListing::parse(listing, QStringLiteral("ftp://fritz.box/"), 0)),
              (QStringList {QStringLiteral("link"), QStringLiteral(".hidden")}));
}

TEST(FtpListing, SymLinksAreFolderAndFile)
{
    const QList<RemoteFile> files = FtpListing::parse("lrwxrwxrwx 1 root root 9 Feb  2  2010 data -> /var/data\n",
                                                      QStringLiteral("ftp://fritz.box/"), 0);
    // Stops here on an empty list, for first() needs an element.
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first().isDir);
    EXPECT_TRUE(files.first().isSymLink);
}

} // namespace
