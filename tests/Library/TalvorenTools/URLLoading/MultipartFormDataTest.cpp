/*
 * Checks the encoding of form fields and files into a multipart/form-data body. Parts are added
 * first, and encode() then frames them with the boundary it is offered, or with a numbered variant
 * when that text already occurs in a part. It returns the body together with the boundary actually
 * used and the matching content type, so a caller has to send those together.
 */
#include "Library/TalvorenTools/URLLoading/MultipartFormData.h"

#include <gtest/gtest.h>

namespace {

TEST(MultipartFormDataTest, PartsAreFramedByTheBoundary)
{
    MultipartFormData form;
    form.addField(QStringLiteral("sid"), QStringLiteral("0123456789abcdef"));
    form.addField(QStringLiteral("PhonebookExportName"), QStringLiteral("Geschäftlich"));
    form.addFile(QStringLiteral("PhonebookImportFile"), QStringLiteral("Telefonbuch"), "text/xml", "<x/>");
    const MultipartFormData::Encoded encoded = form.encode("----Parlovo_Suite");
    EXPECT_EQ(encoded.boundary, QByteArray("----Parlovo_Suite"));
    EXPECT_EQ(encoded.contentType, QByteArray("multipart/form-data; boundary=----Parlovo_Suite"));
    // Each delimiter is two hyphens plus the boundary, so the four hyphens of the boundary appear
    // as six. The literal is split after \xa4 because a hex escape takes all hex digits that
    // follow, and the "f" of "ftlich" is one.
    EXPECT_EQ(encoded.body, QByteArray("------Parlovo_Suite\r\n"
                                       "Content-Disposition: form-data; name=\"sid\"\r\n\r\n0123456789abcdef"
                                       "\r\n------Parlovo_Suite\r\n"
                                       "Content-Disposition: form-data; name=\"PhonebookExportName\"\r\n\r\nGesch\xc3\xa4""ftlich"
                                       "\r\n------Parlovo_Suite\r\n"
                                       "Content-Disposition: form-data; name=\"PhonebookImportFile\"; filename=\"Telefonbuch\"\r\n"
                                       "Content-Type: text/xml\r\n\r\n<x/>"
                                       "\r\n------Parlovo_Suite--\r\n"));
}

TEST(MultipartFormDataTest, FileNamesCannotBreakOutOfTheirHeader)
{
    // The quote would end the parameter and the line break would start a new header line, so they
    // become %22, %0D and %0A. Other text stays as UTF-8.
    EXPECT_EQ(MultipartFormData::quotedParameter(QStringLiteral("a\"b\r\nContent-Type: x")),
              QByteArray("\"a%22b%0D%0AContent-Type: x\""));
    EXPECT_EQ(MultipartFormData::quotedParameter(QStringLiteral("Büro")), QByteArray("\"B\xc3\xbcro\""));
}

TEST(MultipartFormDataTest, ABoundaryThatOccursInAPartIsReplacedByOneThatDoesNot)
{
    MultipartFormData form;
    // The field uses up the plain boundary and suffix _1, the file's content _2, so _3 is the
    // first candidate found in neither.
    form.addField(QStringLiteral("name"), QStringLiteral("----Parlovo_Suite and ----Parlovo_Suite_1"));
    form.addFile(QStringLiteral("file"), QStringLiteral("f"), "text/xml", "<a>----Parlovo_Suite_2</a>");
    const MultipartFormData::Encoded encoded = form.encode("----Parlovo_Suite");
    EXPECT_EQ(encoded.boundary, QByteArray("----Parlovo_Suite_3"));
    EXPECT_TRUE(encoded.body.startsWith("------Parlovo_Suite_3\r\n"));
    EXPECT_TRUE(encoded.body.endsWith("\r\n------Parlovo_Suite_3--\r\n"));
    // Two parts give two opening delimiters and one closing delimiter; a fourth match would mean
    // the boundary also occurs in the content.
    EXPECT_EQ(encoded.body.count("----Parlovo_Suite_3"), 3);
}

} // namespace
