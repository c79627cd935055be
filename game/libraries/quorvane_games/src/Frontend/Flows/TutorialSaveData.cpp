/*
 * Stores and counts tutorial views, one record per profile. The save functions convert a record to
 * and from bytes, while the two free functions reach a count by player and game. Both go through
 * WatchedCount, so reading and adding accept exactly the same players and games.
 */
#include "Frontend/Flows/TutorialSaveData.h"

#include "Common/Endian.h"
#include "Common/PlatformTrace.h"

SaveDataArray<Tutorial_SaveData> gTutorial_SaveData;

// Writes word by word, yet the bytes are the same block that Deserialise reads in one go, so the
// order and word size must change in both together.
void Tutorial_SaveData::Serialise(OutputStream& out) const {
    for (u32 count : mWatchedTutorialCount) {
        unsigned char word[4];
        Zeph::Endian::big_put(word, count, 4);
        out.Write(word, 4);
    }
}

bool Tutorial_SaveData::Deserialise(InputStream& in) {
    // All or nothing, so a short profile never leaves half a record behind.
    unsigned char bytes[kSerialisedSize];
    const s32 read = in.Read(bytes, static_cast<s32>(kSerialisedSize));
    if (read != static_cast<s32>(kSerialisedSize)) {
        PlatformTrace("Tutorial_SaveData::Deserialise - WARNING profile %d: the stream does not hold the whole %u-byte record\n",
                      mProfileIndex, kSerialisedSize);
        return false;
    }
    for (u32 i = 0; i < kGameCount; ++i) {
        // Count i starts at byte i * 4: the count for game 5 is in bytes 20 to 23, high byte
        // first.
        mWatchedTutorialCount[i] = static_cast<u32>(Zeph::Endian::big_get(bytes + i * 4, 4));
    }
    return true;
}

void Tutorial_SaveData::SetDefaults() {
    for (u32& count : mWatchedTutorialCount) {
        count = 0;
    }
}

namespace {

// Points into the stored record, so a change through it is a change to the profile's data. Null
// means no record or a game outside 0 to kGameCount - 1.
u32* WatchedCount(int playerIndex, QuorvaneGame game) {
    Tutorial_SaveData* record = gTutorial_SaveData.GetByPlayer(playerIndex);
    if (record == nullptr || game < 0 || static_cast<u32>(game) >= Tutorial_SaveData::kGameCount) {
        return nullptr;
    }
    return &record->mWatchedTutorialCount[game];
}

}  // namespace

u32 TutorialSaveData_WatchedCount(int playerIndex, QuorvaneGame game) {
    const u32* count = WatchedCount(playerIndex, game);
    return count != nullptr ? *count : 0;
}

void TutorialSaveData_Watched(int playerIndex, QuorvaneGame game) {
    if (u32* count = WatchedCount(playerIndex, game)) {
        ++*count;
    }
}
