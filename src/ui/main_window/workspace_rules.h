#pragma once
// Rules of the workspace window that need no window: the tool family shown
// for a canvas state, the keyboard focus that keeps keys for typing, the
// recent-projects list, the Save As file name and the files a scene reads.

#include <QString>
#include <QStringList>

class QWidget;

namespace ov {

class RasterProject;

// The tool family ("Pencil", "Brush", "Eraser Hard", ...) of a canvas tool
// mode and brush preset: the tool mode decides first, then the preset.
QString tool_family_for(const QString& tool_mode, const QString& brush_preset);

// True when the widget takes typed text or numbers (line, text and plain text
// edits, spin boxes), so window keys must leave it alone.
bool widget_takes_typing(const QWidget* widget);

inline constexpr int MAX_RECENT_PROJECTS = 50;

// The path in the platform's own form: its separators, no repeated
// separators and no "." components.
QString normalized_project_path(const QString& path);

// `path` normalised at the head of `recent`, without empty entries or other
// entries of the same text, at most MAX_RECENT_PROJECTS long. Older entries
// are kept as they were written.
QStringList remembered_projects(const QStringList& recent, const QString& path);

// The chosen Save As name with ".ombrevale2d" appended unless it already ends
// so, in any case.
QString project_save_path(const QString& chosen);

// The canonical paths of every file the scene is bound to: its project file
// and the archives its frames, masks and off-canvas tiles are still read
// from. Files that do not exist are left out.
QStringList project_source_files(const RasterProject& project);

}  // namespace ov
