// The page of chosen jobs: the templates filled, values as text, blocks as markup.
#include "Parlovo/Fax/FaxLogXhtmlExporter.h"
#include "Platform/Log.h"
#include "tests/support/ManualClock.h"
#include "tests/support/QtPrinters.h"

#include <QDomDocument>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Messages come a minute apart with codes counted up from 101: three messages stand at 10:15,
// 10:16 and 10:17 with 101, 102 and 103. An empty `number` makes a job without a fax number.
std::shared_ptr<const FaxJob> job(const QString &id, const QString &title, int messages, const QString &number = QStringLiteral("0301234567"))
{
    auto made = std::make_shared<FaxJob>();
    made->jobId = QStringLiteral("Job ") + id;
    made->uid = QStringLiteral("alice");
    made->faxNumber = number;
    made->title = title;
    made->date = QDateTime(QDate(2024, 3, 12), QTime(10, 15));
    for (int i = 0; i < messages; ++i) {
        FaxMessageLogItem item;
        item.date = made->date.addSecs(60 * i);
        item.title = QStringLiteral("Connection");
        item.code = QString::number(101 + i);
        item.message = QStringLiteral("Message %1").arg(i + 1);
        made->addMessageItem(item);
    }
    return made;
}

// The page read back as XML, so its structure can be counted.
struct Page
{
    // A page that is not well-formed is reported with its line, but the test runs on with what was
    // parsed, so later counts may fail as well.
    explicit Page(const QString &xhtml)
    {
        QString error;
        int line = 0;
        EXPECT_TRUE(document.setContent(xhtml, &error, &line)) << error.toStdString() << " at line " << line;
    }

    // Without `within` the whole page is searched, otherwise only what lies below that element, at
    // any depth. The class attribute must equal `className` exactly; an element with a second
    // class would not be found.
    QList<QDomElement> elements(const QString &name, const QString &className, const QDomElement &within = {}) const
    {
        QList<QDomElement> found;
        const QDomNodeList all = (within.isNull() ? document.documentElement() : within).elementsByTagName(name);
        for (int i = 0; i < all.size(); ++i) {
            const QDomElement element = all.at(i).toElement();
            if (element.attribute(QStringLiteral("class")) == className)
                found.append(element);
        }
        return found;
    }

    // QDomElement::text() joins the text of nested elements and gives entities back as characters,
    // so the result can be compared with the value that went in.
    QStringList texts(const QString &name, const QString &className) const
    {
        QStringList shown;
        for (const QDomElement &element : elements(name, className))
            shown.append(element.text());
        return shown;
    }

    QDomDocument document;
};

class FaxLogXhtmlExporterTest : public ::testing::Test
{
protected:
    // The page carries the time of printing in the locale's long form, so both the locale and the
    // clock are fixed here. Both hold for the whole process, which is why TearDown puts them back.
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Clock::install(std::make_shared<ManualClock>(QDateTime(QDate(2026, 1, 14), QTime(9, 30, 5), Qt::LocalTime)));
    }
    void TearDown() override
    {
        Clock::install(nullptr);
        QLocale::setDefault(QLocale::system());
    }
};

// Two jobs of three messages must give two blocks with three rows each. The rows are counted
// inside each block, so rows that ended up under the wrong job would show.
TEST_F(FaxLogXhtmlExporterTest, EachJobIsABlockOfItsMessages)
{
    FaxLogXhtmlExporter exporter;
    exporter.setFaxJobs({job(QStringLiteral("17"), QStringLiteral("Angebot"), 3),
                         job(QStringLiteral("18"), QStringLiteral("Rechnung"), 3, QString())});
    // The jobs are set first, then the page is built from them, and only then is it read.
    exporter.reloadData();
    const Page page(exporter.xhtml());

    const QList<QDomElement> jobs = page.elements(QStringLiteral("div"), QStringLiteral("job"));
    ASSERT_EQ(jobs.size(), 2);
    for (const QDomElement &block : jobs)
        EXPECT_EQ(page.elements(QStringLiteral("tr"), QStringLiteral("message"), block).size(), 3);
    EXPECT_EQ(page.texts(QStringLiteral("p"), QStringLiteral("document")),
              (QStringList{QStringLiteral("Angebot"), QStringLiteral("Rechnung")}));
    // A missing value is empty.
    EXPECT_EQ(page.texts(QStringLiteral("p"), QStringLiteral("details")),
              (QStringList{QStringLiteral("Job 17 · User alice · Fax number 0301234567"),
                           QStringLiteral("Job 18 · User alice · Fax number ")}));
    // Index 1 is the second message of the first job: 10:15 plus 60 seconds. value() gives an
    // empty string when there are too few cells, so the check fails instead of reading past the
    // end.
    EXPECT_EQ(page.texts(QStringLiteral("td"), QStringLiteral("date")).value(1), QStringLiteral("2024-03-12 10:16"));
    EXPECT_EQ(page.texts(QStringLiteral("td"), QStringLiteral("text")).value(2), QStringLiteral("Message 3"));
    EXPECT_EQ(page.texts(QStringLiteral("p"), QStringLiteral("printed")),
              QStringList{QStringLiteral("Wednesday, January 14, 2026 9:30:05 AM")});
    // No placeholder may be left over, not even the one whose value was empty.
    EXPECT_FALSE(exporter.xhtml().contains(QStringLiteral("<%")));
}

