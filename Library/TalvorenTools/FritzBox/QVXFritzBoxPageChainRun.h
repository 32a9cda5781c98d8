#pragma once

#include "Library/TalvorenTools/URLLoading/URLRequest.h"
#include "Library/TalvorenTools/WebPageProxy/QVXWebPageProxy.h"
#include "Platform/Result.h"

#include <functional>
#include <memory>
#include <optional>

class QVXFritzBox;

// One run of the web page chain for one box (see QVXFritzBoxWebPageChain): the
// delegate of its page loader, from the first page to the end. Main thread.
// The run belongs to the box's generation at its start: once the box was
// replaced by another, it ends, and nothing of it reaches the model.
class QVXFritzBoxPageChainRun final : public QVXWebPageProxyDelegate,
                                      public std::enable_shared_from_this<QVXFritzBoxPageChainRun>
{
public:
    using PhoneBookLoad = std::function<void(const std::shared_ptr<QVXFritzBox> &box)>;

    QVXFritzBoxPageChainRun(const std::shared_ptr<QVXFritzBox> &box, quint64 generation, QVXWebPageProxy::Limits limits,
                            PhoneBookLoad loadPhoneBook);
    ~QVXFritzBoxPageChainRun() override;

    void start();
    // A newer run took over: nothing of this one reaches the box any more.
    void cancel();
    bool hasEnded() const { return m_ended; }
    bool isFor(const QVXFritzBox &box) const;
    const std::shared_ptr<QVXWebPageProxy> &webLoader() const { return m_loader; }

    void webPageProxyDidLoad(QVXWebPageProxy &proxy) override;
    void webPageProxyDidFailWithError(QVXWebPageProxy &proxy, const QVXError &error) override;

private:
    // The box, while the run still belongs to it; nothing (and the run ends) once it does not.
    std::shared_ptr<QVXFritzBox> currentBox();
    // The box an answer of the run's own loader is for; nothing for another loader's
    // answer, once the run has ended, or when the box is gone.
    std::shared_ptr<QVXFritzBox> boxOfAnswer(const QVXWebPageProxy &proxy);
    void requestPage(int step);
    void requestBuilt(int step, const Result<URLRequest> &request);
    bool isLoginPage(const QVXWebPageProxy &proxy) const;
    void readPage(const std::shared_ptr<QVXFritzBox> &box, const QVXWebPageProxy &proxy);
    void finish(const std::shared_ptr<QVXFritzBox> &box);
    void logFailedPageOf(const QVXWebPageProxy &proxy, const QVXError &error) const;
    void failAndRetryLater(QVXFritzBox &box);
    void end();

    std::weak_ptr<QVXFritzBox> m_box;
    const QVXFritzBox *m_boxAddress = nullptr; // to tell boxes apart, never dereferenced
    quint64 m_generation = 0;
    QVXWebPageProxy::Limits m_limits;
    PhoneBookLoad m_loadPhoneBook;
    std::shared_ptr<QVXWebPageProxy> m_loader;
    int m_step = 0;
    bool m_loggedInAgain = false;
    bool m_ended = false;
    std::optional<URLRequest> m_request;
};
