#pragma once
// Small static lookup tables of their users (effect tokens and members, heap names). The tables do
// not own their arrays or texts. Every lookup is a linear scan in array order.
#include "platform/types.h"

struct sKeyValue {
    u32 mKey;
    u32 mValue;
};

class cKeyValueTable {
public:
    // The value of the first record with this key, or 0.
    u32 GetValue(u32 key) const;

    u32 mCount = 0;
    const sKeyValue* mpData = nullptr;
};

struct sKeyString {
    u32 mKey;
    const char* mpString;  // may be null
    u32 mHash;             // ELF hash of mpString, filled by BuildHashes
};

class cKeyStringTable {
public:
    // Fills every record's hash; called once by the table's owner before the first lookup.
    void BuildHashes();
    // The key of the first record whose text equals `text` ignoring ASCII case; 0 for a null text or
    // when none matches (so a key of 0 cannot be told apart from not found).
    u32 GetKey(const char* text) const;
    // The text of the first record with this key, or null.
    const char* GetpString(u32 key) const;

    u32 mCount = 0;
    sKeyString* mpData = nullptr;
};
