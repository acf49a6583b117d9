#pragma once
// The main window's tool windows are made one way.

#include <QSize>
#include <QString>

class QWidget;

namespace ov {

class FloatingToolWindow;
class MainWindow;

// A hidden tool window over `panel`, its minimum set before any show so the
// fit keeps it as the preferred minimum.
FloatingToolWindow* make_tool_window(MainWindow* window, const QString& title, QWidget* panel, const QString& name,
                                     QSize size, QSize minimum, const QString& revision = QString());

}  // namespace ov
