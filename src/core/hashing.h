#pragma once
// Default hash for the model's containers: qHash where Qt provides one (QString,
// QByteArray, the store keys), std::hash otherwise.

#include <QHashFunctions>
#include <functional>

namespace ov {

template <class K>
struct Hash {
    size_t operator()(const K& key) const noexcept {
        if constexpr (requires { qHash(key, size_t(0)); }) {
            return static_cast<size_t>(qHash(key, size_t(0)));
        } else {
            return std::hash<K>{}(key);
        }
    }
};

}  // namespace ov
