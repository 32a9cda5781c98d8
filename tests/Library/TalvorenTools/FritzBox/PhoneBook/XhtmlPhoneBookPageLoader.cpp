/*
 * Reads phone book pages over HTTP and turns their XHTML into the snapshot that a loader hands to
 * its completion. A loader has its result before loadPage returns, but only queues the completion
 * on the application object, so it runs from the event loop. Loaders that fetch share a flag with
 * their queued deliveries; their destructors clear it, which drops a delivery still pending. Held
 * loads go the same way, except that PageLoadHold keeps the result until release() queues it.
 */
#include "tests/Library/TalvorenTools/FritzBox/PhoneBook/XhtmlPhoneBookPageLoader.h"

#include "Library/TalvorenTools/URLLoading/NewURLConnection.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace {

std::atomic<int> started{0};

QVXError unreadable(const QString &why)
{
    return QVXError(QStringLiteral("Test"), 1, why);
}

void deliverLater(const std::shared_ptr<std::atomic<bool>> &alive, QVXFritzBoxPhoneBookPageLoader::Completion completion,
                  Result<QVXFritzBoxPhoneBookPage> page)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, completion = std::move(completion), page = std::move(page)] {
            // The flag is read when the queued call runs, not when it is queued, so a loader
            // destroyed in between is never called back.
            if (*alive)
                completion(page);
        },
        Qt::QueuedConnection);
}

} // namespace

XhtmlPhoneBookPageLoader::~XhtmlPhoneBookPageLoader()
{
    *m_alive = false;
}

int XhtmlPhoneBookPageLoader::loadsStarted()
{
    return started.load();
}

Result<QVXFritzBoxPhoneBookPage> XhtmlPhoneBookPageLoader::fetch(const URLRequest &request)
{
    URLResponse response;
    const Result<std::optional<QString>> text = NewURLConnection::stringWithContentsOfURLRequest(request, TextCodec::UTF8, &response);
    if (!text.ok())
        return text.error();
    // A 200 whose text is missing also ends here and reports "status 200".
    if (response.statusCode != 200 || !*text)
        return unreadable(QStringLiteral("status %1").arg(response.statusCode));
    return snapshotOf(**text);
}

bool XhtmlPhoneBookPageLoader::loadPage(const URLRequest &request, Completion completion)
{
    ++started;
    deliverLater(m_alive, std::move(completion), fetch(request));
    return true;
}

class HeldPhoneBookPageLoader final : public QVXFritzBoxPhoneBookPageLoader
{
public:
    explicit HeldPhoneBookPageLoader(std::shared_ptr<PageLoadHold> hold) : m_hold(std::move(hold)) {}
    // Loads of this loader still parked in the hold are dropped too: release() queues them, and
    // the cleared flag stops them there.
    ~HeldPhoneBookPageLoader() override { *m_alive = false; }

    bool loadPage(const URLRequest &request, Completion completion) override
    {
        ++started;
        Result<QVXFritzBoxPhoneBookPage> page = XhtmlPhoneBookPageLoader::fetch(request);
        // After holdNext(2), the first two loads are parked and a third is queued for delivery
        // straight away.
        if (m_hold->m_toHold > 0) {
            --m_hold->m_toHold;
            m_hold->m_held.append({m_alive, std::move(completion), std::move(page)});
        } else {
            deliverLater(m_alive, std::move(completion), std::move(page));
        }
        return true;
    }

private:
    std::shared_ptr<PageLoadHold> m_hold;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

QVXFritzBoxPhoneBookPageLoaderFactory PageLoadHold::factory()
{
    // Needs the hold to be owned by a shared_ptr already, as shared_from_this() throws otherwise.
    // The factory then keeps the hold alive.
    const std::shared_ptr<PageLoadHold> self = shared_from_this();
    return [self] { return std::make_unique<HeldPhoneBookPageLoader>(self); };
}

void PageLoadHold::holdNext(int loads)
{
    m_toHold += loads;
}

void PageLoadHold::release()
{
    // Emptying the list first makes waiting() zero at once. Holds not yet used up in m_toHold stay
    // in force.
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held &each : held)
        deliverLater(each.alive, each.completion, each.page);
}

Result<QVXFritzBoxPhoneBookPage> XhtmlPhoneBookPageLoader::snapshotOf(const QString &xhtml)
{
    QVXFritzBoxPhoneBookPage page;
    QXmlStreamReader reader(xhtml);
    bool inTable = false;
    QList<QVXFritzBoxPhoneBookPage::Row> rows;
    QVXFritzBoxPhoneBookPage::Row row;
    std::optional<QVXFritzBoxPhoneBookPageCell> cell;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QXmlStreamAttributes attributes = reader.attributes();
            const QString id = attributes.value(QLatin1String("id")).toString();
            // Tested before the table filter, so the count element is found anywhere on the page.
            if (id == QLatin1String("uiPostEntryXCount"))
                page.hasEntryCountElement = true;
            if (reader.name() == QLatin1String("table") && id == QLatin1String("tList"))
                inTable = true;
            if (!inTable)
                continue;
            if (reader.name() == QLatin1String("tr")) {
                row.clear();
            } else if (reader.name() == QLatin1String("td") || reader.name() == QLatin1String("th")) {
                cell = QVXFritzBoxPhoneBookPageCell();
                cell->className = attributes.value(QLatin1String("class")).toString();
                // A missing rowspan means 1, while one that is no number becomes 0 through
                // toInt().
                cell->rowSpan = attributes.hasAttribute(QLatin1String("rowspan"))
                                    ? attributes.value(QLatin1String("rowspan")).toInt()
                                    : 1;
            } else if (cell && cell->firstChildId.isEmpty() && !id.isEmpty()) {
                cell->firstChildId = id;
            }
        } else if (reader.isCharacters() && cell) {
            // Text of nested elements joins the cell: <td>A<b>B</b></td> gives "AB".
            cell->text += reader.text();
        } else if (reader.isEndElement() && inTable) {
            if ((reader.name() == QLatin1String("td") || reader.name() == QLatin1String("th")) && cell) {
                row.append(*cell);
                // With no open cell, white space between cells is ignored.
                cell.reset();
            } else if (reader.name() == QLatin1String("tr")) {
                rows.append(row);
            } else if (reader.name() == QLatin1String("table")) {
                inTable = false;
                page.entryTable = rows;
            }
        }
    }
    // atEnd() is also true after a parse error, so rows read up to then are discarded here.
    if (reader.hasError())
        return unreadable(QStringLiteral("not XHTML: %1").arg(reader.errorString()));
    return page;
}

bool FailingPhoneBookPageLoader::loadPage(const URLRequest &, Completion completion)
{
    // Nothing clears this fresh flag, so the error arrives even if the loader is gone by then.
    deliverLater(std::make_shared<std::atomic<bool>>(true), std::move(completion),
                 QVXError(QVXURLErrorDomain, QVXURLErrorCannotConnectToHost, QStringLiteral("Could not connect to the server.")));
    return true;
}
