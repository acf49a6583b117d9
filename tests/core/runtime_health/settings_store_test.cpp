/*
 * Checks the typed readers that sit on top of QSettings, mostly by feeding them INI text as it
 * would lie on disk. SetUp points QSettings at a temporary folder before a store is opened, so the
 * user's own settings stay untouched. write_raw() puts one value in a file, a new QSettings parses
 * it, and the reader's result is compared with the expected value or the fallback. The last test
 * sends the rows of the key index down the same route, which ties their defaults to the reader for
 * each kind.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/runtime_health/settings_store.h"

namespace ov {
namespace {

// A fresh store folder; values written as raw INI text read back as they do
// after a restart.
class SettingsStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QStandardPaths::setTestModeEnabled(true);
        // setPath() affects only QSettings objects made later, so it must run before
        // open_settings_store(). On Unix the native format is INI text, which store_file() and the
        // INI re-read count on.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    }
    QString store_file() const { return dir.filePath(QStringLiteral("Ombrevale/Ombrevale2D.conf")); }
    // A new INI file holding one raw line, under [General] or the key's group.
    // Each file is new because handles on one file share a cache.
    QString write_raw(const QString& key, const QByteArray& value) {
        const QString path = dir.filePath(QStringLiteral("raw%1.ini").arg(++_files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Only the first slash splits off the group: view/viewportColor becomes viewportColor
        // under [view], while a second slash stays in the name. QSettings reads keys under
        // [General] back as having no group.
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        const QString group = slash < 0 ? QStringLiteral("General") : key.left(slash);
        const QString name = slash < 0 ? key : key.mid(slash + 1);
        file.write("[" + group.toUtf8() + "]\n" + name.toUtf8() + "=" + value + "\n");
        // Returning destroys the QFile, which closes it, so the text is on disk before the caller
        // opens the path.
        return path;
    }

private:
    int _files = 0;
};

TEST_F(SettingsStoreTest, OpensTheProgramsOwnStore) {
    {
        auto settings = open_settings_store();
        EXPECT_EQ(settings->organizationName(), QStringLiteral("Ombrevale"));
        EXPECT_EQ(settings->applicationName(), QStringLiteral("Ombrevale2D"));
        settings->setValue(QStringLiteral("appearance"), QStringLiteral("light"));
        // A second handle sees the write before any sync.
        EXPECT_EQ(open_settings_store()->value(QStringLiteral("appearance")).toString(),
                  QStringLiteral("light"));
    }
    // QSettings writes pending changes when it is destroyed, so the file is looked for only after
    // the block has ended the handle.
    EXPECT_TRUE(QFile::exists(store_file()));
}

TEST_F(SettingsStoreTest, ReadersOverStoredText) {
    struct Case {
        const char* name;
        QByteArray stored;
        bool present;
        bool as_bool;        // fallback true
        int as_int;          // fallback -7
        double as_real;      // fallback 2.5
        QString as_text;     // fallback "fallback"
        QStringList as_list;
    };
    const QString fb = QStringLiteral("fallback");
    // Where a reader cannot use the text, its column holds the fallback. 0.18 is not whole, so the
    // int reader gives -7 and not 0; nan is refused as a real and gives 2.5. A value split at a
    // comma is no longer one text, so the text and number readers fall back while the list reader
    // returns both parts.
    const Case cases[] = {
        {"absent", {}, false, true, -7, 2.5, fb, {}},
        {"true", "true", true, true, -7, 2.5, QStringLiteral("true"), {QStringLiteral("true")}},
        {"false", "false", true, false, -7, 2.5, QStringLiteral("false"), {QStringLiteral("false")}},
        {"whole number", "12", true, true, 12, 12.0, QStringLiteral("12"), {QStringLiteral("12")}},
        {"zero", "0", true, false, 0, 0.0, QStringLiteral("0"), {QStringLiteral("0")}},
        {"real", "0.18", true, true, -7, 0.18, QStringLiteral("0.18"), {QStringLiteral("0.18")}},
        {"empty", "", true, true, -7, 2.5, fb, {}},
        {"garbage", "no way", true, true, -7, 2.5, QStringLiteral("no way"), {QStringLiteral("no way")}},
        // INI reads an unquoted comma as a list separator.
        {"decimal comma", "0,5", true, true, -7, 2.5, fb, {QStringLiteral("0"), QStringLiteral("5")}},
        {"list of two", "a, b", true, true, -7, 2.5, fb, {QStringLiteral("a"), QStringLiteral("b")}},
        {"not a number", "nan", true, true, -7, 2.5, QStringLiteral("nan"), {QStringLiteral("nan")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A path that was never written makes an empty QSettings, so the absent row tests a
        // missing key and not an empty value.
        const QString path = c.present ? write_raw(QStringLiteral("probe"), c.stored)
                                       : dir.filePath(QStringLiteral("absent.ini"));
        QSettings settings(path, QSettings::IniFormat);
        const QString key = QStringLiteral("probe");
        EXPECT_EQ(read_bool_setting(settings, key, true), c.as_bool);
        EXPECT_EQ(read_int_setting(settings, key, -7), c.as_int);
        EXPECT_DOUBLE_EQ(read_real_setting(settings, key, 2.5), c.as_real);
        EXPECT_EQ(read_text_setting(settings, key, fb), c.as_text);
        EXPECT_EQ(read_text_list_setting(settings, key), c.as_list);
    }
}

TEST_F(SettingsStoreTest, TypedValuesWithinTheWritingProcess) {
    // In the writing process the values are still held as the QVariants they were set with, so the
    // readers must take real bools, numbers and lists as well as text.
    auto settings = open_settings_store();
    settings->setValue(QStringLiteral("b"), true);
    settings->setValue(QStringLiteral("i"), 12);
    settings->setValue(QStringLiteral("r"), 0.25);
    settings->setValue(QStringLiteral("one"), QStringList{QStringLiteral("only")});
    settings->setValue(QStringLiteral("none"), QStringList{});
    settings->setValue(QStringLiteral("empty"), QString());
    EXPECT_TRUE(read_bool_setting(*settings, QStringLiteral("b"), false));
    EXPECT_EQ(read_int_setting(*settings, QStringLiteral("i"), 0), 12);
    EXPECT_DOUBLE_EQ(read_real_setting(*settings, QStringLiteral("r"), 0), 0.25);
    EXPECT_EQ(read_text_list_setting(*settings, QStringLiteral("one")), QStringList{QStringLiteral("only")});
    EXPECT_TRUE(read_text_list_setting(*settings, QStringLiteral("none")).isEmpty());
    // Unlike read_text_setting(), this reader keeps a stored empty text and uses the fallback only
    // when the key is absent.
    EXPECT_EQ(read_stored_text_setting(*settings, QStringLiteral("empty"), QStringLiteral("Alt+C")), QString());
    EXPECT_EQ(read_stored_text_setting(*settings, QStringLiteral("absent"), QStringLiteral("Alt+C")),
              QStringLiteral("Alt+C"));
    // After a restart a one-element list is a single text, an empty list @Invalid().
    settings->sync();
    QSettings reread(store_file(), QSettings::IniFormat);
    EXPECT_EQ(read_text_list_setting(reread, QStringLiteral("one")), QStringList{QStringLiteral("only")});
    EXPECT_TRUE(read_text_list_setting(reread, QStringLiteral("none")).isEmpty());
}

TEST_F(SettingsStoreTest, ColoursFallBackWhenEmptyOrInvalid) {
    // Eight hex digits are read as #AARRGGBB, while QColor's constructor takes alpha last:
    // #80FF0000 is alpha 0x80 = 128 with full red. Six digits leave alpha at 255.
    const std::pair<QByteArray, QColor> cases[] = {
        {"#ff336699", QColor(0x33, 0x66, 0x99, 0xff)},
        {"#80FF0000", QColor(255, 0, 0, 128)},
        {"#202225", QColor(0x20, 0x22, 0x25)},
        {"", QColor(1, 2, 3)},
        {"not a colour", QColor(1, 2, 3)},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored.constData());
        QSettings settings(write_raw(QStringLiteral("view/viewportColor"), stored), QSettings::IniFormat);
        EXPECT_EQ(read_color_setting(settings, QStringLiteral("view/viewportColor"), QColor(1, 2, 3)), expected);
    }
}

// Each key's default survives a restart through its kind's reader, and an
// empty stored text gives the default back.
TEST_F(SettingsStoreTest, KeyIndexRoundTripsEveryDefault) {
    // The empty first alternative lets ungrouped keys through. A key in a group that is not listed
    // fails the test until its form is added here.
    static const QRegularExpression name_form(QStringLiteral(
        "^(|view/|creative/|secondaryReference/)[a-z][A-Za-z0-9]*$|^colourHotkeys/[a-z_]+$|"
        "^floatingWindows/[A-Za-z]+/geometry(/[a-z0-9-]+)?$"));
    QSet<QString> seen;
    for (const SettingKey& row : settings_key_index()) {
        const QString key = QString::fromLatin1(row.key.data(), row.key.size());
        const QString def = QString::fromLatin1(row.default_value.data(), row.default_value.size());
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(seen.contains(key));
        seen.insert(key);
        EXPECT_TRUE(name_form.match(key).hasMatch());
        EXPECT_FALSE(row.owner.empty());
        // Compares addresses, so the lookup must return the index's own element. This works only
        // because row is a reference; a copy would have another address.
        EXPECT_EQ(find_setting_key(row.key), &row);
        for (const QByteArray& stored : {def.toUtf8(), QByteArray()}) {
            QSettings s(write_raw(key, stored), QSettings::IniFormat);
            switch (row.kind) {
            case SettingKind::Bool: {
                const bool d = def == QLatin1String("true");
                EXPECT_TRUE(def == QLatin1String("true") || def == QLatin1String("false"));
                EXPECT_EQ(read_bool_setting(s, key, d), d);
                // The opposite fallback shows whether the stored text was read at all: for default
                // true, stored true gives true, but an empty value gives false.
                EXPECT_EQ(read_bool_setting(s, key, !d), stored.isEmpty() ? !d : d);
                break;
            }
            case SettingKind::Int:
                // An int row may come without a default; there is then no number to compare.
                if (def.isEmpty()) break;
                EXPECT_EQ(read_int_setting(s, key, -999), stored.isEmpty() ? -999 : def.toInt());
                break;
            case SettingKind::Real:
                EXPECT_DOUBLE_EQ(read_real_setting(s, key, -999.0), stored.isEmpty() ? -999.0 : def.toDouble());
                break;
            case SettingKind::Color:
                EXPECT_TRUE(QColor::fromString(def).isValid());
                EXPECT_EQ(read_color_setting(s, key, Qt::transparent),
                          stored.isEmpty() ? QColor(Qt::transparent) : QColor::fromString(def));
                break;
            case SettingKind::Text:
                // A text default holding a bare comma would fail here, since INI reading turns it
                // into a list and the text reader then falls back.
                EXPECT_EQ(read_text_setting(s, key, QStringLiteral("?")),
                          stored.isEmpty() ? QStringLiteral("?") : def);
                break;
            case SettingKind::TextList:
                // Expected in both passes, so a list row's default has to read as an empty list;
                // the bytes rows below follow the same rule.
                EXPECT_TRUE(read_text_list_setting(s, key).isEmpty());
                break;
            case SettingKind::Bytes:
                EXPECT_TRUE(read_bytes_setting(s, key).isEmpty());
                break;
            }
        }
    }
    EXPECT_EQ(find_setting_key("no/suchKey"), nullptr);
}

}  // namespace
}  // namespace ov
