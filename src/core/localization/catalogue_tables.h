#pragma once
// The five partial translation tables, merged in order into the catalogue.

#include <array>
#include <span>

#include <QString>

namespace ov::catalogue {

// Catalogue languages: LANGUAGES without "en", in the same order.
inline constexpr int LANGUAGE_COUNT = 11;

struct Row {
    QString key;
    // One translation per catalogue language; a null entry means no entry.
    std::array<QString, LANGUAGE_COUNT> values;
};

// The partial tables in merge order; a later row replaces an earlier one.
std::array<std::span<const Row>, 5> partial_tables();

}  // namespace ov::catalogue
