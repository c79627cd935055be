#pragma once
// Byte order of file data. Every multi-byte number read from a file goes through these functions or
// through the field wrappers below; no reader casts a host structure over file bytes and reads its
// integers directly. Data whose format states no order is the console's: big-endian.
//
// The wrappers hold their bytes as stored (alignment 1), so a structure built from them mirrors the
// file byte for byte, padding included, and can be checked with static_assert on size and offsets:
//
//     struct FileHeader {
//         Zeph::Endian::BigU32 mMagic;
//         Zeph::Endian::BigU16 mVersion;
//         Zeph::Endian::BigU16 mCount;
//     };
//     static_assert(sizeof(FileHeader) == 8 && offsetof(FileHeader, mCount) == 6);
//
// Fill one from a block with Zeph::Endian::Read, which checks the range first.
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "platform/types.h"

namespace Zeph::Endian {

namespace Detail {

inline u64 GetBytes(const void* p, s32 bytes, bool big) {
    const auto* b = static_cast<const unsigned char*>(p);
    u64 value = 0;
    for (s32 i = 0; i < bytes; ++i) {
        value = (value << 8) | b[big ? i : bytes - 1 - i];
    }
    return value;
}

template <typename T>
concept Field = (std::is_integral_v<T> || std::is_floating_point_v<T> || std::is_enum_v<T>) &&
                (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

template <std::size_t N>
struct UnsignedOfSize;
template <>
struct UnsignedOfSize<1> { using type = u8; };
template <>
struct UnsignedOfSize<2> { using type = u16; };
template <>
struct UnsignedOfSize<4> { using type = u32; };
template <>
struct UnsignedOfSize<8> { using type = u64; };

template <Field T, bool kBig>
class Stored {
public:
    using Bits = typename UnsignedOfSize<sizeof(T)>::type;

    Stored() = default;
    Stored(T value) { Set(value); }  // NOLINT: converts like the value it stores
    Stored& operator=(T value) {
        Set(value);
        return *this;
    }

    T Get() const {
        Bits bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            bits = static_cast<Bits>((u64{bits} << 8) | mBytes[kBig ? i : sizeof(T) - 1 - i]);
        }
        return std::bit_cast<T>(bits);
    }
    void Set(T value) {
        auto bits = std::bit_cast<Bits>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            mBytes[kBig ? sizeof(T) - 1 - i : i] = static_cast<unsigned char>(bits & 0xFF);
            bits = static_cast<Bits>(u64{bits} >> 8);
        }
    }
    operator T() const { return Get(); }  // NOLINT: reads like the value it stores

    const unsigned char* Bytes() const { return mBytes; }

private:
    unsigned char mBytes[sizeof(T)] = {};
};

}  // namespace Detail

// The unsigned value of 1 to 4 big-endian bytes (3 give a 24-bit value); 0 for other widths.
inline u32 big_get(const void* p, s32 bytes) {
    return bytes >= 1 && bytes <= 4 ? static_cast<u32>(Detail::GetBytes(p, bytes, true)) : 0;
}
// The value of 1 to 8 big-endian bytes; 0 for other widths.
inline u64 big_get64(const void* p, s32 bytes) {
    return bytes >= 1 && bytes <= 8 ? Detail::GetBytes(p, bytes, true) : 0;
}
// As big_get, little-endian.
inline u32 little_get(const void* p, s32 bytes) {
    return bytes >= 1 && bytes <= 4 ? static_cast<u32>(Detail::GetBytes(p, bytes, false)) : 0;
}
// (a << 24) | (b << 16) | (c << 8) | d: a four-character identifier as a big-endian word.
constexpr u32 make_id32(u8 a, u8 b, u8 c, u8 d) {
    return (u32{a} << 24) | (u32{b} << 16) | (u32{c} << 8) | u32{d};
}

// Writers of the same widths (the low `bytes` bytes of value, 1 to 8); other widths write nothing.
inline void big_put(void* p, u64 value, s32 bytes) {
    if (bytes < 1 || bytes > 8) {
        return;
    }
    auto* b = static_cast<unsigned char*>(p);
    for (s32 i = bytes - 1; i >= 0; --i) {
        b[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

inline void little_put(void* p, u64 value, s32 bytes) {
    if (bytes < 1 || bytes > 8) {
        return;
    }
    auto* b = static_cast<unsigned char*>(p);
    for (s32 i = 0; i < bytes; ++i) {
        b[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

template <Detail::Field T>
using Big = Detail::Stored<T, true>;
template <Detail::Field T>
using Little = Detail::Stored<T, false>;

using BigU16 = Big<u16>;
using BigU32 = Big<u32>;
using BigU64 = Big<u64>;
using BigS16 = Big<s16>;
using BigS32 = Big<s32>;
using BigF32 = Big<f32>;
using LittleU16 = Little<u16>;
using LittleU32 = Little<u32>;
using LittleS32 = Little<s32>;

static_assert(sizeof(BigU32) == 4 && alignof(BigU32) == 1);
static_assert(std::is_trivially_copyable_v<BigU32>);

// Copies sizeof(T) bytes at `offset` of a block of `blockSize` bytes into `out`. False, leaving `out`
// untouched, when the range does not lie inside the block. T is a structure of byte-order fields.
template <typename T>
bool Read(const void* block, std::size_t blockSize, std::size_t offset, T& out) {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) == 1,
                  "file structures are built from byte-order fields only");
    if (block == nullptr || offset > blockSize || blockSize - offset < sizeof(T)) {
        return false;
    }
    std::memcpy(&out, static_cast<const unsigned char*>(block) + offset, sizeof(T));
    return true;
}

}  // namespace Zeph::Endian
