/*
 * Reads loosely typed JSON values as numbers, flags and text, and converts JSON to and from bytes.
 * The helpers ending in _or look a key up with json_find and use the fallback when it is missing.
 * json_number and json_parse report bad input by throwing InvalidValueError. Nesting is measured
 * twice over: on raw bytes before a parse, and by json_depth on a value already built.
 */
#include "core/json_util.h"

#include <QByteArrayView>
#include <QLocale>
#include <QStringDecoder>
#include <algorithm>
#include <utility>
#include <vector>

#include "core/errors.h"

namespace ov {

const Json* json_find(const Json& obj, const char* key) {
    // A value that is no object has no keys, so callers need not check first. The pointer found
    // leads into obj and must not outlive it.
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

double json_number(const Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const QString text = to_qstring(value.get<std::string>()).trimmed();
        // The C locale alone still accepts "1,000" as a thousand.
        QLocale c_locale = QLocale::c();
        c_locale.setNumberOptions(QLocale::RejectGroupSeparator);
        double out = c_locale.toDouble(text, &ok);
        if (!ok) {
            // Python-style spellings of the non-finite values.
            const QString lower = text.toLower();
            if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity") return INFINITY;
            if (lower == "-inf" || lower == "-infinity") return -INFINITY;
            if (lower == "nan" || lower == "+nan" || lower == "-nan") return NAN;
            throw InvalidValueError(QStringLiteral("could not convert string to float: '%1'").arg(text));
        }
        return out;
    }
    throw InvalidValueError(QStringLiteral("Expected a number, got %1").arg(QString::fromUtf8(value.type_name())));
}

double json_number_or(const Json& obj, const char* key, double fallback) {
    const Json* v = json_find(obj, key);
    // A key that is present but null is not missing: json_number receives the null and throws.
    return v ? json_number(*v) : fallback;
}

bool json_flag(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return false;
        case Json::value_t::boolean: return value.get<bool>();
        case Json::value_t::number_integer: return value.get<std::int64_t>() != 0;
        case Json::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
        case Json::value_t::number_float: return value.get<double>() != 0.0;
        // Text is true unless empty, so "false" and "0" are true as well.
        case Json::value_t::string: return !value.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object: return !value.empty();
        default: return true;
    }
}

bool json_flag_or(const Json& obj, const char* key, bool fallback) {
    const Json* v = json_find(obj, key);
    // A null under the key gives false here, not the fallback.
    return v ? json_flag(*v) : fallback;
}

bool json_is_falsy(const Json& value) {
    // Unlike in json_flag, empty lists and maps do not count as false, so json_text_or writes them
    // out as [] or {} rather than using the fallback.
    if (value.is_array() || value.is_object()) return false;
    return !json_flag(value);
}

QString json_text(const Json& value) {
    if (value.is_string()) return to_qstring(value.get<std::string>());
    // Booleans and null take Python's spelling instead of JSON's.
    if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    if (value.is_null()) return QStringLiteral("None");
    return QString::fromUtf8(json_dump(value));
}

QString json_text_or(const Json& obj, const char* key, const QString& fallback) {
    const Json* v = json_find(obj, key);
    // Null, false, 0 and empty text also take the fallback, so a null never comes out as None.
    if (!v || json_is_falsy(*v)) return fallback;
    return json_text(*v);
}

QByteArray json_dump(const Json& value, int indent, bool ensure_ascii) {
    // With replace, invalid UTF-8 in a string becomes a replacement character; the library's
    // default handler would throw.
    const std::string text = value.dump(indent, ' ', ensure_ascii, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

int json_depth(const Json& value, int limit) {
    int deepest = 0;
    // Containers still to look into, with their own level.
    std::vector<std::pair<const Json*, int>> pending{{&value, 0}};
    // Uses its own stack rather than recursion, so a very deep value cannot exhaust the call
    // stack. A plain number has depth 0, [] has 1 and [[1]] has 2.
    while (!pending.empty()) {
        const auto [node, level] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        const int inner = level + 1;
        deepest = std::max(deepest, inner);
        // Levels are met one at a time, so a value that is too deep gives limit + 1, not its full
        // depth.
        if (deepest > limit) break;
        for (const Json& item : *node) {
            if (item.is_structured()) pending.emplace_back(&item, inner);
        }
    }
    return deepest;
}

namespace {

// Whether the lists and maps of JSON text nest deeper than `limit`, told from
// the brackets outside strings. The check comes before the parse because
// the parse itself already recurses: an object that grows after holding a
// deep value copies that value level by level.
bool nests_deeper_than(const QByteArray& text, int limit) {
    int depth = 0;
    bool in_string = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                // Steps over the escaped character, so an escaped quote does not end the string.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            // Bracket kinds are not matched and the depth may drop below zero. The parser stops at
            // the first stray bracket, so nothing nested after it gets built.
            --depth;
        }
    }
    return false;
}

}  // namespace

Json json_parse(const QByteArray& data, const QString& what) {
    if (nests_deeper_than(data, JSON_MAX_DEPTH)) {
        throw InvalidValueError(
            QStringLiteral("%1 is damaged: its values nest deeper than %2 levels").arg(what).arg(JSON_MAX_DEPTH));
    }
    try {
        return Json::parse(data.constData(), data.constData() + data.size());
    } catch (const Json::parse_error& e) {
        // Where the text stops being readable (one past its end when it is
        // cut short), counted from 1 as an editor counts.
        const qsizetype at = std::clamp<qsizetype>(static_cast<qsizetype>(e.byte), 1, data.size() + 1);
        const QByteArrayView before(data.constData(), at - 1);
        const qsizetype line_start = before.lastIndexOf('\n') + 1;
        const qsizetype line = before.count('\n') + 1;
        const qsizetype column = at - line_start;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Decoding the whole text is what tells whether it is UTF-8.
        const QString decoded = utf8(data);
        const QString problem =
            utf8.hasError() ? QStringLiteral("it is not UTF-8 text") : QStringLiteral("it is not valid JSON");
        throw InvalidValueError(
            QStringLiteral("%1 is damaged: %2 (line %3, column %4)").arg(what, problem).arg(line).arg(column));
    } catch (const Json::exception&) {
        // Reached for errors other than syntax, such as a number like 1e999 that does not fit a
        // double; these carry no position.
        throw InvalidValueError(QStringLiteral("%1 is damaged: it cannot be read as JSON").arg(what));
    }
}

}  // namespace ov
