#pragma once
// The game show's catalogue of mini-games, filed under the wheel's categories, and the choice of each
// round's mini-game: a category (a Mystery round draws one, avoiding the last two Mystery picks), then
// an entry the round's reason and the players' controllers allow, avoiding the category's last two
// picks. The choice histories outlive a show: only Init empties them. Main thread only.
#include <vector>

#include "Frontend/GUIStringId.h"
#include "Games/GameShow/GameShowCommon.h"
#include "QuorvaneGame.h"
#include "platform/types.h"

class GameShowMiniGames {
public:
    enum eMiniGameFlags : u32 {
        MGF_NEEDS_OWN_CONTROLLERS = 0x04,
        MGF_CAN_RESOLVE_TIE = 0x08,
        MGF_CAN_RESOLVE_END_GAME = 0x10,
        MGF_RANK_ONLY_RESULTS = 0x20,
        MGF_END_GAME_ONLY = 0x40,
    };
    static constexpr s32 kNumCategories = GameShowCommon::eMGC_NumMiniGameCategories;
    static constexpr s32 kHistoryLength = 2;
    // A history entry of this base game is empty.
    static constexpr QuorvaneGame kEmptyGame = eGAMESHOW;

    struct MiniGameData {
        QuorvaneGame mBaseGame = kEmptyGame;
        u16 mID = 0;
        u32 mFlags = 0;
        GUIStringId mTitleText;
        GUIStringId mDescriptionText;
        GUIStringId mControlsText;
    };

    // The draw in [lo, hi); the game-outcome stream unless a test replaces it.
    using Draw = s32 (*)(s32 lo, s32 hi);
    static Draw ms_Draw;

    // The 34 entries, every history emptied.
    void Init();
    // A second registration of the same game and id replaces the first in its place.
    void RegisterMiniGame(QuorvaneGame game, u16 id, u32 categoryMask, u32 flags, GUIStringId title, GUIStringId description,
                          GUIStringId controls, const char* commandLineName);
    void ChooseNextMiniGame(GameShowCommon::eMiniGameCategory category, GameShowCommon::eReasonForMiniGame reason,
                            bool eachPlayerHasOwnController);
    const MiniGameData* FindMiniGameDataByID(GameShowCommon::eMiniGameCategory category, u16 id) const;

    std::vector<MiniGameData> mMiniGameDataList[kNumCategories];
    MiniGameData mNextMiniGameData;
    bool mbNextMiniGameChosen = false;
    MiniGameData mCategoryGameHistory[kNumCategories][kHistoryLength];
    GameShowCommon::eMiniGameCategory mMysteryCategoryHistory[kHistoryLength] = {GameShowCommon::eMGC_Mystery,
                                                                                 GameShowCommon::eMGC_Mystery};

private:
    GameShowCommon::eMiniGameCategory ChooseCategory(GameShowCommon::eMiniGameCategory category) const;
    static bool IsAllowed(const MiniGameData& entry, GameShowCommon::eReasonForMiniGame reason, bool eachPlayerHasOwnController);
};
