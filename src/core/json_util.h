#pragma once
// Stored-form helpers over nlohmann::ordered_json: key order kept, values
// coerced the way the readers of stored records expect.

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

namespace ov {

using Json = nlohmann::ordered_json;

inline std::string to_std(const QString& text) { return text.toStdString(); }
inline QString to_qstring(const std::string& text) { return QString::fromStdString(text); }

// The value under `key` of an object, or nullptr when `obj` is no object or
// has no such key. A stored null is returned as a null value, not nullptr.
const Json* json_find(const Json& obj, const char* key);

// A number read from a stored value: numbers as they are, flags as 1/0, text
// that holds a number (C locale, surrounding spaces allowed) as that number.
// Null, lists, maps and other text raise InvalidValueError.
double json_number(const Json& value);
// json_number of obj[key], or `fallback` when the key is missing.
double json_number_or(const Json& obj, const char* key, double fallback);

// The truth value: false, 0, "", [], {} and null are false.
bool json_flag(const Json& value);
bool json_flag_or(const Json& obj, const char* key, bool fallback);

// The text form of a value: text as it is, numbers and flags in their
// written form (flags as "True"/"False"), lists and maps as compact JSON.
QString json_text(const Json& value);
// json_text of obj[key]; missing, null, "", 0 and false give `fallback`.
QString json_text_or(const Json& obj, const char* key, const QString& fallback);
// True for the values a reader treats as absent: null, "", 0, 0.0 and false.
bool json_is_falsy(const Json& value);

// Serialisation. indent < 0 gives the compact form; ensure_ascii writes every
// non-ASCII character as a \u escape.
QByteArray json_dump(const Json& value, int indent = -1, bool ensure_ascii = false);
// How deep values read from a file may nest: far above any stored form, and
// low enough that every reader, and the library's own copy and dump, which
// recurse once per level, stay within the stack.
inline constexpr int JSON_MAX_DEPTH = 128;

// Levels of nesting: a scalar is 0, a list or map 1 more than its deepest
// element. Counted without recursion; counting stops once `limit` is passed.
int json_depth(const Json& value, int limit = JSON_MAX_DEPTH);

// Parses UTF-8 text; raises InvalidValueError with `what` in the message when
// the text is no JSON or nests deeper than JSON_MAX_DEPTH (checked first,
// without recursion).
Json json_parse(const QByteArray& data, const QString& what = QStringLiteral("JSON data"));

}  // namespace ov
