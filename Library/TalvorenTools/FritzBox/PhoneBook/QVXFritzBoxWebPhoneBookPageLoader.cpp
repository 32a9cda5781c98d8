#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxWebPhoneBookPageLoader.h"

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookKeys.h"
#include "Library/TalvorenTools/WebPageProxy/QVXWebPageProxy.h"

// The page loader's delegate; it lives as long as the phone book's loader.
class QVXFritzBoxWebPhoneBookPageLoader::Receiver final : public QVXWebPageProxyDelegate,
                                                           public std::enable_shared_from_this<Receiver>
{
public:
    void webPageProxyDidLoad(QVXWebPageProxy &proxy) override { complete(pageOf(proxy.snapshot())); }
    void webPageProxyDidFailWithError(QVXWebPageProxy &, const QVXError &error) override { complete(error); }

    // Exactly once. The completion may drop the loader, and with it this receiver
    // were it not held here until the call returns.
    void complete(const Result<QVXFritzBoxPhoneBookPage> &page)
    {
        const std::shared_ptr<Receiver> self = shared_from_this();
        const Completion completion = std::exchange(m_completion, nullptr);
        if (completion)
            completion(page);
    }

    std::shared_ptr<QVXWebPageProxy> proxy;
    Completion m_completion;
};

QVXFritzBoxWebPhoneBookPageLoader::QVXFritzBoxWebPhoneBookPageLoader() : m_receiver(std::make_shared<Receiver>()) {}

QVXFritzBoxWebPhoneBookPageLoader::~QVXFritzBoxWebPhoneBookPageLoader()
{
    if (m_receiver->proxy)
        m_receiver->proxy->setDelegate({});
}

bool QVXFritzBoxWebPhoneBookPageLoader::loadPage(const URLRequest &request, Completion completion)
{
    // A new engine page for each load; an older one still loading is let go.
    if (m_receiver->proxy)
        m_receiver->proxy->setDelegate({});
    m_receiver->proxy = QVXWebPageProxy::create(m_receiver);
    m_receiver->proxy->setContext(QVXFritzBoxPhoneBookPageContext);
    m_receiver->m_completion = std::move(completion);
    if (m_receiver->proxy->loadPageWithRequest(request))
        return true;
    m_receiver->m_completion = nullptr;
    return false;
}

QVXFritzBoxPhoneBookPage QVXFritzBoxWebPhoneBookPageLoader::pageOf(const QVXWebPageSnapshot &snapshot)
{
    QVXFritzBoxPhoneBookPage page;
    page.hasEntryCountElement = snapshot.elementWithId(QStringLiteral("uiPostEntryXCount")) != nullptr;
    const QVXWebPageElement *table = snapshot.elementWithId(QStringLiteral("tList"));
    if (!table || table->tagName != QLatin1String("TABLE"))
        return page;
    QList<QVXFritzBoxPhoneBookPage::Row> rows;
    for (const QList<QVXWebPageCell> &cells : table->rows) {
        QVXFritzBoxPhoneBookPage::Row row;
        for (const QVXWebPageCell &cell : cells)
            row.append({cell.className, cell.text, cell.rowSpan, cell.firstChildId});
        rows.append(row);
    }
    page.entryTable = rows;
    return page;
}
