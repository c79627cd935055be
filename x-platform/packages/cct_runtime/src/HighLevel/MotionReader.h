#pragma once
// One bounded reader over a motion's data: every decoder reads through it, so no decode reads outside
// the motion. A read past the end yields 0 and marks the reader failed; the decode then gives no pose.
#include <bit>
#include <cstddef>

#include "platform/types.h"

namespace Zeph::CCT {

class MotionReader {
public:
    MotionReader() = default;
    MotionReader(const u8* begin, u32 size) : m_begin(begin), m_size(begin != nullptr ? size : 0) {}

    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }
    u32 Position() const { return m_pos; }
    u32 Size() const { return m_size; }
    u32 Remaining() const { return m_size - m_pos; }
    // Moves to `offset` from the start; false (and failed) when it lies past the end.
    bool Seek(u64 offset) {
        if (!m_ok || offset > m_size) {
            m_ok = false;
            return false;
        }
        m_pos = u32(offset);
        return true;
    }
    bool Skip(u64 bytes) { return Seek(u64{m_pos} + bytes); }
    // A reader over `size` bytes from `offset`, at its start; a failed, empty one when they lie past the end.
    MotionReader Sub(u64 offset, u64 size) const {
        if (!m_ok || offset > m_size || size > m_size - offset) {
            MotionReader failed;
            failed.m_ok = false;
            return failed;
        }
        return MotionReader(m_begin + offset, u32(size));
    }

    u8 U8() { return u8(Take(1, false)); }
    u16 LE16() { return u16(Take(2, false)); }
    u32 LE32() { return u32(Take(4, false)); }
    u16 BE16() { return u16(Take(2, true)); }
    s16 BES16() { return s16(Take(2, true)); }
    u32 BE32() { return u32(Take(4, true)); }
    f32 LEF32() { return std::bit_cast<f32>(LE32()); }
    f32 BEF32() { return std::bit_cast<f32>(BE32()); }
    // Three bytes b0 b1 b2 forming the upper 24 bits of a single: b2 << 24 | b1 << 16 | b0 << 8.
    f32 F24() { return std::bit_cast<f32>(u32(Take(3, false)) << 8); }

private:
    u64 Take(u32 bytes, bool big) {
        if (!m_ok || bytes > m_size - m_pos) {
            m_ok = false;
            return 0;
        }
        u64 value = 0;
        for (u32 i = 0; i < bytes; ++i) {
            value = (value << 8) | m_begin[m_pos + (big ? i : bytes - 1 - i)];
        }
        m_pos += bytes;
        return value;
    }

    const u8* m_begin = nullptr;
    u32 m_size = 0;
    u32 m_pos = 0;
    bool m_ok = true;
};

}  // namespace Zeph::CCT
