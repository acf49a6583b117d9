#pragma once
// The views a design change repaints, shared by the design transaction and
// the motion action.

namespace ov {

class MainWindow;

// The canvas repainted, then the timeline's range and control bar resynced.
void refresh_design_views(MainWindow& window);

}  // namespace ov
