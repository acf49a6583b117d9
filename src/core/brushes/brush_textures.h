#pragma once
// The seeded generator of the procedural brush textures. Its sequence is part
// of each texture's look, so it must not change.

#include <QList>
#include <QString>
#include <cstdint>

namespace ov {

class TextureRandom {
public:
    // Seeded from the texture name and tile size.
    TextureRandom(const QString& name, int size) : _state(seed_for(name, size) & 0x7FFFFFFFu) {}

    // sum over characters of (index + 1) x code point, plus 97 x size.
    static std::uint64_t seed_for(const QString& name, int size) {
        std::uint64_t seed = 0;
        std::uint64_t index = 1;
        for (char32_t c : name.toUcs4()) seed += index++ * static_cast<std::uint64_t>(c);
        return seed + 97u * static_cast<std::uint64_t>(static_cast<std::int64_t>(size));
    }

    // The next value in 0..1.
    double next() {
        _state = (1103515245ull * _state + 12345ull) & 0x7FFFFFFFu;
        return static_cast<double>(_state) / 2147483647.0;
    }

    std::uint64_t state() const { return _state; }

private:
    std::uint64_t _state;
};

}  // namespace ov
