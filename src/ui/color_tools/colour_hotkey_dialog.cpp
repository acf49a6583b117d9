/*
 * Shows one row per colour command with an editor for its shortcut, and refuses to close with OK
 * while two rows hold the same one. The constructor fills the editors from the actions' present
 * shortcuts; Restore Defaults overwrites the editors, and OK goes through _validate, which hands
 * labelled rows to find_duplicate_shortcut. The actions themselves are never written, so
 * cancelling needs no undo.
 */
#include "ui/color_tools/colour_hotkey_dialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHash>
#include <QHeaderView>
#include <QKeySequence>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/main_window/dialog_seam.h"

namespace ov {

// One pass with a hash of what was seen, stopping at the first repeat. Rows (A, Ctrl+K), (B,
// Ctrl+L), (C, ctrl+k) give ctrl+k with A and C. Whole sequences are compared, so "Ctrl+K" and
// "Ctrl+K, Ctrl+C" do not clash.
std::optional<DuplicateShortcut> find_duplicate_shortcut(const std::vector<std::pair<QString, QString>>& rows) {
    // lower-case sequence -> label of the first command holding it
    QHash<QString, QString> seen;
    for (const auto& [label, sequence] : rows) {
        if (sequence.isEmpty()) continue;
        const QString folded = sequence.toLower();
        if (auto it = seen.constFind(folded); it != seen.constEnd()) {
            return DuplicateShortcut{sequence, it.value(), label};
        }
        seen.insert(folded, label);
    }
    return std::nullopt;
}

// The table is copied, but its QAction pointers are shared and are read here. The dialog seam is
// kept as a plain pointer and must stay valid until the dialog is done.
ColourHotkeyDialog::ColourHotkeyDialog(const ColourActionTable& table_of_actions, QWidget* parent, DialogSeam* dialogs)
    : QDialog(parent), actions(table_of_actions), _dialogs(dialogs) {
    setWindowTitle(QStringLiteral("Colour Shortcuts and Hotkeys"));
    setMinimumWidth(560);

    auto* layout = new QVBoxLayout(this);
    table = new QTableWidget(static_cast<int>(actions.size()), 2, this);
    table->setHorizontalHeaderLabels({QStringLiteral("Colour command"), QStringLiteral("Shortcut")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setVisible(false);
    int row = 0;
    for (const auto& [key, entry] : actions) {
        const auto& [label, action, default_sequence] = entry;
        auto* item = new QTableWidgetItem(label);
        // Clears just the edit flag, so the label can still be selected but not typed over.
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, 0, item);
        // A command without an action starts blank. The table widget owns the editor, and the
        // editors map only points at it.
        auto* editor = new QKeySequenceEdit(action ? action->shortcut() : QKeySequence(), table);
        table->setCellWidget(row, 1, editor);
        editors.insert_or_assign(key, editor);
        ++row;
    }
    layout->addWidget(table);

    auto* note =
        new QLabel(QStringLiteral("Blank shortcuts are allowed. Duplicate colour shortcuts are rejected."), this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::RestoreDefaults | QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // Restore Defaults has the reset role, which triggers neither accepted nor rejected, so its
    // click is connected by itself.
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            &ColourHotkeyDialog::_restore_defaults);
    // OK leads to the check and not straight to accept(), which _validate calls itself.
    connect(buttons, &QDialogButtonBox::accepted, this, &ColourHotkeyDialog::_validate);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Portable text does not depend on the user's language, and is the form the defaults are stored
// in.
OrderedMap<QString, QString> ColourHotkeyDialog::sequences() const {
    OrderedMap<QString, QString> out;
    for (const auto& [key, editor] : editors)
        out.insert_or_assign(key, editor->keySequence().toString(QKeySequence::PortableText));
    return out;
}

void ColourHotkeyDialog::_restore_defaults() {
    for (const auto& [key, editor] : editors) {
        const auto* entry = actions.find(key);
        // A key missing from the table, like an empty default, clears the editor.
        const QString sequence = entry ? std::get<2>(*entry) : QString();
        editor->setKeySequence(QKeySequence::fromString(sequence, QKeySequence::PortableText));
    }
}

void ColourHotkeyDialog::_validate() {
    std::vector<std::pair<QString, QString>> rows;
    for (const auto& [key, editor] : editors) {
        const auto* entry = actions.find(key);
        // The labels are for the warning text; the key stands in when the table has no entry.
        rows.emplace_back(entry ? std::get<0>(*entry) : key,
                          editor->keySequence().toString(QKeySequence::PortableText));
    }
    if (const auto duplicate = find_duplicate_shortcut(rows)) {
        const QString title = QStringLiteral("Duplicate Colour Shortcut");
        const QString text = QStringLiteral("%1 is assigned to both %2 and %3.")
                                 .arg(duplicate->sequence, duplicate->first_label, duplicate->second_label);
        if (_dialogs) {
            _dialogs->warning(this, title, text);
        } else {
            QMessageBox::warning(this, title, text);
        }
        // The dialog stays open with the editors untouched, so the user can correct either row.
        return;
    }
    accept();
}

}  // namespace ov
