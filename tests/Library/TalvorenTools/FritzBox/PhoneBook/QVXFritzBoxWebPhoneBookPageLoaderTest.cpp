/*
 * Loads a box's phone-book page through the web engine and compares the rows it reports with those
 * a second loader takes from the page's markup. Both loaders go through the same fixture method,
 * which asks the box model for the request, starts the load and runs the event loop until the
 * completion arrives. The box password is stored in the model before a request is asked for. A
 * further test covers a failing page, a loader destroyed during its load and a URL that is refused
 * at once.
 */
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxWebPhoneBookPageLoader.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"
#include "tests/Library/TalvorenTools/FritzBox/PhoneBook/XhtmlPhoneBookPageLoader.h"
#include "tests/Library/TalvorenTools/WebPageProxy/EventLoopWait.h"

namespace {

using namespace std::chrono_literals;

// Each cell as "class|text|row span|first child's id", a row to a line.
QStringList described(const QList<QVXFritzBoxPhoneBookPage::Row> &rows)
{
    // Rows become plain text so that a failed comparison shows the differing cell. A cell of class
    // "name" with text "Anna", row span 1 and no child id reads "name|Anna|1|".
    QStringList lines;
    for (const QVXFritzBoxPhoneBookPage::Row &row : rows) {
        QStringList cells;
        for (const QVXFritzBoxPhoneBookPageCell &cell : row)
            cells.append(QStringLiteral("%1|%2|%3|%4").arg(cell.className, cell.text).arg(cell.rowSpan).arg(cell.firstChildId));
        lines.append(cells.join(QStringLiteral("  ")));
    }
    return lines;
}

class QVXFritzBoxWebPhoneBookPageLoaderTest : public FritzBoxTest
{
protected:
    // The box's phone-book page, read by `loader`.
    std::optional<Result<QVXFritzBoxPhoneBookPage>> load(QVXFritzBoxPhoneBookPageLoader &loader,
                                                         const std::shared_ptr<QVXFritzBox> &model)
    {
        // An empty return value means that no answer came, while a contained error means that the
        // load was answered with a failure. Callers have to check the two levels in that order.
        const Result<URLRequest> request = model->boxURLRequestOfType(QVXFritzBoxRequestPhoneBookPage);
        EXPECT_TRUE(request.ok());
        if (!request.ok())
            return std::nullopt;
        std::optional<Result<QVXFritzBoxPhoneBookPage>> page;
        EXPECT_TRUE(loader.loadPage(*request, [&](const Result<QVXFritzBoxPhoneBookPage> &loaded) { page = loaded; }));
        // The completion writes to the local variable by reference, so the method has to stay here
        // until it has run.
        waitInEventLoop([&] { return page.has_value(); });
        return page;
    }
};

// The engine's reading of the box's page matches the markup's: both classic formats.
TEST_F(QVXFritzBoxWebPhoneBookPageLoaderTest, ReadsTheClassicPageAsItsMarkupSays)
{
    const QList<QPair<QString, QString>> boxes = {{QStringLiteral("phonebook-new"), QStringLiteral("geheim")},
                                                  {QStringLiteral("phonebook-old"), QStringLiteral("alt-geheim")}};
    for (const auto &[fixture, password] : boxes) {
        // Names the box in each failure message, since both run through the same assertions.
        SCOPED_TRACE(fixture.toStdString());
        const auto model = modelFor(fixture);
        storeBoxPassword(model, password);
        QVXFritzBoxWebPhoneBookPageLoader engine;
        XhtmlPhoneBookPageLoader markup;
        // The two loads run one after the other on the same model, so both readings come from the
        // same box and password.
        const auto seen = load(engine, model);
        const auto expected = load(markup, model);
        ASSERT_TRUE(seen && expected);
        ASSERT_TRUE(seen->ok()) << qPrintable(seen->error().toString());
        ASSERT_TRUE(expected->ok());
        EXPECT_EQ((*seen)->hasEntryCountElement, (*expected)->hasEntryCountElement);
        // The table is optional and is dereferenced below, so the test has to stop here if either
        // reading lacks it.
        ASSERT_TRUE((*seen)->entryTable && (*expected)->entryTable);
        EXPECT_EQ(described(*(*seen)->entryTable), described(*(*expected)->entryTable));
        // Two tables without content would also compare equal; asking for more than two rows shows
        // that something was really read.
        EXPECT_GT((*seen)->entryTable->size(), 2);
    }
}

TEST_F(QVXFritzBoxWebPhoneBookPageLoaderTest, AFailedLoadCompletesWithItsErrorAndADroppedOneNotAtAll)
{
    // A box without a phone book has no such page.
    const auto model = modelFor(QStringLiteral("session-challenge"));
    storeBoxPassword(model, QStringLiteral("geheim"));
    QVXFritzBoxWebPhoneBookPageLoader loader;
    const auto page = load(loader, model);
    ASSERT_TRUE(page);
    // The outer value is present and the inner one failed: the error reaches the completion
    // instead of leaving the caller waiting.
    ASSERT_FALSE(page->ok());
    EXPECT_TRUE(page->error().is(QVXURLErrorDomain, QVXURLErrorBadServerResponse)) << qPrintable(page->error().toString());

    // Declared outside the block because the completion refers to it and could still run after the
    // loader is gone.
    int completions = 0;
    {
        // Destroyed at the end of the block, before the event loop runs again, so the load is
        // still under way at that moment.
        QVXFritzBoxWebPhoneBookPageLoader dropped;
        ASSERT_TRUE(dropped.loadPage(*model->boxURLRequestOfType(QVXFritzBoxRequestPhoneBookPage),
                                     [&](const Result<QVXFritzBoxPhoneBookPage> &) { ++completions; }));
    }
    // Gives a late completion time to arrive; checking the count straight away would prove
    // nothing.
    runEventLoopFor(1500ms);
    EXPECT_EQ(completions, 0);

    // No request, no load.
    EXPECT_FALSE(loader.loadPage(URLRequest(QUrl(QStringLiteral("file:///etc/hostname"))),
                                 [&](const Result<QVXFritzBoxPhoneBookPage> &) { ++completions; }));
}

} // namespace
