#pragma once

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookKeys.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookPageLoader.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxMainThread.h"

#include <QMutex>
#include <QThreadPool>

#include <list>
#include <memory>

// The loads of the classic phone-book page, through the page loaders the
// application plugs in: the phone book's own load, and the reads of the page
// that the change queue makes for the box's current positions. A page's
// request may log in and is pinned to the box's address off the main thread;
// the page loads on the main thread. Every load belongs to the box of the run
// that started it.
class QVXFritzBoxPhoneBookPages
{
public:
    using Loaded = std::function<void(const QVXFritzBoxPhoneBookPage &page)>;

    // `gate` hands work to the main thread, `workers` make the requests.
    QVXFritzBoxPhoneBookPages(std::shared_ptr<QVXFritzBox> box, QVXFritzBoxMainThread::Gate &gate, QThreadPool &workers);
    // Main thread; ends loads still running without their completions.
    ~QVXFritzBoxPhoneBookPages();

    // Without one no page is read.
    void setLoaderFactory(QVXFritzBoxPhoneBookPageLoaderFactory factory);

    // Main thread. Starts a load of the page unless one is running; `loaded`
    // gets the page, on the main thread, when one came (a failed load is
    // logged). False when a load was running already.
    bool load(Loaded loaded);
    // Main thread.
    bool isLoading() const;

    // Never on the main thread: what the box's page shows now.
    Result<QVXFritzBoxPhoneBookPageContents> readNow();

private:
    std::unique_ptr<QVXFritzBoxPhoneBookPageLoader> makeLoader();
    Result<URLRequest> pageRequest();
    void startLoad(const Result<URLRequest> &request, quint64 generation, const Loaded &loaded);
    void loadEnded(QVXFritzBoxPhoneBookPageLoader *loader);

    const std::shared_ptr<QVXFritzBox> m_box;
    QVXFritzBoxMainThread::Gate &m_gate;
    QThreadPool &m_workers;

    mutable QMutex m_mutex;
    QVXFritzBoxPhoneBookPageLoaderFactory m_factory;

    // Main thread only.
    bool m_requestPending = false;
    std::unique_ptr<QVXFritzBoxPhoneBookPageLoader> m_loader;
    std::list<std::unique_ptr<QVXFritzBoxPhoneBookPageLoader>> m_readers;
};
