// The pass runs at every dialog show: over objects that already show the
// language, or that have nothing to translate, it allocates nothing.
#include <gtest/gtest.h>

#include <cstddef>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/localization/localization.h"

#if defined(__SANITIZE_ADDRESS__)
// Counts the heap allocations made by ov::apply_language, to hold repeated passes and passes over
// textless objects to zero. AddressSanitizer calls on_malloc at allocations, and the hook counts
// while allocations_in has its flag raised. Flag and counter are thread_local, which keeps other
// threads out of the result. The fixture installs the hooks and skips the tests in builds without
// that sanitizer. Widgets and strings have to be made outside the counted body, or they would be
// counted too.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

thread_local bool counting = false;
thread_local long allocations = 0;

// Runs inside the allocator, so it must not allocate itself. Builds without the sanitizer do not
// refer to it, hence maybe_unused.
[[maybe_unused]] void on_malloc(const volatile void*, std::size_t) {
    if (counting) ++allocations;
}
// Releases are not counted, but the hooks are installed as a pair.
[[maybe_unused]] void on_free(const volatile void*) {}

// Allocations made on this thread by body.
template <class Body>
long allocations_in(Body&& body) {
    // Starts from zero at each call, so calls may follow one another but must not be nested.
    allocations = 0;
    counting = true;
    body();
    counting = false;
    return allocations;
}

class PassAllocations : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        // The static keeps this to one installation per process. Installed hooks add up, so a
        // second pair would count an allocation twice.
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
        if (!installed) GTEST_SKIP() << "allocation hooks unavailable";
#else
        GTEST_SKIP() << "counts allocations through the sanitizer's hooks";
#endif
    }
    // The language belongs to the application and would carry over into the next test.
    void TearDown() override { ov::apply_language(nullptr, QStringLiteral("en")); }
};

// The layouts give the widgets their parents, so root owns what is built here and deletes it. The
// action has no layout and gets root as its parent directly.
void fill(QWidget* root) {
    auto* layout = new QVBoxLayout(root);
    root->setWindowTitle(QStringLiteral("Brush Studio"));
    layout->addWidget(new QLabel(QStringLiteral("Opacity")));
    layout->addWidget(new QLabel(QStringLiteral("Brush Size")));  // word by word
    auto* button = new QPushButton(QStringLiteral("Apply"));
    button->setToolTip(QStringLiteral("Tablet response"));  // no translation in French
    layout->addWidget(button);
    layout->addWidget(new QCheckBox(QStringLiteral("Transparent")));
    auto* group = new QGroupBox(QStringLiteral("Symmetry"));
    new QVBoxLayout(group);
    layout->addWidget(group);
    auto* edit = new QLineEdit;
    edit->setPlaceholderText(QStringLiteral("Search poses and shapes"));
    layout->addWidget(edit);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Dark"), QStringLiteral("Custom grain")});
    layout->addWidget(combo);
    auto* tabs = new QTabWidget;
    tabs->addTab(new QWidget, QStringLiteral("Layers"));
    layout->addWidget(tabs);
    auto* tree = new QTreeWidget;
    tree->setHeaderLabels({QStringLiteral("Command"), QStringLiteral("Shortcut")});
    layout->addWidget(tree);
    new QAction(QStringLiteral("Undo"), root);
}

TEST_F(PassAllocations, RepeatedPassInTheSameLanguage) {
    for (const char* code : {"fr", "en", "hi"}) {
        SCOPED_TRACE(code);
        // A new tree for each code, since sources remembered from the previous language would
        // change what the first pass has to do.
        QWidget root;
        fill(&root);
        // Built before counting starts, because fromLatin1 allocates.
        const QString language = QString::fromLatin1(code);
        // A count above zero also shows that the hooks work, without which the zero below would
        // mean little.
        EXPECT_GT(allocations_in([&] { ov::apply_language(&root, language); }), 0)
            << "the first pass remembers sources";
        EXPECT_EQ(allocations_in([&] { ov::apply_language(&root, language); }), 0);
    }
}

TEST_F(PassAllocations, FirstPassOverObjectsWithoutText) {
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    for (int i = 0; i < 20; ++i) {
        layout->addWidget(new QSlider(Qt::Horizontal));
        layout->addWidget(new QFrame);
        layout->addWidget(new QLabel);
        new QObject(&root);
    }
    // Switches the application's language ahead of time, so that the counted call has just the
    // tree to walk. The QStringLiteral inside that call uses static data and does not allocate.
    ov::apply_language(nullptr, QStringLiteral("fr"));
    EXPECT_EQ(allocations_in([&] { ov::apply_language(&root, QStringLiteral("fr")); }), 0);
}

}  // namespace
