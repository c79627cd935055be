/*
 * Supplies the engine's allocation hook, C-library wrappers, name hashes and bounded text stream.
 * Allocations pass through the one global allocator, so it has to be installed before the first
 * FEngMalloc and stay until the last block is freed. The stream's text and number operators funnel
 * into Write, which holds the bounds rule.
 */
#include "FEngModule/FEng/FEngStandard.h"

#include <cmath>
#include <cstring>

#include "Allocator/ITaggedAllocator.h"
#include "Allocator/TagValuePair.h"
#include "Common/PlatformTrace.h"

Zeph::Allocator::ITaggedAllocator* gpAllocator = nullptr;

void InitFEngMemoryPool(Zeph::Allocator::ITaggedAllocator* allocator) { gpAllocator = allocator; }

void CloseFEngMemoryPool() { gpAllocator = nullptr; }

void* FEngMalloc(std::size_t size) {
    if (gpAllocator == nullptr) {
        PlatformTrace("FEngMalloc - WARNING no allocator installed for %zu bytes", size);
        return nullptr;
    }
    // The allocator takes a 32-bit size; a larger request would be cut down by the cast and yield
    // a block that is too small.
    if (size > 0xFFFFFFFFu) {
        return nullptr;
    }
    const Zeph::TagValuePair tag(Zeph::kTagAllocationName, static_cast<const void*>("FEng::"));
    return gpAllocator->Alloc(static_cast<u32>(size), tag);
}

void FEngFree(void* block) {
    // Without an allocator the call does nothing, so blocks must be freed before
    // CloseFEngMemoryPool.
    if (block != nullptr && gpAllocator != nullptr) {
        gpAllocator->Free(block, 0);
    }
}

void* FEngMemCpy(void* dst, const void* src, std::size_t n) { return std::memcpy(dst, src, n); }
void* FEngMemSet(void* dst, int value, std::size_t n) { return std::memset(dst, value, n); }
void* FEngMemMove(void* dst, const void* src, std::size_t n) { return std::memmove(dst, src, n); }
char* FEngStrCpy(char* dst, const char* src) { return std::strcpy(dst, src); }
std::size_t FEngStrLen(const char* text) { return std::strlen(text); }
int FEngStrCmp(const char* a, const char* b) { return std::strcmp(a, b); }

int FEngStrICmp(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int ca = static_cast<unsigned char>(FELowerCase(*a));
        const int cb = static_cast<unsigned char>(FELowerCase(*b));
        // Stops at the first difference or when both strings end; the sign of the result orders
        // them by unsigned lower-case bytes.
        if (ca != cb || ca == 0) {
            return ca - cb;
        }
    }
}

char* FEngStrDup(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const std::size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(FEngMalloc(n));
    if (copy != nullptr) {
        std::memcpy(copy, text, n);
    }
    return copy;
}

float FEngAbs(float x) { return x < 0.0f ? -x : x; }
float FEngSqrt(float x) { return x == 0.0f ? 0.0f : std::sqrt(x); }
float FEngInvSqrt(float x) { return 1.0f / std::sqrt(x); }
float FEngSin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float FEngACos(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }

namespace {

// Arithmetic wraps at 32 bits. For "a" the plain hash is 0xFFFFFFFF * 33 + 97 = 0x40, and the
// upper-case one, using 65, is 0x20.
template <bool Upper>
u32 HashText(const char* text) {
    u32 h = 0xFFFFFFFFu;
    if (text == nullptr) {
        return h;
    }
    for (; *text != 0; ++text) {
        u32 b = static_cast<unsigned char>(*text);
        if (Upper && b >= 'a' && b <= 'z') {
            b -= 'a' - 'A';
        }
        h = h * 33u + b;
    }
    return h;
}

}  // namespace

u32 FEHash(const char* text) { return HashText<false>(text); }
u32 FEHashUpper(const char* text) { return HashText<true>(text); }

void FEMemStream::Write(const void* data, u32 n) {
    // A write goes in whole or not at all, and the strict comparison leaves the last byte for an
    // end mark: with Len 24 and Pos 20, 3 bytes fit and 4 do not. The 64-bit sum cannot wrap.
    if (pBuf != nullptr && static_cast<u64>(Pos) + n < Len) {
        std::memcpy(pBuf + Pos, data, n);
    }
    Pos += n;
}

FEMemStream& FEMemStream::operator<<(const char* text) {
    if (text != nullptr) {
        Write(text, static_cast<u32>(std::strlen(text)));
    }
    return *this;
}

FEMemStream& FEMemStream::operator<<(char c) {
    Write(&c, 1);
    return *this;
}

FEMemStream& FEMemStream::operator<<(u32 value) {
    // Ten digits hold the largest value, 4294967295. They come out lowest first and are reversed
    // before writing.
    char digits[10];
    u32 count = 0;
    for (; value != 0; value /= 10) {
        digits[count++] = static_cast<char>('0' + value % 10);
    }
    for (u32 i = 0; i < count / 2; ++i) {
        const char c = digits[i];
        digits[i] = digits[count - 1 - i];
        digits[count - 1 - i] = c;
    }
    Write(digits, count);
    return *this;
}
