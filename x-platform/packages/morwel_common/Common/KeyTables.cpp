/*
 * Linear lookups over arrays supplied by the tables' users. A string table goes from text to key
 * by comparing hashes first and texts second, so GetKey depends on BuildHashes having run; the
 * opposite direction, and the value table, compare keys alone and need no hashes.
 */
#include "Common/KeyTables.h"

#include "Common/ELFHASH.h"
#include "Common/PlatformTrace.h"

namespace {

bool EqualIgnoringAsciiCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char ca = *a;
        char cb = *b;
        if (ca >= 'A' && ca <= 'Z') {
            ca = static_cast<char>(ca + 32);
        }
        if (cb >= 'A' && cb <= 'Z') {
            cb = static_cast<char>(cb + 32);
        }
        if (ca != cb) {
            return false;
        }
        if (ca == '\0') {
            return true;
        }
    }
}

}  // namespace

u32 cKeyValueTable::GetValue(u32 key) const {
    for (u32 i = 0; i < mCount && mpData != nullptr; ++i) {
        if (mpData[i].mKey == key) {
            return mpData[i].mValue;
        }
    }
    return 0;
}

void cKeyStringTable::BuildHashes() {
    for (u32 i = 0; i < mCount && mpData != nullptr; ++i) {
        // A record without text keeps whatever hash it had; GetKey's own null check keeps it from
        // matching.
        if (mpData[i].mpString == nullptr) {
            PlatformTrace("uh oh\n");
            continue;
        }
        mpData[i].mHash = ELFHASH::BuildHash(mpData[i].mpString, 0);
    }
}

u32 cKeyStringTable::GetKey(const char* text) const {
    if (text == nullptr) {
        return 0;
    }
    const u32 hash = ELFHASH::BuildHash(text, 0);
    for (u32 i = 0; i < mCount && mpData != nullptr; ++i) {
        const sKeyString& record = mpData[i];
        // Different texts can share a hash, so the text comparison decides. Both steps fold A to Z
        // alike, so "Fire" finds "fire".
        if (record.mHash == hash && record.mpString != nullptr && EqualIgnoringAsciiCase(record.mpString, text)) {
            return record.mKey;
        }
    }
    return 0;
}

const char* cKeyStringTable::GetpString(u32 key) const {
    for (u32 i = 0; i < mCount && mpData != nullptr; ++i) {
        if (mpData[i].mKey == key) {
            return mpData[i].mpString;
        }
    }
    return nullptr;
}
