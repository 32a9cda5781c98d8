#pragma once

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookPage.h"
#include "Library/TalvorenTools/URLLoading/URLRequest.h"
#include "Platform/Result.h"

#include <functional>
#include <memory>

// Loads the classic phone-book page the way a browser shows it (the box builds
// parts of it with scripts) and reads its snapshot. The application plugs in
// one on its off-screen page loader; the box model core has none.
class QVXFritzBoxPhoneBookPageLoader
{
public:
    using Completion = std::function<void(const Result<QVXFritzBoxPhoneBookPage> &page)>;

    virtual ~QVXFritzBoxPhoneBookPageLoader() = default;

    // Main thread. Starts loading the page of `request`; `completion` is then
    // called exactly once, on the main thread, with the snapshot or why there
    // is none. False when nothing could be started (no completion follows).
    // Dropping the loader ends a load in progress without a completion.
    virtual bool loadPage(const URLRequest &request, Completion completion) = 0;
};

// Makes a loader for each load; called on the main thread.
using QVXFritzBoxPhoneBookPageLoaderFactory = std::function<std::unique_ptr<QVXFritzBoxPhoneBookPageLoader>()>;
