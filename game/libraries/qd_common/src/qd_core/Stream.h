#pragma once
// Byte streams through which save records serialise, not knowing where the bytes go.
#include "platform/types.h"

class InputStream {
public:
    // count bytes into dst; returns the bytes read (count), or 0 when they are not all there.
    virtual s32 Read(unsigned char* dst, s32 count) = 0;
    virtual s32 Read(void* dst, s32 count) = 0;
    virtual ~InputStream() = default;
};

class OutputStream {
public:
    // Returns 0 when the bytes were taken, -1 when they do not fit (nothing is written then).
    virtual s32 Write(const unsigned char* src, s32 count) = 0;
    virtual ~OutputStream() = default;
};
