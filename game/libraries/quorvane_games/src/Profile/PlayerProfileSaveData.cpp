/*
 * Converts a profile's name, picture number and in-use flag to and from a fixed 66-byte record,
 * and sets them to defaults or to a new name.
 */
#include "Profile/PlayerProfileSaveData.h"

#include "Common/Endian.h"
#include "Common/PlatformTrace.h"

SaveDataArray<PlayerProfile_SaveData> gPlayerProfile_SaveData;

void PlayerProfile_SaveData::Serialise(OutputStream& out) const {
    unsigned char bytes[kSerialisedSize];
    for (u32 i = 0; i < kNameLength; ++i) {
        Zeph::Endian::big_put(bytes + i * 2, m_PlayerName[i], 2);
    }
    // The 32 name units fill bytes 0 to 63, so the picture lands in byte 64 and the flag in byte
    // 65.
    bytes[kNameLength * 2] = static_cast<unsigned char>(m_ImageIndex);
    bytes[kNameLength * 2 + 1] = m_Used ? 1 : 0;
    out.Write(bytes, static_cast<s32>(kSerialisedSize));
}

bool PlayerProfile_SaveData::Deserialise(InputStream& in) {
    unsigned char bytes[kSerialisedSize];
    // Reading into a local buffer first keeps the fields untouched when the stream is short.
    if (in.Read(bytes, static_cast<s32>(kSerialisedSize)) != static_cast<s32>(kSerialisedSize)) {
        PlatformTrace("PlayerProfile_SaveData::Deserialise - WARNING profile %d: the stream does not hold the whole %u-byte record\n",
                      mProfileIndex, kSerialisedSize);
        return false;
    }
    bool terminated = false;
    for (u32 i = 0; i < kNameLength; ++i) {
        m_PlayerName[i] = static_cast<char16_t>(Zeph::Endian::big_get(bytes + i * 2, 2));
        terminated = terminated || m_PlayerName[i] == u'\0';
    }
    if (!terminated) {
        m_PlayerName[0] = u'\0';
    }
    m_ImageIndex = static_cast<s8>(bytes[kNameLength * 2]);
    m_Used = bytes[kNameLength * 2 + 1] != 0;
    return true;
}

void PlayerProfile_SaveData::SetDefaults() {
    for (char16_t& unit : m_PlayerName) {
        unit = u'\0';
    }
    m_ImageIndex = 0;
    m_Used = false;
}

void PlayerProfile_SaveData::SetName(const char16_t* name) {
    u32 length = 0;
    // Stops at 31 units, so the loop below writes at least one terminator and also clears what a
    // longer earlier name left behind.
    for (; name != nullptr && name[length] != u'\0' && length + 1 < kNameLength; ++length) {
        m_PlayerName[length] = name[length];
    }
    for (u32 i = length; i < kNameLength; ++i) {
        m_PlayerName[i] = u'\0';
    }
}
