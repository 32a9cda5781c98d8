#pragma once

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPageChain.h"
#include "Library/TalvorenTools/URLLoading/URLRequest.h"
#include "Library/TalvorenTools/WebPageProxy/QVXWebPageProxy.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVXFritzBoxPageChainRun;

// The pages of the chain, as the loader's context names them.
inline const QString QVXFritzBoxUSBStoragePageContext = QStringLiteral("USBStoragePage");
inline const QString QVXFritzBoxPSTNPageContext = QStringLiteral("PSTNPage");
inline const QString QVXFritzBoxSiplistPageContext = QStringLiteral("SiplistPage");
inline const QString QVXFritzBoxDevicesPageContext = QStringLiteral("DevicesPage");

// The web page chain of a box analysed through its web interface: the USB
// storage, MSN, SIP list and devices pages, loaded one after another in the
// off-screen page loader with their scripts run, and read by element id
// (QVXFritzBoxPageReaders). Its normal end saves boxInfo, marks the box ready
// and hands over to the phone book, which reads the last page, the phone-book
// page, itself. A page that fails, a request that cannot be built (no session
// could be had) or the box's login page twice end the chain; it is logged and
// the next analysis runs 120 s later.
//
// One chain runs per box: a new start replaces the box's running chain, whose
// answers then go nowhere. The requests are built (which may log in) on a
// thread of their own, never on the main thread.
class QVXFritzBoxWebPageChain final : public QVXFritzBoxPageChain
{
public:
    struct Options
    {
        // Limits of each page's load (tests shorten them).
        QVXWebPageProxy::Limits pageLimits;
        // Loads the classic phone book once the other pages are read (the
        // application wires QVXFritzBoxPhoneBook::loadPhoneBook); none: no phone book.
        std::function<void(const std::shared_ptr<QVXFritzBox> &box)> loadPhoneBook;
    };

    // After a failed page, the next analysis runs this much later.
    static constexpr std::chrono::seconds retryAfterFailedPage{120};

    QVXFritzBoxWebPageChain();
    explicit QVXFritzBoxWebPageChain(Options options);
    ~QVXFritzBoxWebPageChain() override;

    // Main thread; from elsewhere the start is handed to it.
    void analyzeBoxMT(const std::shared_ptr<QVXFritzBox> &box) override;

    // The loader of the box's running chain; nothing when none runs.
    std::shared_ptr<QVXWebPageProxy> webLoader(const QVXFritzBox &box) const;

    // A page that did not load, as the chain logs it: the method and context,
    // the error, the request (where it went and its header fields, never its
    // body or query, which may carry the password or session id) and the response.
    static void logFailedPage(const char *method, const QString &context, const QVXError &error,
                              const std::optional<URLRequest> &request);

private:
    Options m_options;
    std::vector<std::shared_ptr<QVXFritzBoxPageChainRun>> m_runs;
};
