#pragma once
// A dialog seam for tests: records every request and answers from queues.
// An empty queue answers as a cancel would (the default button for a message
// box, Rejected for exec, true for open_url). Progress dialogs are recorded
// with every value and label written; they cancel when a test says so.

#include <QDialog>
#include <QPointer>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/dialog_seam/dialog_seam.h"

namespace ov::test {

// One progress dialog as the code under test drove it; kept after it closed.
struct FakeProgress {
    QWidget* parent = nullptr;
    ProgressOptions options;
    std::vector<int> values;  // every value written, in order
    QStringList labels;       // every label written after opening
    // Cancels once a value at or above it was written; CANCEL_AT_ONCE cancels
    // before any value.
    std::optional<int> cancel_from;
    bool canceled = false;  // sticky; a test may also set it (a click on Cancel)
    bool closed = false;

    static constexpr int CANCEL_AT_ONCE = std::numeric_limits<int>::min();

    void cancel() { canceled = true; }
};

struct DialogRequest {
    QString kind;  // "message", "open_file", "open_files", "save_file", "directory",
                   // "color", "text", "int", "double", "item", "exec", "progress",
                   // "open_url"
    QWidget* parent = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;  // caption of file dialogs, title of the others
    QString text;   // message text or input label
    QString dir;
    QString filter;
    QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    QColor initial_color;
    QVariant value;  // initial value of an input dialog
    QVariant minimum;
    QVariant maximum;
    QStringList items;
    QPointer<QDialog> dialog;
    QUrl url;
};

class FakeDialogSeam : public DialogSeam {
public:
    std::vector<DialogRequest> requests;

    std::deque<QMessageBox::StandardButton> buttons;
    std::deque<QString> file_names;  // open_file and save_file
    std::deque<QStringList> file_lists;
    std::deque<QString> selected_filters;  // given back through selected_filter
    std::deque<QString> directories;
    std::deque<QColor> colors;
    std::deque<std::optional<QString>> texts;  // text and item
    std::deque<std::optional<int>> integers;
    std::deque<std::optional<double>> reals;
    std::deque<int> exec_results;
    std::deque<bool> url_results;
    // Called with each dialog given to exec before its answer is taken.
    std::function<void(QDialog*)> on_exec;
    // Every progress dialog opened, in order.
    std::vector<std::shared_ptr<FakeProgress>> progress_dialogs;
    // Given to each progress dialog opened from now on (FakeProgress::cancel_from).
    std::optional<int> progress_cancel_from;
    // Called after each value written to a progress dialog.
    std::function<void(FakeProgress&, int value)> on_progress_value;

    // The requests of one kind, in order.
    std::vector<DialogRequest> of_kind(const QString& kind) const {
        std::vector<DialogRequest> out;
        for (const DialogRequest& r : requests)
            if (r.kind == kind) out.push_back(r);
        return out;
    }

    QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget* parent,
                                        const QString& title, const QString& text,
                                        QMessageBox::StandardButtons choices,
                                        QMessageBox::StandardButton default_button) override {
        DialogRequest r = make(QStringLiteral("message"), parent, title);
        r.icon = icon;
        r.text = text;
        r.buttons = choices;
        r.default_button = default_button;
        requests.push_back(r);
        if (!buttons.empty()) return take(buttons);
        return default_button != QMessageBox::NoButton ? default_button : QMessageBox::Ok;
    }
    QString open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter, QString* selected_filter) override {
        record_file(QStringLiteral("open_file"), parent, caption, dir, filter, selected_filter);
        return file_names.empty() ? QString() : take(file_names);
    }
    QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter, QString* selected_filter) override {
        record_file(QStringLiteral("open_files"), parent, caption, dir, filter, selected_filter);
        return file_lists.empty() ? QStringList() : take(file_lists);
    }
    QString save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter, QString* selected_filter) override {
        record_file(QStringLiteral("save_file"), parent, caption, dir, filter, selected_filter);
        return file_names.empty() ? QString() : take(file_names);
    }
    QString existing_directory(QWidget* parent, const QString& caption,
                               const QString& dir) override {
        DialogRequest r = make(QStringLiteral("directory"), parent, caption);
        r.dir = dir;
        requests.push_back(r);
        return directories.empty() ? QString() : take(directories);
    }
    QColor color(const QColor& initial, QWidget* parent, const QString& title,
                 QColorDialog::ColorDialogOptions) override {
        DialogRequest r = make(QStringLiteral("color"), parent, title);
        r.initial_color = initial;
        requests.push_back(r);
        return colors.empty() ? QColor() : take(colors);
    }
    std::optional<QString> text(QWidget* parent, const QString& title, const QString& label,
                                QLineEdit::EchoMode, const QString& value) override {
        record_input(QStringLiteral("text"), parent, title, label, value, {}, {});
        return texts.empty() ? std::nullopt : take(texts);
    }
    std::optional<int> integer(QWidget* parent, const QString& title, const QString& label,
                               int value, int minimum, int maximum, int) override {
        record_input(QStringLiteral("int"), parent, title, label, value, minimum, maximum);
        return integers.empty() ? std::nullopt : take(integers);
    }
    std::optional<double> real(QWidget* parent, const QString& title, const QString& label,
                               double value, double minimum, double maximum, int) override {
        record_input(QStringLiteral("double"), parent, title, label, value, minimum, maximum);
        return reals.empty() ? std::nullopt : take(reals);
    }
    std::optional<QString> item(QWidget* parent, const QString& title, const QString& label,
                                const QStringList& items, int current, bool) override {
        record_input(QStringLiteral("item"), parent, title, label, current, {}, {});
        requests.back().items = items;
        return texts.empty() ? std::nullopt : take(texts);
    }
    int exec(QDialog* dialog) override {
        DialogRequest r = make(QStringLiteral("exec"), dialog ? dialog->parentWidget() : nullptr,
                               dialog ? dialog->windowTitle() : QString());
        r.dialog = dialog;
        requests.push_back(r);
        if (on_exec) on_exec(dialog);
        return exec_results.empty() ? int(QDialog::Rejected) : take(exec_results);
    }
    std::unique_ptr<ProgressDialog> progress(QWidget* parent, const ProgressOptions& options) override {
        auto state = std::make_shared<FakeProgress>();
        state->parent = parent;
        state->options = options;
        state->cancel_from = progress_cancel_from;
        if (state->cancel_from == FakeProgress::CANCEL_AT_ONCE) state->canceled = true;
        progress_dialogs.push_back(state);
        DialogRequest r = make(QStringLiteral("progress"), parent, QString());
        r.text = options.label;
        r.minimum = options.minimum;
        r.maximum = options.maximum;
        requests.push_back(r);
        return std::make_unique<Progress>(state, this);
    }
    bool open_url(const QUrl& url) override {
        DialogRequest r = make(QStringLiteral("open_url"), nullptr, QString());
        r.url = url;
        requests.push_back(r);
        return url_results.empty() ? true : take(url_results);
    }

private:
    class Progress final : public ProgressDialog {
    public:
        Progress(std::shared_ptr<FakeProgress> state, FakeDialogSeam* seam)
            : _state(std::move(state)), _seam(seam) {}
        ~Progress() override { close(); }
        void set_value(int value) override {
            _state->values.push_back(value);
            if (_state->cancel_from && value >= *_state->cancel_from) _state->canceled = true;
            if (_seam->on_progress_value) _seam->on_progress_value(*_state, value);
        }
        void set_label_text(const QString& text) override { _state->labels.append(text); }
        bool was_canceled() const override { return _state->canceled; }
        void close() override { _state->closed = true; }

    private:
        std::shared_ptr<FakeProgress> _state;
        FakeDialogSeam* _seam;
    };

    template <class T>
    static T take(std::deque<T>& queue) {
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }
    static DialogRequest make(const QString& kind, QWidget* parent, const QString& title) {
        DialogRequest r;
        r.kind = kind;
        r.parent = parent;
        r.title = title;
        return r;
    }
    void record_file(const QString& kind, QWidget* parent, const QString& caption,
                     const QString& dir, const QString& filter, QString* selected_filter) {
        DialogRequest r = make(kind, parent, caption);
        r.dir = dir;
        r.filter = filter;
        requests.push_back(r);
        if (selected_filter && !selected_filters.empty()) *selected_filter = take(selected_filters);
    }
    void record_input(const QString& kind, QWidget* parent, const QString& title,
                      const QString& label, const QVariant& value, const QVariant& minimum,
                      const QVariant& maximum) {
        DialogRequest r = make(kind, parent, title);
        r.text = label;
        r.value = value;
        r.minimum = minimum;
        r.maximum = maximum;
        requests.push_back(r);
    }
};

}  // namespace ov::test
