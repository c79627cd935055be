/*
 * Serves text storage from free lists of fixed-size blocks, builds the string operations on it,
 * and adds a path trimmer and a byte hash. A string asks the one shared pool for a block, keeps
 * the granted size beside the pointer and hands both back on release; the size alone leads the
 * pool to the right free list. A string sets the pool up on the default allocator if nothing did
 * so before. Pool blocks return to the parent only at shut down, so no string may use pooled text
 * after that.
 */
#include "Kettra/Common/String.h"

#include <cstring>

#include "Allocator/TagValuePair.h"
#include "Common/PlatformTrace.h"
#include "Kettra/Common/DefaultIAllocator.h"

constinit StringAllocator StringAllocator::s_stringAllocator;
constinit String String::s_NullString;

namespace {

constexpr u32 kSmallestBucket = 16;
constexpr u32 kDefaultMaxPoolAllocSize = 256;
constexpr u32 kDefaultPoolSize = 16384;

void EnsureStringAllocator() {
    // A null allocator marks a pool that is not set up, so the first text built after a shut down
    // sets it up again.
    if (StringAllocator::s_stringAllocator.m_pAllocator == nullptr) {
        StringAllocator::Initialize(Kettra::Common::DefaultIAllocator::GetSingletonPtr(), kDefaultMaxPoolAllocSize,
                                    kDefaultPoolSize);
    }
}

void StoreLink(char* entry, char* next) { std::memcpy(entry, &next, sizeof next); }

char* LoadLink(const char* entry) {
    char* next;
    std::memcpy(&next, entry, sizeof next);
    return next;
}

}  // namespace

// ---- StringAllocator

StringAllocator::~StringAllocator() { _Shutdown(&DefaultLeakReportFN); }

void StringAllocator::Initialize(Zeph::Allocator::IAllocator* parent, u32 maxPoolAllocSize, u32 poolSize) {
    s_stringAllocator._Initialize(parent, maxPoolAllocSize, poolSize);
}

void StringAllocator::DefaultLeakReportFN(const char*, u32) {}

void StringAllocator::_Initialize(Zeph::Allocator::IAllocator* parent, u32 maxPoolAllocSize, u32 poolSize) {
    // The fields are overwritten without returning what they held, so a pool in use must be shut
    // down first. The reference taken here is the one _Shutdown releases.
    m_pAllocator = parent;
    if (parent != nullptr) {
        parent->AddRef();
    }
    m_poolSize = poolSize;
    m_maxPoolAllocSize = maxPoolAllocSize;
    m_nBuckets = 0;
    // Halving only counts the buckets: 256, 128, 64, 32, 16 gives 5. Starting at 300 also gives 5,
    // so the largest bucket is still 256 and requests of 257 to 300 bytes go to the parent.
    for (u32 size = maxPoolAllocSize; size >= kSmallestBucket; size >>= 1) {
        ++m_nBuckets;
    }
    m_bucketArr = nullptr;
    if (m_nBuckets == 0 || parent == nullptr) {
        return;
    }
    const Zeph::TagValuePair name(Zeph::kTagAllocationName, "StringAllocator::_Initialize");
    m_bucketArr = static_cast<CharDataBucket*>(parent->Alloc(m_nBuckets * sizeof(CharDataBucket), name));
    if (m_bucketArr == nullptr) {
        PlatformTrace("StringAllocator::_Initialize - WARNING no memory for %u buckets\n", m_nBuckets);
        // With no buckets but an allocator still set, requests go straight to the parent.
        m_nBuckets = 0;
        return;
    }
    for (u32 i = 0; i < m_nBuckets; ++i) {
        const u32 allocSize = kSmallestBucket << i;
        m_bucketArr[i] = CharDataBucket{allocSize, poolSize / allocSize, nullptr, nullptr};
    }
}

// Picks the smallest bucket that fits. A granted size leads back to the bucket that granted it,
// and a size that found no bucket finds none again, which lets _Free work from the size alone.
StringAllocator::CharDataBucket* StringAllocator::BucketFor(u32 size) {
    if (size > m_maxPoolAllocSize) {
        return nullptr;
    }
    for (u32 i = 0; i < m_nBuckets; ++i) {
        // A bucket whose pool block cannot hold one entry would never serve anything.
        if (m_bucketArr[i].allocSize >= size && m_bucketArr[i].numPoolEntries != 0) {
            return &m_bucketArr[i];
        }
    }
    return nullptr;
}

