#pragma once
// A growable text whose storage comes from the process-wide string pool, and two text functions.
// Strings are built and destroyed on the main thread only.
#include "Allocator/IAllocator.h"
#include "platform/types.h"

// Blocks of power-of-two sizes from 16 bytes up to the largest pooled size, carved from pool blocks
// taken from the parent; larger requests go to the parent. Pool blocks are kept until shut down.
class StringAllocator {
public:
    struct CharDataPool {
        CharDataPool* pNext;
        u32 gcCount;
    };
    struct CharDataBucket {
        u32 allocSize;
        u32 numPoolEntries;
        CharDataPool* pPoolList;
        char* pFreeList;
    };
    using LeakReportFn = void (*)(const char* name, u32 size);

    constexpr StringAllocator() = default;
    ~StringAllocator();
    StringAllocator(const StringAllocator&) = delete;
    StringAllocator& operator=(const StringAllocator&) = delete;

    static void Initialize(Zeph::Allocator::IAllocator* parent, u32 maxPoolAllocSize, u32 poolSize);
    static void DefaultLeakReportFN(const char* name, u32 size);

    void _Initialize(Zeph::Allocator::IAllocator* parent, u32 maxPoolAllocSize, u32 poolSize);
    // A block for `size` characters and their NUL, or null; size receives the block's granted size.
    char* _Alloc(u32& size);
    // `size` is the granted size of the block.
    void _Free(char* block, u32 size);
    // Returns every pool block and the bucket array to the parent, releases it and forgets it.
    void _Shutdown(LeakReportFn report);

    Zeph::Allocator::IAllocator* m_pAllocator = nullptr;
    u32 m_poolSize = 0;
    u32 m_nBuckets = 0;
    u32 m_maxPoolAllocSize = 0;
    CharDataBucket* m_bucketArr = nullptr;

    static StringAllocator s_stringAllocator;

private:
    CharDataBucket* BucketFor(u32 size);
};

class String {
public:
    constexpr String() = default;
    explicit String(const char* text);
    String(const String& other);
    String& operator=(const String& other);
    ~String();

    // The first `length` characters of text (0 gives the empty string), replacing any earlier text.
    void Construct(const char* text, u32 length);
    String& append(const char* text);
    // 'A' to 'Z' become lower case.
    void downcase();

    const char* c_str() const { return m_pCStr != nullptr ? m_pCStr : ""; }
    u32 length() const { return m_len; }

    char* m_pCStr = nullptr;  // null when the string has no storage
    u32 m_len = 0;            // characters, without the NUL
    u32 m_allocLen = 0;       // granted block size; m_len < m_allocLen whenever there is storage

    static String s_NullString;

private:
    void Release();
};

// Copies the bare file name of a path (after the last '\' or '/', up to the first '.', at most 57
// characters) into out, which holds at least 58 bytes; returns out. A null path gives an empty text.
char* TrimNameFromPath(const char* path, char* out);

namespace Kettra::Common {

// SDBM hash of a byte range: h = b + (h << 6) + (h << 16) - h; 0 for null data or a length of 0 or less.
u32 HashMem_SDBM(const void* data, int length);

}  // namespace Kettra::Common
