#pragma once
// A workspace window built over a fresh, temporary settings store, never shown.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QObject>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <utility>
#include <vector>

#include "ui/main_window/main_window.h"

namespace ov::test {

// Points the settings store and every per-user folder the window reads at a
// temporary folder for the fixture's lifetime.
class TemporaryUserFolders {
public:
    TemporaryUserFolders() {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _dir.path());
        for (const char* name :
             {"APPDATA", "LOCALAPPDATA", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            _saved.emplace_back(name, qgetenv(name));
            qputenv(name, _dir.path().toUtf8());
        }
        // The test mode of the data folders still lives under the home folder,
        // where every window's library panel creates its store.
        QDir(_dir.path()).mkpath(QStringLiteral("home"));
        _saved.emplace_back("HOME", qgetenv("HOME"));
        qputenv("HOME", QDir(_dir.path()).filePath(QStringLiteral("home")).toUtf8());
    }
    ~TemporaryUserFolders() {
        for (const auto& [name, value] : _saved) {
            if (value.isNull()) {
                qunsetenv(name);
            } else {
                qputenv(name, value);
            }
        }
    }

    QString path() const { return _dir.path(); }

    // Writes the store's file as raw text, the way the INI back end keeps it.
    void write_settings(const QByteArray& general_lines) const {
        QDir(_dir.path()).mkpath(QStringLiteral("Ombrevale"));
        QFile file(_dir.filePath(QStringLiteral("Ombrevale/Ombrevale2D.conf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[General]\n" + general_lines);
    }

private:
    QTemporaryDir _dir;
    std::vector<std::pair<const char*, QByteArray>> _saved;
};

// QObject::receivers is protected; a pointer to it taken through a subclass
// may be called on any object.
struct ReceiverCount : QObject {
    static int of(const QObject* object, const QMetaMethod& signal) {
        int (QObject::*receivers)(const char*) const = &ReceiverCount::receivers;
        const QByteArray code = QByteArray::number(QSIGNAL_CODE) + signal.methodSignature();
        return (object->*receivers)(code.constData());
    }
};

class MainWindowTest : public ::testing::Test {
protected:
    MainWindow& window() {
        if (!_window) _window = std::make_unique<MainWindow>();
        return *_window;
    }

    TemporaryUserFolders folders;
    std::unique_ptr<MainWindow> _window;
};

}  // namespace ov::test
