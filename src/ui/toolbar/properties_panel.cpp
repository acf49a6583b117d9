/*
 * Assembles the two tabs: one column passed through the option builders and wrapped in a scroll
 * area, then the layers page. The builders create the child widgets the members point to, so those
 * pointers are unusable before the constructor has run them.
 */
#include "ui/toolbar/properties_panel.h"

#include <QScrollArea>
#include <QSizePolicy>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace ov {

PropertiesPanel::PropertiesPanel() {
    setMinimumWidth(240);
    setMaximumWidth(370);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    tabs = new QTabWidget(this);
    tabs->setDocumentMode(true);
    tabs->setUsesScrollButtons(true);
    layout->addWidget(tabs);

    auto* column_widget = new QWidget;
    // The vertical policy stops the column from growing past its size hint in a tall panel.
    column_widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(column_widget);
    column->setContentsMargins(8, 8, 8, 10);
    column->setSpacing(8);
    build_brush_options(column);
    build_fill_options(column);
    build_tablet_options(column);
    build_dynamics_options(column);
    build_selection_options(column);
    build_guide_options(column);
    build_text_options(column);
    build_onion_options(column);
    build_filter_options(column);
    build_canvas_options(column);
    column->addStretch(1);

    tool_page = new QScrollArea;
    tool_page->setWidgetResizable(true);
    tool_page->setFrameShape(QFrame::NoFrame);
    // Longer translations may be wider than the column: scroll rather than cut.
    tool_page->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tool_page->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area takes ownership of the column, which was created without a parent.
    tool_page->setWidget(column_widget);

    // layers_page is null until built, so this must precede its addTab.
    build_layers_page();
    tabs->addTab(tool_page, QStringLiteral("Tools"));
    tabs->addTab(layers_page, QStringLiteral("Layers"));
    tabs->setCurrentIndex(0);
}

}  // namespace ov
