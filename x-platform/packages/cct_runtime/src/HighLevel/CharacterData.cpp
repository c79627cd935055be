#include "kettra_rt_cct/ChrCntl.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

constexpr u32 kBankHeaderSize = sizeof(ChrCntl_MotionBankHeader_s);

// The banks registered with each initialised character, most recent last. The character's own
// run-time tables come with the full runtime; this is what the state queries need.
std::unordered_map<const ChrCntl_ChrInfo_s*, std::vector<const ChrCntl_MotionBankHeader_s*>>& Characters() {
    static std::unordered_map<const ChrCntl_ChrInfo_s*, std::vector<const ChrCntl_MotionBankHeader_s*>> characters;
    return characters;
}

const u8* Bytes(const void* p) { return static_cast<const u8*>(p); }

// The text at `offset` when it ends inside the `size` bytes of the blob; otherwise null.
const char* TextAt(const void* blob, u32 size, u32 offset) {
    if (offset >= size || std::memchr(Bytes(blob) + offset, 0, size - offset) == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<const char*>(Bytes(blob) + offset);
}

}  // namespace

s32 Character_HookUpPointers(void*) { return 1; }

s32 ChrCntl_Motion_HookUpBankPointers(void* bankHeader, u32 size) {
    if (bankHeader == nullptr || size < kBankHeaderSize) {
        return 0;
    }
    const u8* bank = Bytes(bankHeader);
    // The list is read byte by byte: it need not be aligned.
    u32 entry = Zeph::Endian::big_get(bank, 4);
    for (;; entry += 4) {
        if (entry > size - 4) {
            return 0;
        }
        const u32 target = Zeph::Endian::big_get(bank + entry, 4);
        if (target == 0) {
            break;
        }
        if (target > size - 4) {
            return 0;
        }
    }
    const auto* header = static_cast<const ChrCntl_MotionBankHeader_s*>(bankHeader);
    const s32 numStates = header->numStates;
    const u32 states = header->states;
    if (numStates < 0 || (numStates > 0 && (states > size || u64(numStates) * 4 > size - states))) {
        return 0;
    }
    for (s32 i = 0; i < numStates; ++i) {
        const u32 ref = Zeph::Endian::big_get(bank + states + 4 * u32(i), 4);
        if (ref > size || size - ref < sizeof(ChrCntl_StateRef_s) ||
            TextAt(bank, size, Zeph::Endian::big_get(bank + ref, 4)) == nullptr) {
            return 0;
        }
    }
    return 1;
}

const char* ChrCntl_Motion_GetStateName(const ChrCntl_MotionBankHeader_s* bank, s32 index) {
    if (bank == nullptr || index < 0 || index >= bank->numStates) {
        return nullptr;
    }
    const u8* base = Bytes(bank);
    const u32 ref = Zeph::Endian::big_get(base + u32{bank->states} + 4 * u32(index), 4);
    return reinterpret_cast<const char*>(base + Zeph::Endian::big_get(base + ref, 4));
}

void Character_RegisterMotionBank(ChrCntl_MotionBankHeader_s* bank, ChrCntl_ChrInfo_s* character) {
    auto it = Characters().find(character);
    if (bank != nullptr && it != Characters().end()) {
        it->second.push_back(bank);
    }
}

s32 Character_UnregisterMotionBank(ChrCntl_MotionBankHeader_s* bank, ChrCntl_ChrInfo_s* character) {
    auto it = Characters().find(character);
    if (it != Characters().end()) {
        auto& banks = it->second;
        auto found = std::find(banks.rbegin(), banks.rend(), bank);
        if (found != banks.rend()) {
            banks.erase(std::next(found).base());
        }
    }
    return 0;
}

namespace Zeph::CCT {

void Character_Init(ChrCntl_ChrInfo_s* character, Zeph::Allocator::IAllocator*) {
    if (character != nullptr) {
        Characters()[character].clear();
    }
}

void Character_DeInit(ChrCntl_ChrInfo_s* character, Zeph::Allocator::IAllocator*) { Characters().erase(character); }

s32 Character_MakeStateId(const char* name) {
    if (name == nullptr) {
        return 0;
    }
    u32 h = 0;
    for (; *name != '\0'; ++name) {
        u32 c = static_cast<u8>(*name);
        if (c >= 'A' && c <= 'Z') {
            c += 32;
        }
        h = h * 65599u + c;
    }
    return static_cast<s32>(h);
}

bool Character_IsValidStateId(ChrCntl_ChrInfo_s* character, int id) {
    auto it = Characters().find(character);
    if (it == Characters().end()) {
        return false;
    }
    for (const ChrCntl_MotionBankHeader_s* bank : it->second) {
        for (s32 i = 0; i < bank->numStates; ++i) {
            if (Character_MakeStateId(ChrCntl_Motion_GetStateName(bank, i)) == id) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace Zeph::CCT