char* StringAllocator::_Alloc(u32& size) {
    // The largest u32 is refused because adding the NUL would wrap the size to 0.
    if (m_pAllocator == nullptr || size == 0xFFFFFFFFu) {
        return nullptr;
    }
    const u32 n = size + 1;
    const Zeph::TagValuePair name(Zeph::kTagAllocationName, "StringAllocator::_Alloc");
    CharDataBucket* bucket = BucketFor(n);
    if (bucket == nullptr) {
        char* block = static_cast<char*>(m_pAllocator->Alloc(n, name));
        if (block == nullptr) {
            PlatformTrace("StringAllocator::_Alloc - WARNING no memory for %u bytes\n", n);
            return nullptr;
        }
        size = n;
        return block;
    }
    if (bucket->pFreeList == nullptr) {
        auto* pool = static_cast<CharDataPool*>(m_pAllocator->Alloc(m_poolSize + sizeof(CharDataPool), name));
        if (pool == nullptr) {
            PlatformTrace("StringAllocator::_Alloc - WARNING no memory for a pool of %u bytes\n", m_poolSize);
            return nullptr;
        }
        pool->gcCount = 0;
        pool->pNext = bucket->pPoolList;
        bucket->pPoolList = pool;
        char* first = reinterpret_cast<char*>(pool + 1);
        // Chains the entries in address order, so a fresh block is handed out from its start.
        // BucketFor skips buckets with 0 entries, so the count minus 1 cannot wrap.
        for (u32 i = 0; i + 1 < bucket->numPoolEntries; ++i) {
            StoreLink(first + i * bucket->allocSize, first + (i + 1) * bucket->allocSize);
        }
        StoreLink(first + (bucket->numPoolEntries - 1) * bucket->allocSize, nullptr);
        bucket->pFreeList = first;
    }
    char* entry = bucket->pFreeList;
    bucket->pFreeList = LoadLink(entry);
    size = bucket->allocSize;
    return entry;
}

void StringAllocator::_Free(char* block, u32 size) {
    if (block == nullptr || m_pAllocator == nullptr) {
        return;
    }
    CharDataBucket* bucket = BucketFor(size);
    if (bucket == nullptr) {
        m_pAllocator->Free(block, size);
        return;
    }
    StoreLink(block, bucket->pFreeList);
    bucket->pFreeList = block;
}

void StringAllocator::_Shutdown(LeakReportFn) {
    if (m_pAllocator == nullptr) {
        return;
    }
    // The pool lists hang off the bucket array, so the array goes back after them, and the parent
    // is released once nothing is left to free.
    for (u32 i = 0; i < m_nBuckets; ++i) {
        for (CharDataPool* pool = m_bucketArr[i].pPoolList; pool != nullptr;) {
            CharDataPool* next = pool->pNext;
            m_pAllocator->Free(pool, m_poolSize + sizeof(CharDataPool));
            pool = next;
        }
    }
    if (m_bucketArr != nullptr) {
        m_pAllocator->Free(m_bucketArr, m_nBuckets * sizeof(CharDataBucket));
    }
    m_pAllocator->Release();
    m_pAllocator = nullptr;
    m_poolSize = 0;
    m_nBuckets = 0;
    m_maxPoolAllocSize = 0;
    m_bucketArr = nullptr;
}

// ---- String

String::String(const char* text) {
    EnsureStringAllocator();
    if (text != nullptr) {
        Construct(text, static_cast<u32>(std::strlen(text)));
    }
}

String::String(const String& other) {
    if (other.m_len != 0) {
        Construct(other.m_pCStr, other.m_len);
    }
}

String& String::operator=(const String& other) {
    // Self-assignment is skipped, as Release would give away the text about to be copied.
    if (this != &other) {
        Release();
        if (other.m_len != 0) {
            Construct(other.m_pCStr, other.m_len);
        }
    }
    return *this;
}

