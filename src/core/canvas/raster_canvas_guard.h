#pragma once
// The error guard of the canvas's entry points; included by its .cpp files only.

#include <exception>
#include <utility>

#include "core/canvas/raster_canvas.h"
#include "core/errors.h"

namespace ov {

template <class F>
void RasterCanvas::_guarded(F&& body) noexcept {
    try {
        _settle_moved_stroke();
        std::forward<F>(body)();
        return;
    } catch (const std::exception& error) {
        _report_error(error.what());
    } catch (...) {
        _report_error(nullptr);
    }
    // A stroke must not stay open on an error: its live edit would never close.
    // While the stroke is ending, its own end is in charge of closing it.
    if (_stroke.drawing && !_stroke_ending) {
        try {
            _finish_draw();
        } catch (const std::exception& error) {
            _report_error(error.what());
        } catch (...) {
            _report_error(nullptr);
        }
        if (_stroke.drawing) _force_close_stroke();
    }
}

template <class R, class F>
R RasterCanvas::_guarded_value(R fallback, F&& body) noexcept {
    R result = fallback;
    _guarded([&] { result = std::forward<F>(body)(); });
    return result;
}

}  // namespace ov
