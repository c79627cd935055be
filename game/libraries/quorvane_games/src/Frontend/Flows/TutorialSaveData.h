#pragma once
// How often each profile has watched the tutorial of each game, so the set-up flow can play a game's
// tutorial before the first game and offer it afterwards. Stored form: the 18 counts in game order,
// each a big-endian 32-bit word (72 bytes); the order of the games is part of the save format.
#include "Profile/ISaveData.h"
#include "QuorvaneGame.h"
#include "platform/types.h"

class Tutorial_SaveData : public ISaveData {
public:
    static constexpr u32 kGameCount = eNUM_QUORVANE_GAMES;
    static constexpr u32 kSerialisedSize = kGameCount * 4;

    explicit Tutorial_SaveData(s32 profileIndex) : ISaveData(profileIndex) { SetDefaults(); }

    void Serialise(OutputStream& out) const override;
    bool Deserialise(InputStream& in) override;
    void SetDefaults() override;

    u32 mWatchedTutorialCount[kGameCount];
};

extern SaveDataArray<Tutorial_SaveData> gTutorial_SaveData;

// The count of the game in the record of the player's profile (-1: the main player); 0 for a player
// without a record or a game outside the catalogue.
u32 TutorialSaveData_WatchedCount(int playerIndex, QuorvaneGame game);
// Adds one to that count; nothing for a player without a record or a game outside the catalogue.
void TutorialSaveData_Watched(int playerIndex, QuorvaneGame game);
