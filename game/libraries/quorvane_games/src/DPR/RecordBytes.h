#pragma once
// Field-by-field big-endian packing of the progression records: each record builds its stored bytes in
// a buffer of its exact size, in stream order, so that no struct layout reaches the save data.
#include <cstddef>

#include "Common/Endian.h"
#include "platform/types.h"

class RecordBytesWriter {
public:
    explicit RecordBytesWriter(unsigned char* bytes) : mBytes(bytes) {}
    void Bool(bool value) { mBytes[mPosition++] = value ? 1 : 0; }
    void U32(u32 value) {
        Zeph::Endian::big_put(mBytes + mPosition, value, 4);
        mPosition += 4;
    }
    void S32(s32 value) { U32(static_cast<u32>(value)); }
    std::size_t Position() const { return mPosition; }

private:
    unsigned char* mBytes;
    std::size_t mPosition = 0;
};

class RecordBytesReader {
public:
    explicit RecordBytesReader(const unsigned char* bytes) : mBytes(bytes) {}
    // Whatever byte was stored: a stored boolean is not range-checked.
    bool Bool() { return mBytes[mPosition++] != 0; }
    u32 U32() {
        const u32 value = Zeph::Endian::big_get(mBytes + mPosition, 4);
        mPosition += 4;
        return value;
    }
    s32 S32() { return static_cast<s32>(U32()); }
    std::size_t Position() const { return mPosition; }

private:
    const unsigned char* mBytes;
    std::size_t mPosition = 0;
};
