#pragma once
// Points the settings store at a temporary folder for a test's lifetime. A
// "restart" copies the written file to a fresh folder, so the next reader
// sees what a new process would rather than the in-process cache.

#include <gtest/gtest.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

namespace ov::test {

class StoreFolder {
public:
    StoreFolder() { _point_at(std::make_unique<QTemporaryDir>()); }

    QString file() const { return _dir->path() + QStringLiteral("/Ombrevale/Ombrevale2D.conf"); }

    QByteArray written() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The store as a new process finds it: these INI lines.
    void restart_with(const QByteArray& ini) {
        auto next = std::make_unique<QTemporaryDir>();
        QDir(next->path()).mkpath(QStringLiteral("Ombrevale"));
        QFile f(next->path() + QStringLiteral("/Ombrevale/Ombrevale2D.conf"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
        f.close();
        _point_at(std::move(next));
    }
    void restart() { restart_with(written()); }

private:
    void _point_at(std::unique_ptr<QTemporaryDir> dir) {
        _dir = std::move(dir);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _dir->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _dir->path());
    }
    std::unique_ptr<QTemporaryDir> _dir;
};

}  // namespace ov::test
