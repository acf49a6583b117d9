#pragma once
// The one settings store of the program, the readers every setting goes
// through, and the index of its keys.

#include <QByteArray>
#include <QColor>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>
#include <span>
#include <string_view>

namespace ov {

inline constexpr const char* SETTINGS_ORGANIZATION = "Ombrevale";
inline constexpr const char* SETTINGS_APPLICATION = "Ombrevale2D";

// A new handle on the store, always with the explicit names: the application
// object's own name ("Ombrevale 2D") would address another store.
std::unique_ptr<QSettings> open_settings_store();

// Readers. The INI back end gives every value back as text after a restart;
// within the writing process values keep their types. Each reader accepts
// both. An absent key, an empty text or a value that does not convert gives
// the fallback.
bool read_bool_setting(const QSettings& settings, const QString& key, bool fallback);
int read_int_setting(const QSettings& settings, const QString& key, int fallback);
double read_real_setting(const QSettings& settings, const QString& key, double fallback);
// An empty stored text gives the fallback.
QString read_text_setting(const QSettings& settings, const QString& key, const QString& fallback);
// A stored empty text stays empty; only an absent key gives the fallback.
QString read_stored_text_setting(const QSettings& settings, const QString& key,
                                 const QString& fallback);
// A one-element list may come back as a single text; an empty text or an
// empty list gives an empty list.
QStringList read_text_list_setting(const QSettings& settings, const QString& key);
// An empty text or one that is not a colour gives the fallback.
QColor read_color_setting(const QSettings& settings, const QString& key, const QColor& fallback);
QByteArray read_bytes_setting(const QSettings& settings, const QString& key);

enum class SettingKind { Bool, Int, Real, Text, Color, TextList, Bytes };

// One row of the key index. default_value is the default in its stored text
// form; empty where the reader's own context gives it (the scene's frame
// rate, the stored legacy flag, no language chosen).
struct SettingKey {
    std::string_view key;
    SettingKind kind;
    std::string_view default_value;
    std::string_view owner;  // the role that reads and writes the key
    bool synced;             // written out at once after each write
};

// Every key the program stores, grouped by prefix.
std::span<const SettingKey> settings_key_index();
// The row of a key; nullptr for a key outside the index.
const SettingKey* find_setting_key(std::string_view key);

}  // namespace ov
