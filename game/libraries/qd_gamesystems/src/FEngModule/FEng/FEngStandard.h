#pragma once
// The UI engine's own foundation: its allocator hook, thin C-library and maths wrappers, the name hashes
// and a bounded text stream. Everything the engine allocates goes through FEngMalloc/FEngFree (tag
// "FEng::"); the allocator must be installed with InitFEngMemoryPool before the first allocation.
// Main thread only.
#include <cstddef>
#include <new>

#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}

// The engine's allocator (the UI manager module hands it over at pre-initialisation).
extern Zeph::Allocator::ITaggedAllocator* gpAllocator;

void InitFEngMemoryPool(Zeph::Allocator::ITaggedAllocator* allocator);
void CloseFEngMemoryPool();

// Null when no allocator is installed or it has no memory.
void* FEngMalloc(std::size_t size);
void FEngFree(void* block);

void* FEngMemCpy(void* dst, const void* src, std::size_t n);
void* FEngMemSet(void* dst, int value, std::size_t n);
void* FEngMemMove(void* dst, const void* src, std::size_t n);
char* FEngStrCpy(char* dst, const char* src);
std::size_t FEngStrLen(const char* text);
int FEngStrCmp(const char* a, const char* b);
int FEngStrICmp(const char* a, const char* b);
// A copy of text in an FEngMalloc block; null for null text.
char* FEngStrDup(const char* text);

float FEngAbs(float x);
float FEngSqrt(float x);
float FEngInvSqrt(float x);
float FEngSin(float x);
float FEngACos(float x);

// Name hashes: h = 0xFFFFFFFF, then h = h * 33 + byte (unsigned). Null and "" give 0xFFFFFFFF.
// FEHash keys message and script identifiers; FEHashUpper (a-z folded up) keys package, object and
// library names.
u32 FEHash(const char* text);
u32 FEHashUpper(const char* text);
inline char FELowerCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Objects built with placement new in an FEngMalloc block are destroyed this way.
template <typename T>
void FEngDelete(T* object) {
    if (object != nullptr) {
        object->~T();
        FEngFree(object);
    }
}

// Writes into a bounded buffer; the last byte of the buffer is never written, and Pos advances by the
// full length in every case, so a stream without a buffer measures what would be written.
class FEMemStream {
public:
    FEMemStream() = default;
    FEMemStream(char* buffer, u32 length) : pBuf(buffer), Len(length) {}

    void Write(const void* data, u32 n);
    FEMemStream& operator<<(const char* text);
    FEMemStream& operator<<(char c);
    // Decimal without leading zeros; 0 writes nothing.
    FEMemStream& operator<<(u32 value);

    char* pBuf = nullptr;
    u32 Len = 0;
    u32 Pos = 0;
};
