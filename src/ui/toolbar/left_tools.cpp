/*
 * Builds a rail of fixed width with one button per entry of TOOL_FAMILIES, and files each button
 * under its family id. Clicks and context-menu requests leave as signals with that id, and nothing
 * here switches a tool. The owner answers through set_family and set_guide_active, which change
 * check marks alone.
 */
#include "ui/toolbar/left_tools.h"

#include <QLabel>
#include <QScrollArea>
#include <QSizePolicy>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/toolbar/icons.h"

namespace ov {

LeftTools::LeftTools() {
    setObjectName(QStringLiteral("PrimaryToolRail"));
    setFixedWidth(112);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(5);

    auto* title = new QLabel(QStringLiteral("TOOLS"), this);
    title->setObjectName(QStringLiteral("RailTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(20);
    layout->addWidget(title);

    scroll_area = new QScrollArea(this);
    scroll_area->setObjectName(QStringLiteral("PrimaryToolRailScroll"));
    scroll_area->setWidgetResizable(true);
    scroll_area->setFrameShape(QFrame::NoFrame);
    scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_area->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    scroll_area->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll_area, 1);

    // Created without a parent; setWidget below hands it to the scroll area.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("PrimaryToolRailPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(8, 2, 8, 10);
    column->setSpacing(7);
    for (const ToolFamily& family : TOOL_FAMILIES) {
        const QString id = QString::fromLatin1(family.id);
        const QString label = QString::fromLatin1(family.label);
        const QString shortcut = QString::fromLatin1(family.shortcut);
        auto* button = new QToolButton(page);
        button->setObjectName(QStringLiteral("PrimaryToolButton"));
        button->setText(label);
        button->setToolTip(QStringLiteral("%1 - %2").arg(label, shortcut));
        button->setAccessibleName(QStringLiteral("%1 tool, shortcut %2").arg(label, shortcut));
        button->setCheckable(true);
        // Exclusivity is left to set_family, so Guides can stay checked beside another tool and
        // all buttons can be unchecked.
        button->setAutoExclusive(false);
        button->setAutoRaise(false);
        button->setIcon(_tool_icon(id));
        button->setIconSize(QSize(28, 28));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setFixedSize(94, 64);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        // Uses clicked rather than toggled, because setChecked in the setters fires toggled and
        // would send the request back. The id is captured by value, as it ends with the loop pass.
        connect(button, &QToolButton::clicked, this, [this, id] { Q_EMIT family_requested(id); });
        connect(button, &QToolButton::customContextMenuRequested, this,
                [this, id, button](const QPoint& pos) { Q_EMIT context_requested(id, button->mapToGlobal(pos)); });
        column->addWidget(button, 0, Qt::AlignHCenter);
        // The map just refers to the button; the page owns it.
        buttons.insert_or_assign(id, button);
    }
    column->addStretch(1);
    scroll_area->setWidget(page);
}

void LeftTools::set_family(const QString& family) {
    // Guides is rewritten too: set_family("Brush") unchecks it, so set_guide_active(true) has to
    // come afterwards if the guide is to stay marked.
    for (auto& [id, button] : buttons) button->setChecked(id == family);
}

void LeftTools::set_guide_active(bool active) {
    // find gives a pointer to the stored button pointer, or null when the id is absent, hence the
    // double dereference.
    if (QToolButton** guides = buttons.find(QStringLiteral("Guides"))) (*guides)->setChecked(active);
}

}  // namespace ov
