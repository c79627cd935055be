/*
 * Copies and fills raw memory. The fill first stores growing units until the pointer stands on a
 * 32-byte boundary or the count runs short, then whole 32-byte blocks, then shrinking units for
 * the rest.
 */
#include "system/mem.h"

#include <cstdint>
#include <cstring>

namespace {

template <typename T>
inline unsigned char* Store(unsigned char* p, T value) {
    // Going through memcpy writes the value's bytes without breaking the aliasing rules, whatever
    // type the target memory holds.
    std::memcpy(p, &value, sizeof value);
    return p + sizeof value;
}

inline unsigned char* StoreWords(unsigned char* p, std::uint32_t value, int words) {
    for (int i = 0; i < words; ++i) {
        p = Store(p, value);
    }
    return p;
}

}  // namespace

extern "C" {

void MEM_copy(void* to, const void* from, int bytes) {
    if (bytes <= 0 || to == from) {
        return;
    }
    // A forward copy gives the same bytes as memmove whenever the target lies below the source or
    // apart from it; an overlapping copy upwards would smear the source, so memmove serves both.
    std::memmove(to, from, static_cast<std::size_t>(bytes));
}

void MEM_fill(void* to, unsigned value, int bytes) {
    // This must precede the cast to size_t, which would turn a negative count into a huge one.
    if (bytes <= 0) {
        return;
    }
    auto* p = static_cast<unsigned char*>(to);
    const auto byte = static_cast<std::uint8_t>(value);
    const auto half = static_cast<std::uint16_t>(value);
    const auto word = static_cast<std::uint32_t>(value);
    auto n = static_cast<std::size_t>(bytes);
    auto misaligned = [&p](std::uintptr_t unit) { return (reinterpret_cast<std::uintptr_t>(p) & unit) != 0; };

    // Each step clears one low address bit. For 45 bytes at an address 6 past a 32-byte boundary,
    // the steps store 2, 8 and 16 bytes, and the tail stores 16, 2 and 1. A step skipped for lack
    // of bytes rules out the larger ones too, so the tail stays aligned.
    if (misaligned(1) && n >= 1) {
        p = Store(p, byte);
        n -= 1;
    }
    if (misaligned(2) && n >= 2) {
        p = Store(p, half);
        n -= 2;
    }
    if (misaligned(4) && n >= 4) {
        p = Store(p, word);
        n -= 4;
    }
    if (misaligned(8) && n >= 8) {
        p = StoreWords(p, word, 2);
        n -= 8;
    }
    if (misaligned(16) && n >= 16) {
        p = StoreWords(p, word, 4);
        n -= 16;
    }
    for (; n >= 32; n -= 32) {
        p = StoreWords(p, word, 8);
    }
    // Here n is below 32, so its bits name the units still to store and n needs no further update.
    if (n & 16) {
        p = StoreWords(p, word, 4);
    }
    if (n & 8) {
        p = StoreWords(p, word, 2);
    }
    if (n & 4) {
        p = Store(p, word);
    }
    if (n & 2) {
        p = Store(p, half);
    }
    if (n & 1) {
        Store(p, byte);
    }
}

void MEM_clear(void* to, int bytes) { MEM_fill(to, 0, bytes); }

}  // extern "C"
