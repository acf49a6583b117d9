#pragma once
// A never-shown workspace window whose dialogs are answered by fakes, whose
// memory readings come from the test, and helpers for the program search path.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QStatusBar>
#include <QTemporaryDir>
#include <memory>
#include <utility>
#include <vector>

#include "core/runtime_health/memory_health.h"
#include "support/dialog_seam_fake.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/main_window_fixture.h"

namespace ov::test {

// Readings on either side of the level bounds.
inline MemorySnapshot normal_memory() { return {16 * GIB, 8 * GIB}; }
inline MemorySnapshot constrained_memory() { return {8 * GIB, 3 * GIB / 2}; }
inline MemorySnapshot critical_memory() { return {16 * GIB, 700 * MIB}; }

// Puts `count` placeholder entries into the window's layer-thumbnail cache.
inline void fill_thumbnails(MainWindow& w, int count) {
    for (int i = 0; i < count; ++i) w._layer_thumbnail_cache.put(QStringLiteral("thumb %1").arg(i), QIcon());
}

// Sets environment variables for the guard's lifetime; a null value unsets.
class EnvironmentGuard {
public:
    void set(const char* name, const QByteArray& value) {
        _saved.emplace_back(name, qgetenv(name));
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~EnvironmentGuard() {
        for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) {
            if (it->second.isNull()) {
                qunsetenv(it->first);
            } else {
                qputenv(it->first, it->second);
            }
        }
    }

private:
    std::vector<std::pair<const char*, QByteArray>> _saved;
};

class PrefsWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        auto seam = std::make_unique<FakeDialogSeam>();
        fake = seam.get();
        window().set_dialog_seam(std::move(seam));
        auto last_line = std::make_unique<FakeDialogSeam>();
        crash_boxes = last_line.get();
        AppContext::instance().set_dialog_seam(std::move(last_line));
        window().memory_reader = [this] {
            ++readings;
            return memory;
        };
    }
    void TearDown() override {
        _window.reset();
        AppContext::instance().reset();
    }

    QString status() { return window()._status_bar ? window()._status_bar->currentMessage() : QString(); }
    void clear_status() {
        if (window()._status_bar) window()._status_bar->clearMessage();
    }
    // Runs one health check with the given reading.
    void check(const MemorySnapshot& reading) {
        memory = reading;
        window()._check_runtime_health();
    }

    FakeDialogSeam* fake = nullptr;
    FakeDialogSeam* crash_boxes = nullptr;
    MemorySnapshot memory = normal_memory();
    int readings = 0;
};

// A folder holding an executable file named "ffmpeg", and the environment the
// FFmpeg search reads pointed at `path_entries` only.
class FfmpegSearchScope {
public:
    explicit FfmpegSearchScope(bool with_program) {
        if (with_program) {
            QFile program(QDir(_bin.path()).filePath(QStringLiteral("ffmpeg")));
            if (program.open(QIODevice::WriteOnly)) {
                program.write("#!/bin/sh\nexit 0\n");
                program.close();
                program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
        }
        _env.set("PATH", _bin.path().toUtf8());
        _env.set("OMBREVALE_FFMPEG", QByteArray());
        _env.set("OMBREVALE_HOME", QByteArray());
    }
    QString program() const { return QDir(_bin.path()).filePath(QStringLiteral("ffmpeg")); }
    QString missing() const { return QDir(_bin.path()).filePath(QStringLiteral("nowhere/ffmpeg")); }

private:
    QTemporaryDir _bin;
    EnvironmentGuard _env;
};

}  // namespace ov::test
