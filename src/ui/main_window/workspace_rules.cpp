/*
 * Answers small questions for the workspace window from its arguments and, for source files, from
 * the disk. Tool families come from ordered tests in which the first match wins. The path
 * functions normalise, extend or resolve names so that they can be compared, stored or saved, and
 * none of them writes a file.
 */
#include "ui/main_window/workspace_rules.h"

#include <QAbstractSpinBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "core/brushes/brush_presets.h"
#include "core/constants.h"
#include "core/layers/raster_project.h"

namespace ov {

QString tool_family_for(const QString& tool_mode, const QString& brush_preset) {
    struct ModeFamily {
        const char* mode;
        const char* family;
    };
    // A mode listed here settles the family at once and the brush preset is ignored. Modes missing
    // from the table go on to the preset tests below.
    static constexpr ModeFamily MODE_FAMILIES[] = {
        {"move", "Hand"},           {"eyedropper", "Eyedropper"}, {"warp", "Transform"},
        {"transform", "Transform"}, {"pen_curve", "Pen Curve"},   {"polyline", "Polyline"},
        {"select_rect", "Select"},  {"select_lasso", "Select"},   {"shape", "Shape"},
        {"fill", "Fill"},           {"text", "Text"},             {"gradient", "Gradient"},
        {"guide_edit", "Guides"},
    };
    for (const ModeFamily& row : MODE_FAMILIES) {
        if (tool_mode == QLatin1String(row.mode)) return QString::fromLatin1(row.family);
    }
    if (brush_preset == QLatin1String("Hard Eraser")) return QStringLiteral("Eraser Hard");
    if (brush_preset == QLatin1String("Soft Eraser")) return QStringLiteral("Eraser Soft");
    // The category is tested before the name, so a preset in "Pencils" stays a pencil even if its
    // name contains "Smudge". A preset that is not found can still match one of the words, and
    // otherwise counts as a brush.
    const BrushSpec* spec = find_brush_preset(brush_preset);
    if (spec && spec->category_or() == QLatin1String("Pencils")) return QStringLiteral("Pencil");
    for (const char* word : {"Blender", "Mixer", "Smudge"}) {
        if (brush_preset.contains(QLatin1String(word))) return QStringLiteral("Blend");
    }
    return QStringLiteral("Brush");
}

// A null widget gives false, because qobject_cast passes null through.
bool widget_takes_typing(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

QString normalized_project_path(const QString& path) { return QDir::toNativeSeparators(QDir::cleanPath(path)); }

QStringList remembered_projects(const QStringList& recent, const QString& path) {
    const QString head = normalized_project_path(path);
    QStringList out{head};
    for (const QString& entry : recent) {
        // The head already counts towards the limit, so with a limit of 50 at most 49 older
        // entries follow it.
        if (out.size() >= MAX_RECENT_PROJECTS) break;
        // Entries are compared as written, not normalised, so an old spelling with a doubled
        // separator does not equal the head and stays in the list.
        if (entry.isEmpty() || entry == head) continue;
        out.append(entry);
    }
    return out;
}

QString project_save_path(const QString& chosen) {
    const QString extension = QString::fromLatin1(PROJECT_EXTENSION);
    // Only the test is lowercased; a name ending in capitals comes back with its own spelling. The
    // test relies on PROJECT_EXTENSION being lower case.
    if (chosen.toLower().endsWith(extension)) return chosen;
    return chosen + extension;
}

QStringList project_source_files(const RasterProject& project) {
    QStringList out;
    for (const QString& file :
         {project.path, project.encoded.archive_path(), project.layer_mask_archive_path, project.offcanvas_archive_path}) {
        if (file.isEmpty()) continue;
        // canonicalFilePath() resolves links and returns an empty string for a missing file. Two
        // routes to one file therefore collapse into a single entry, in the order the sources are
        // listed.
        const QString canonical = QFileInfo(file).canonicalFilePath();
        if (!canonical.isEmpty() && !out.contains(canonical)) out.append(canonical);
    }
    return out;
}

}  // namespace ov
