#pragma once
// A profile's name, picture and whether the slot holds a profile. Stored form (66 bytes): the name as
// 32 big-endian UTF-16 units, the picture number (one signed byte), the in-use flag (one byte).
#include "Profile/ISaveData.h"
#include "platform/types.h"

class PlayerProfile_SaveData : public ISaveData {
public:
    static constexpr u32 kNameLength = 32;
    static constexpr u32 kSerialisedSize = kNameLength * 2 + 2;

    explicit PlayerProfile_SaveData(s32 profileIndex) : ISaveData(profileIndex) { SetDefaults(); }

    void Serialise(OutputStream& out) const override;
    // All or nothing. A stored name with no terminator among its 32 units reads as the empty name.
    bool Deserialise(InputStream& in) override;
    // Empty name, picture 0, not in use.
    void SetDefaults() override;

    // Copies at most 31 units of the name and terminates it; a null name is the empty name.
    void SetName(const char16_t* name);

    char16_t m_PlayerName[kNameLength];
    s8 m_ImageIndex;
    bool m_Used;
};

extern SaveDataArray<PlayerProfile_SaveData> gPlayerProfile_SaveData;
