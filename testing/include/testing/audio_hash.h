// The system's audio hash, as the test disc's writers name sounds, categories and banks with it.
#pragma once

#include <cstdint>
#include <string>

namespace Testing {

// FNV-1 over the lower-cased name taken as signed bytes.
inline std::uint32_t AudioHash(const std::string& name) {
    std::uint32_t hash = 0x811C9DC5u;
    for (const char ch : name) {
        auto c = static_cast<std::int8_t>(ch);
        if (c >= 'A' && c <= 'Z') c = static_cast<std::int8_t>(c + 32);
        hash = hash * 16777619u ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(c));
    }
    return hash;
}

}  // namespace Testing
