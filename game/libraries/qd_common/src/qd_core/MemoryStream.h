#pragma once
// Streams over a caller's buffer; they never own it. An output stream over a null buffer only counts,
// so a serialiser can measure a record's size before writing it.
#include "platform/types.h"
#include "qd_core/Stream.h"

class MemoryInputStream : public InputStream {
public:
    MemoryInputStream(const void* buffer, s32 length);

    // A read that would pass the end returns 0 and leaves the head where it was; 0 bytes read as 0.
    s32 Read(unsigned char* dst, s32 count) override;
    s32 Read(void* dst, s32 count) override;

    s32 BytesRead() const { return static_cast<s32>(m_pReadHead - m_pBuffer); }

    const unsigned char* m_pBuffer;
    const unsigned char* m_pReadHead;
    s32 m_Length;
};

class MemoryOutputStream : public OutputStream {
public:
    // buffer may be null: then nothing is copied and only the position advances.
    MemoryOutputStream(void* buffer, s32 length);

    s32 Write(const unsigned char* src, s32 count) override;

    // Bytes written (or measured) so far.
    s32 BytesWritten() const { return m_Position; }
    // Where the next byte goes; null for a counting stream.
    unsigned char* GetWriteHead() const { return m_pBuffer != nullptr ? m_pBuffer + m_Position : nullptr; }

    unsigned char* m_pBuffer;
    // The head as an offset from m_pBuffer, so a counting stream never does arithmetic on null.
    s32 m_Position = 0;
    s32 m_Length;
};
