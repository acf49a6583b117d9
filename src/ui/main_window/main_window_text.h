#pragma once
// Texts of the workspace window that need no window: its title, the
// progress dialog's label and the notes on unreadable artwork.

#include <QChar>
#include <QDir>
#include <QString>

namespace ov {

// "{file name}{ *} | {location} | {app} {version}"; "Untitled" and
// "Unsaved project" without a path. The location is the path written with
// `separator`, the system's own unless told otherwise.
QString window_title_text(const QString& path, bool modified, QChar separator = QDir::separator());

// The information text for a stored drawing (with its tiles) or mask that
// could not be read.
QString unreadable_drawing_text(int frame, const QString& layer_name);
QString unreadable_mask_text(const QString& layer_name);

// A progress value held to 0..100.
int clamp_progress(int value);

// "{label}  {value}%" with the value held to 0..100.
QString progress_label_text(const QString& label, int value);

}  // namespace ov