String::~String() { Release(); }

void String::Release() {
    if (m_pCStr != nullptr) {
        StringAllocator::s_stringAllocator._Free(m_pCStr, m_allocLen);
    }
    m_pCStr = nullptr;
    m_len = 0;
    m_allocLen = 0;
}

void String::Construct(const char* text, u32 length) {
    EnsureStringAllocator();
    // Storage of an earlier text goes back to the pool, but only after the copy, since the new text
    // may be part of the old one.
    char* const old = m_pCStr;
    const u32 oldAllocLen = m_allocLen;
    m_pCStr = nullptr;
    m_len = 0;
    m_allocLen = 0;
    // When there is nothing to store or no memory, the fields stay cleared and the string ends up
    // empty; the earlier text is not restored.
    if (text != nullptr && length != 0) {
        u32 granted = length;
        char* block = StringAllocator::s_stringAllocator._Alloc(granted);
        if (block != nullptr) {
            std::memcpy(block, text, length);
            block[length] = '\0';
            m_pCStr = block;
            m_len = length;
            m_allocLen = granted;
        }
    }
    if (old != nullptr) {
        StringAllocator::s_stringAllocator._Free(old, oldAllocLen);
    }
}

String& String::append(const char* text) {
    EnsureStringAllocator();
    if (text == nullptr || text[0] == '\0') {
        return *this;
    }
    const auto n = static_cast<u32>(std::strlen(text));
    if (m_allocLen == 0) {
        Construct(text, n);
        return *this;
    }
    // Strictly less keeps a byte for the NUL: with 16 granted, 10 + 4 = 14 fits in place, but 14 +
    // 2 = 16 moves to a 32-byte block. The sum is 64-bit so it cannot wrap.
    if (u64{m_len} + n < m_allocLen) {
        std::memcpy(m_pCStr + m_len, text, n);
    } else {
        if (u64{m_len} + n >= 0xFFFFFFFFu) {
            return *this;
        }
        u32 granted = m_len + n;
        char* block = StringAllocator::s_stringAllocator._Alloc(granted);
        if (block == nullptr) {
            return *this;
        }
        std::memcpy(block, m_pCStr, m_len);
        std::memcpy(block + m_len, text, n);
        // The old block goes back only after both copies, since text may point into it.
        StringAllocator::s_stringAllocator._Free(m_pCStr, m_allocLen);
        m_pCStr = block;
        m_allocLen = granted;
    }
    m_len += n;
    m_pCStr[m_len] = '\0';
    return *this;
}

void String::downcase() {
    for (u32 i = 0; i < m_len; ++i) {
        if (m_pCStr[i] >= 'A' && m_pCStr[i] <= 'Z') {
            m_pCStr[i] = static_cast<char>(m_pCStr[i] + 32);
        }
    }
}

// ---- Text functions

char* TrimNameFromPath(const char* path, char* out) {
    out[0] = '\0';
    if (path == nullptr) {
        return out;
    }
    // Scans back from the NUL and stops at index 0 without testing it: dir/sub\name.ext stops at 7
    // and the name starts at 8, while /root.txt keeps its slash and gives /root.
    std::size_t position = std::strlen(path);
    while (position != 0 && path[position] != '\\' && path[position] != '/') {
        --position;
    }
    const char* name = position == 0 ? path : path + position + 1;
    constexpr int kMaxName = 57;
    int copied = 0;
    while (copied < kMaxName && name[copied] != '\0' && name[copied] != '.') {
        out[copied] = name[copied];
        ++copied;
    }
    out[copied] = '\0';
    return out;
}

namespace Kettra::Common {

u32 HashMem_SDBM(const void* data, int length) {
    if (data == nullptr || length <= 0) {
        return 0;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    u32 h = 0;
    for (int i = 0; i < length; ++i) {
        // The shifts and the subtraction multiply h by 65599 (65536 + 64 - 1), modulo 2^32. For
        // "ab", h is 97 after the first byte and 98 + 97 * 65599 = 6363201 after the second.
        h = bytes[i] + (h << 6) + (h << 16) - h;
    }
    return h;
}

}  // namespace Kettra::Common
