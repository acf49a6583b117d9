// Ombrevale 2D: start-up over the command line with the workspace window.
#include "ui/main_window/startup.h"

#if defined(OV_HAVE_MAIN_WINDOW)
#include "ui/main_window/main_window.h"
#include "ui/timeline_ui/timeline_widget.h"
#endif

#include <stdexcept>

namespace {

ov::StartupWindow build_main_window() {
#if defined(OV_HAVE_MAIN_WINDOW)
    auto* window = new ov::MainWindow();
    ov::StartupWindow built;
    built.widget = window;
    built.main_window = window;
    built.paint_waveform = [window](QPainter& painter, int top, int height) {
        if (window->timeline_widget) window->timeline_widget->_paint_waveform(painter, top, height);
    };
    built.set_fullscreen_action_state = [window](bool checked) {
        window->_set_fullscreen_action_state(checked);
    };
    return built;
#else
    throw std::runtime_error("this build has no workspace window");
#endif
}

}  // namespace

int main(int argc, char** argv) { return ov::run_startup(argc, argv, build_main_window); }
