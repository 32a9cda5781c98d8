#pragma once

class QWidget;

namespace QVXWindowFront {

// Shows a top-level window in front and active, bringing a minimized one back:
// what every "show that window" item of the suite means.
void orderFront(QWidget &window);

} // namespace QVXWindowFront
