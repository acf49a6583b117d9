#pragma once
// A workspace window for the view tests. Theme, language and layout direction
// are application-wide, so the fixture puts them back after each test.

#include <QApplication>
#include <QCoreApplication>
#include <QSettings>
#include <QStatusBar>
#include <QString>

#include "core/localization/localization.h"
#include "core/runtime_health/settings_store.h"
#include "ui/main_window/main_window_fixture.h"

namespace ov::test {

class ViewWindowTest : public MainWindowTest {
protected:
    void SetUp() override { _style_sheet = qApp->styleSheet(); }
    void TearDown() override {
        if (_window) apply_language(_window.get(), QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        qApp->setStyleSheet(_style_sheet);
    }

    QString status() { return window()._status_bar ? window()._status_bar->currentMessage() : QString(); }
    void clear_status() {
        if (window()._status_bar) window()._status_bar->clearMessage();
    }
    // A second handle on the same store, as another part of the program reads it.
    static QVariant stored(const QString& key) { return open_settings_store()->value(key); }
    static bool has_stored(const QString& key) { return open_settings_store()->contains(key); }

private:
    QString _style_sheet;
};

}  // namespace ov::test
