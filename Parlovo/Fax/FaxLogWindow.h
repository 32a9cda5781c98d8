#pragma once

#include <memory>

class FaxLogController;
class QWidget;
class StoreContext;

// The fax log window as the application's "Fax Log" menu item opens it: the
// window of the user's jobs, printing its log through the web engine's log
// printer. The caller keeps the window and calls openFaxLog() on it each time
// the item is chosen, which brings it to the front and reads the log again.
namespace FaxLogWindow {

// Not shown yet. `store` is the data manager's (the sent faxes' entries) and
// must outlive the window. The program's main must have called
// WebEngineSetup::registerSchemes() for logs whose page exceeds 2 MB.
std::unique_ptr<FaxLogController> make(StoreContext *store, QWidget *parent = nullptr);

} // namespace FaxLogWindow
