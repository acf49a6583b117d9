/*
 * Searches the constant mode table, so a returned pointer stays valid.
 */
#include "core/canvas/canvas_tool_modes.h"

namespace ov {

const ToolModeInfo* find_tool_mode(QStringView mode) {
    for (const ToolModeInfo& info : TOOL_MODES) {
        if (mode == QLatin1String(info.mode)) return &info;
    }
    return nullptr;
}

}  // namespace ov
