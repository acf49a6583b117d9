/*
 * Looks names and codec labels up in the fixed tables by exact, case-sensitive match, giving false
 * or an empty string when none fits.
 */
#include "core/constants.h"

#include <QString>

namespace ov {

bool is_blend_mode(const QString& name) { return table_contains(BLEND_MODES, name); }

bool is_layer_filter(const QString& name) { return table_contains(LAYER_FILTERS, name); }

QString export_codec_encoder(const QString& label) {
    for (const auto& codec : EXPORT_CODECS) {
        if (label == QLatin1String(codec.label)) return QString::fromLatin1(codec.encoder);
    }
    return {};
}

}  // namespace ov
