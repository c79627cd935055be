/*
 * Copies bytes between a caller's buffer and the user of the stream, all or nothing: a request
 * that does not fit moves neither data nor position.
 */
#include "qd_core/MemoryStream.h"

#include <cstring>

MemoryInputStream::MemoryInputStream(const void* buffer, s32 length)
    : m_pBuffer(static_cast<const unsigned char*>(buffer)), m_pReadHead(m_pBuffer), m_Length(length) {}

s32 MemoryInputStream::Read(unsigned char* dst, s32 count) {
    // With a length of 10 and 8 bytes read, 2 remain, so a request for 4 returns 0.
    const s64 remaining = s64{m_Length} - (m_pReadHead - m_pBuffer);
    if (count <= 0 || count > remaining || dst == nullptr || m_pBuffer == nullptr) {
        return 0;
    }
    std::memcpy(dst, m_pReadHead, static_cast<std::size_t>(count));
    m_pReadHead += count;
    return count;
}

s32 MemoryInputStream::Read(void* dst, s32 count) { return Read(static_cast<unsigned char*>(dst), count); }

MemoryOutputStream::MemoryOutputStream(void* buffer, s32 length)
    : m_pBuffer(static_cast<unsigned char*>(buffer)), m_Length(length) {}

s32 MemoryOutputStream::Write(const unsigned char* src, s32 count) {
    // The sum is made in 64 bits because position plus count could overflow 32 bits and slip under
    // the length.
    if (count < 0 || s64{m_Position} + count > m_Length) {
        return -1;
    }
    if (m_pBuffer != nullptr && count > 0) {
        if (src == nullptr) {
            return -1;
        }
        std::memcpy(m_pBuffer + m_Position, src, static_cast<std::size_t>(count));
    }
    m_Position += count;
    return 0;
}
