/*
 * Builds the log window with a factory that creates the LogPrinter only when it is called.
 */
#include "Parlovo/Fax/FaxLogWindow.h"

#include "Parlovo/Fax/FaxLogController.h"
#include "Parlovo/Fax/LogPrinter.h"

namespace FaxLogWindow {

std::unique_ptr<FaxLogController> make(StoreContext *store, QWidget *parent)
{
    return std::make_unique<FaxLogController>(store, [] { return std::make_unique<LogPrinter>(); }, parent);
}

} // namespace FaxLogWindow