// The title would close its bold text, cell, row and table if it went in as markup, and it ends in
// a placeholder that has a value of its own. It must come back from the parsed page character for
// character, with the block and row counts unchanged.
TEST_F(FaxLogXhtmlExporterTest, ValuesGoInAsTextAndLeaveTheStructureAlone)
{
    const QString title = QStringLiteral("<b>Tom & \"Jerry's\"</b></td></tr></table> <% uid %>");
    FaxLogXhtmlExporter exporter;
    exporter.setFaxJobs({job(QStringLiteral("17"), title, 2)});
    exporter.reloadData();
    const Page page(exporter.xhtml());
    EXPECT_EQ(page.texts(QStringLiteral("p"), QStringLiteral("document")), QStringList{title});
    EXPECT_EQ(page.elements(QStringLiteral("div"), QStringLiteral("job")).size(), 1);
    EXPECT_EQ(page.elements(QStringLiteral("tr"), QStringLiteral("message")).size(), 2);
    // Had the title's tags been taken as markup, the parser would have found an element here.
    EXPECT_TRUE(page.document.elementsByTagName(QStringLiteral("b")).isEmpty());
    EXPECT_EQ(FaxLogXhtmlExporter::escaped(QStringLiteral("a'b\"c<d>e&f")), QStringLiteral("a&#39;b&quot;c&lt;d&gt;e&amp;f"));
}

// The keys of the values are in lower case, while the placeholders may be written in any case. A
// known name with an empty value vanishes, an unknown name stays as it stands, and so does one
// written without the spaces inside its marks.
TEST_F(FaxLogXhtmlExporterTest, PlaceholdersAreFoundInAnyLetterCase)
{
    const QHash<QString, QString> values = {{QStringLiteral("documenttitle"), QStringLiteral("T")},
                                            {QStringLiteral("faxnumber"), QString()}};
    EXPECT_EQ(FaxLogXhtmlExporter::insertStrings(
                  QStringLiteral("<% documentTitle %>,<% DOCUMENTTITLE %>,<% documenttitle %>,[<% faxNumber %>],<% other %>,<%documentTitle%>"),
                  values),
              QStringLiteral("T,T,T,[],<% other %>,<%documentTitle%>"));
}

TEST_F(FaxLogXhtmlExporterTest, ATemplateThatCannotBeReadIsLoggedAndCountsAsEmpty)
{
    QTemporaryDir folder;
    // Only the page and job templates are copied, so the one for a message is missing from the
    // folder.
    for (const QString &name : {FaxLogXhtmlExporter::pageTemplate, FaxLogXhtmlExporter::jobTemplate}) {
        QFile::copy(FaxLogXhtmlExporter::builtInTemplates + QLatin1Char('/') + name + QStringLiteral(".html"),
                    folder.filePath(name + QStringLiteral(".html")));
    }
    // The capture has to exist before the exporter, because the error is expected as soon as the
    // exporter has been constructed.
    Log::Capture log;
    FaxLogXhtmlExporter exporter(folder.path());
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <FaxLogXhtmlExporter> Loading print template named "
                                            "'FaxMessageLogItemTemplate' from path '%1/FaxMessageLogItemTemplate.html' failed.")
                                 .arg(folder.path())));
    exporter.setFaxJobs({job(QStringLiteral("17"), QStringLiteral("Angebot"), 3)});
    exporter.reloadData();
    const Page page(exporter.xhtml());
    // The missing template costs only its own part: the job's block is still there, but its three
    // messages leave no rows.
    EXPECT_EQ(page.elements(QStringLiteral("div"), QStringLiteral("job")).size(), 1);
    EXPECT_TRUE(page.elements(QStringLiteral("tr"), QStringLiteral("message")).isEmpty());
}

} // namespace
