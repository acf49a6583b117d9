#include "ui/toolbar/left_tools.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace ov {

LeftTools::LeftTools() {
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("TOOLS"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    for (const ToolFamily& family : TOOL_FAMILIES) {
        const QString id = QString::fromLatin1(family.id);
        const QString label = QString::fromLatin1(family.label);
        const QString shortcut = QString::fromLatin1(family.shortcut);
        auto* button = new QToolButton(this);
        button->setText(label);
        button->setToolTip(QStringLiteral("%1 - %2").arg(label, shortcut));
        button->setAccessibleName(QStringLiteral("%1 tool, shortcut %2").arg(label, shortcut));
        button->setCheckable(true);
        button->setAutoExclusive(false);
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QToolButton::clicked, this, [this, id] { Q_EMIT family_requested(id); });
        connect(button, &QToolButton::customContextMenuRequested, this,
                [this, id, button](const QPoint& pos) { Q_EMIT context_requested(id, button->mapToGlobal(pos)); });
        layout->addWidget(button, 0, Qt::AlignHCenter);
        buttons.insert_or_assign(id, button);
    }
    layout->addStretch(1);
}

void LeftTools::set_family(const QString& family) {
    for (auto& [id, button] : buttons) button->setChecked(id == family);
}

void LeftTools::set_guide_active(bool active) {
    if (QToolButton** guides = buttons.find(QStringLiteral("Guides"))) (*guides)->setChecked(active);
}

}  // namespace ov
