/*
 * Supplies the helpers the library shares: the allocator pointer with its two wrappers, the
 * signature over saved data, the name matcher and the narrow-to-wide text conversion. Wildcard
 * hands its strings to Evaluate, which peels the operators off the pattern and leaves the plain
 * pieces to Match. AllocMem and FreeMemSize work through gAllocator, which must be set before the
 * first allocation; until then AllocMem returns null.
 */
#include "cmn/VellicUtils.h"

#include <cstring>
#include <string_view>

#include "Allocator/TagValuePair.h"
#include "cmn/SystemInterface.h"

namespace Vellic {
Zeph::Allocator::IAllocator* gAllocator = nullptr;
}  // namespace Vellic

namespace VellicUtils {

u32 _CalcSignature(const void* data, u32 length) {
    if (data == nullptr || length < 4) return 0;
    const auto* bytes = static_cast<const u8*>(data);
    // The first four bytes are packed big-endian and inverted, and the loop brings in the rest
    // from index 4. With exactly four bytes the loop does not run and the two inversions cancel,
    // so 00 00 00 01 gives 1.
    u32 reg = ((u32{bytes[0]} << 24) | (u32{bytes[1]} << 16) | (u32{bytes[2]} << 8) | bytes[3]) ^ 0xFFFFFFFFu;
    for (u32 i = 4; i < length; ++i) reg = ((reg << 8) | bytes[i]) ^ crctab[reg >> 24];
    return reg ^ 0xFFFFFFFFu;
}

namespace {

// One pattern without operators, from the start; "*" tries the shortest run first.
bool Match(std::string_view name, std::string_view pattern) {
    while (!pattern.empty()) {
        const char p = pattern.front();
        if (p == '*') {
            for (std::size_t skip = 0; skip <= name.size(); ++skip) {
                if (Match(name.substr(skip), pattern.substr(1))) return true;
            }
            return false;
        }
        if (name.empty()) return false;
        const char c = name.front();
        const bool one = p == '?' || (p == '#' ? c >= '0' && c <= '9' : p == c);
        if (!one) return false;
        name.remove_prefix(1);
        pattern.remove_prefix(1);
    }
    return name.empty();
}

bool Evaluate(std::string_view name, std::string_view pattern) {
    // Splitting at the last operator makes the evaluation run from the left: "a*|b*&*1" is (a* or
    // b*) and *1. The right piece holds no operator, so Match is enough for it. The operator
    // characters themselves can therefore not be matched literally.
    const std::size_t at = pattern.find_last_of("&|!~^");
    if (at == std::string_view::npos) return Match(name, pattern);
    const bool left = Evaluate(name, pattern.substr(0, at));
    const bool right = Match(name, pattern.substr(at + 1));
    switch (pattern[at]) {
        case '&': return left && right;
        case '^': return left != right;
        default: return left || right;  // | ! ~
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool Wildcard(const char* name, const char* pattern) {
    if (name == nullptr || pattern == nullptr) return false;
    return Evaluate(name, pattern);
}

void Ascii2Unicode(char16_t* destination, const char* source) {
    if (destination == nullptr) return;
    std::size_t out = 0;
    for (std::size_t i = 0; source != nullptr && source[i] != '\0'; ++i) {
        if (source[i] == '\\' && source[i + 1] == 'x') {
            int value = 0;
            int digits = 0;
            for (; digits < 4; ++digits) {
                const int d = HexDigit(source[i + 2 + digits]);  // stops at the terminator, which is no digit
                if (d < 0) break;
                value = value * 16 + d;
            }
            if (digits == 4) {
                destination[out++] = static_cast<char16_t>(value);
                // With the loop's own step this passes the six characters of the escape. An
                // incomplete one, such as "\x41" at the end of the text, is copied as it stands.
                i += 5;
                continue;
            }
        }
        destination[out++] = static_cast<char16_t>(static_cast<u8>(source[i]));
    }
    destination[out] = 0;
}

void* AllocMem(u32 size, const char* name, u32 alignment) {
    if (Vellic::gAllocator == nullptr) return nullptr;
    Zeph::TagValuePair tags(Zeph::kTagAllocationName, name);
    const Zeph::TagValuePair align(Zeph::kTagAlignment, alignment);
    tags.mNext = &align;
    return Vellic::gAllocator->Alloc(size, tags);
}

void FreeMemSize(void* pointer, u32 size) {
    if (pointer != nullptr && Vellic::gAllocator != nullptr) Vellic::gAllocator->Free(pointer, size);
}

}  // namespace VellicUtils
