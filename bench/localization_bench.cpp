// The translation pass: a language switch over a large widget tree and over a
// workspace window (French from English and back), and the pass that runs at
// every dialog show over a tool window already in the language.
#include <benchmark/benchmark.h>

#include <memory>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include "bench_support.h"
#include "core/localization/localization.h"
#include "ui/main_window/main_window.h"

namespace {

// One tool panel: labelled sliders, option combos, check boxes and buttons,
// about sixty objects; catalogue texts, word-by-word texts and untranslated ones.
void add_panel(QWidget* parent) {
    // Building the layout on parent installs it there, so the widgets created here without a
    // parent get one through addWidget. The raw new calls therefore need no delete: whoever owns
    // parent owns the panel.
    auto* layout = new QVBoxLayout(parent);
    auto* group = new QGroupBox(QStringLiteral("Symmetry"));
    auto* inner = new QVBoxLayout(group);
    for (const char* text : {"Opacity", "Size", "Tolerance", "Brush preset", "Radial copies", "Stroke Smoothing"}) {
        inner->addWidget(new QLabel(QString::fromLatin1(text)));
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setToolTip(QString::fromLatin1(text));
        inner->addWidget(slider);
    }
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Dark"), QStringLiteral("Light"), QStringLiteral("System"),
                     QStringLiteral("Fill Brush"), QStringLiteral("Custom grain")});
    inner->addWidget(combo);
    for (const char* text : {"Transparent", "X symmetry", "Y symmetry", "Radial symmetry", "Pressure to size"})
        inner->addWidget(new QCheckBox(QString::fromLatin1(text)));
    layout->addWidget(group);
    for (const char* text : {"Apply", "Refresh", "Open Workspace", "Delete", "Import Images"}) {
        auto* button = new QPushButton(QString::fromLatin1(text));
        button->setToolTip(QStringLiteral("Tool Strip"));
        layout->addWidget(button);
    }
    auto* search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("Search poses and shapes"));
    layout->addWidget(search);
    for (const char* text : {"Pencil", "Brush", "Eraser", "Fill", "Gradient", "Hand"}) {
        auto* tool = new QToolButton;
        tool->setText(QString::fromLatin1(text));
        layout->addWidget(tool);
        // The action sits in no layout and shows nothing. It is a plain QObject child of the
        // panel, which puts objects other than widgets into the tree and into object_count.
        new QAction(QString::fromLatin1(text), parent);
    }
}

// The caller owns the root, and through it the tabs, pages and panels. Titles alternate by index:
// with 40 panels, 20 tabs read Animation and 20 read Layers.
std::unique_ptr<QWidget> make_tree(int panels) {
    auto root = std::make_unique<QWidget>();
    root->setWindowTitle(QStringLiteral("Canvas"));
    auto* layout = new QVBoxLayout(root.get());
    auto* tabs = new QTabWidget;
    for (int i = 0; i < panels; ++i) {
        auto* page = new QWidget;
        add_panel(page);
        tabs->addTab(page, i % 2 ? QStringLiteral("Layers") : QStringLiteral("Animation"));
    }
    layout->addWidget(tabs);
    return root;
}

// findChildren searches all levels below the root but leaves the root out, hence the + 1.
int object_count(QObject* root) { return int(root->findChildren<QObject*>().size()) + 1; }

// The English pass before the loop fixes the starting language, so the first French pass has the
// same work as the later ones. Each iteration ends in English again, which leaves the next one the
// same start.
void switch_and_back(benchmark::State& state, QObject* root) {
    ov::apply_language(root, QStringLiteral("en"));
    for (auto _ : state) {
        ov::apply_language(root, QStringLiteral("fr"));
        ov::apply_language(root, QStringLiteral("en"));
    }
    state.counters["objects"] = object_count(root);
    // One iteration makes two passes, so the count is doubled before the library divides it by the
    // measured time: 10 iterations in 2 seconds give 10 passes per second.
    state.counters["passes_per_s"] = benchmark::Counter(2.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LanguageSwitchWidgetTree(benchmark::State& state) {
    auto root = make_tree(int(state.range(0)));
    switch_and_back(state, root.get());
}
BENCHMARK(BM_LanguageSwitchWidgetTree)->Arg(40)->Unit(benchmark::kMillisecond);

// The pass at every dialog show: a tool window that already shows the language.
void BM_DialogShowPass(benchmark::State& state) {
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Brush Studio"));
    add_panel(&dialog);
    const QString code = state.range(0) ? QStringLiteral("fr") : QStringLiteral("en");
    // This untimed pass does the actual change of language. The passes in the loop then find the
    // texts already in place, as at a repeated dialog show.
    ov::apply_language(&dialog, code);
    for (auto _ : state) ov::apply_language(&dialog, code);
    state.SetLabel(code.toStdString());
    state.counters["objects"] = object_count(&dialog);
    // Ends on the English code whichever argument ran, outside the timed loop.
    ov::apply_language(nullptr, QStringLiteral("en"));
}
BENCHMARK(BM_DialogShowPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The user folders are redirected before the window is built, because its constructor would
// otherwise run against the real ones. The window is destroyed by hand, and deferred deletes are
// delivered, while the temporary folder still exists.
void BM_LanguageSwitchMainWindow(benchmark::State& state) {
    QTemporaryDir dir;
    ov::bench::use_user_folders_in(dir.path());
    auto window = std::make_unique<ov::MainWindow>();
    switch_and_back(state, window.get());
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_LanguageSwitchMainWindow)->Unit(benchmark::kMillisecond);

}  // namespace
