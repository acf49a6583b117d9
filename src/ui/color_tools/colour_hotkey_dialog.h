#pragma once
// ColourHotkeyDialog: reassigns the shortcuts of the colour commands. It edits
// only; the caller applies sequences() to its actions after OK. Duplicates are
// checked among the colour commands alone.

#include <QDialog>
#include <QString>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "core/ordered_map.h"

class QAction;
class QKeySequenceEdit;
class QTableWidget;

namespace ov {

class DialogSeam;

// key -> (label, action, default sequence as portable text), in menu order.
using ColourActionTable = OrderedMap<QString, std::tuple<QString, QAction*, QString>>;

// Two commands holding one sequence: the sequence as the later one gives it,
// then the earlier and the later command's labels.
struct DuplicateShortcut {
    QString sequence;
    QString first_label;
    QString second_label;
};

// The first repeat among (label, portable sequence) rows in order; empty
// sequences never repeat, and letter case is ignored.
std::optional<DuplicateShortcut> find_duplicate_shortcut(const std::vector<std::pair<QString, QString>>& rows);

class ColourHotkeyDialog : public QDialog {
    Q_OBJECT

public:
    // The duplicate warning goes through `dialogs` when given, else Qt's box.
    ColourHotkeyDialog(const ColourActionTable& actions, QWidget* parent = nullptr, DialogSeam* dialogs = nullptr);

    // key -> the editor's sequence as portable text ("" when cleared).
    OrderedMap<QString, QString> sequences() const;

    ColourActionTable actions;
    OrderedMap<QString, QKeySequenceEdit*> editors;
    QTableWidget* table = nullptr;

    // Every editor gets its command's default.
    void _restore_defaults();
    // OK: accepted unless two commands share a sequence.
    void _validate();

private:
    DialogSeam* _dialogs;
};

}  // namespace ov
