/*
 * Holds the fixed table of mini-games, files it into one list per category, and draws the next
 * round's game from those lists. Init has to run before the first choice, because both draw loops
 * go round until they hit a usable entry and empty lists offer none. A choice settles the category
 * first, then draws from its list until reason, controllers and recent picks agree, and leaves the
 * result in mNextMiniGameData. The histories carry over between calls: a choice reads them and
 * then adds its own pick, so earlier choices shape later ones.
 */
#include "DPR/GameShowMiniGames.h"

#include "random_number_manager/RandomNumberManager.h"

using namespace GameShowCommon;

namespace {

using Games = GameShowMiniGames;

// Half-open range, so a list's size can be passed as hi and the result used as an index. Without a
// random manager the draw is always lo.
s32 OutcomeDraw(s32 lo, s32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->Rand(lo, hi) : lo;
}

// One line of the catalogue. The texts stay plain pointers so that the table can be constexpr;
// they become GUIStringIds only when Init registers them.
struct Row {
    QuorvaneGame game;
    u16 id;
    eMiniGameCategory category;
    u32 flags;
    const char* title;
    const char* description;
    const char* controls;
    const char* commandLineName;
};

// Builds the three text ids by joining adjacent literals: "Torrel" and "StillStanding" give
// "$TorrelGameShowStillStandingTitle", and likewise for Description and Controls. The Surjo
// end-of-game row is written out in full because its controls text comes from GUISTRINGID_EMPTY.
// Ids repeat between games (7 occurs under Torrel, Quadrel, Surjo and Glimsy), so an entry is
// identified by game and id together.
#define GS_ROW(game, word, id, category, flags, name, cli)                                                          \
    {game, id, category, flags, "$" word "GameShow" name "Title", "$" word "GameShow" name "Description",            \
     "$" word "GameShow" name "Controls", cli}

constexpr u32 kTie = Games::MGF_CAN_RESOLVE_TIE;
constexpr u32 kEnd = Games::MGF_CAN_RESOLVE_END_GAME;
constexpr u32 kOwn = Games::MGF_NEEDS_OWN_CONTROLLERS;
// Travels with the entry in mFlags; IsAllowed does not look at it, so it has no effect on which
// game is drawn.
constexpr u32 kRank = Games::MGF_RANK_ONLY_RESULTS;
constexpr u32 kEndOnly = Games::MGF_END_GAME_ONLY;

// The catalogue in registration order.
constexpr Row kRows[] = {
    GS_ROW(eTORREL, "Torrel", 1, eMGC_Torrel, kTie | kEnd, "StillStanding", "Torrel_StillStanding"),
    GS_ROW(eTORREL, "Torrel", 2, eMGC_Torrel, 0, "SiegeTower", "Torrel_SiegeTower"),
    GS_ROW(eTORREL, "Torrel", 3, eMGC_Torrel, 0, "HammerTime", "Torrel_HammerTime"),
    GS_ROW(eTORREL, "Torrel", 4, eMGC_Torrel, 0, "Bombastic", "Torrel_Bombastic"),
    GS_ROW(eTORREL, "Torrel", 7, eMGC_Torrel, kTie, "ActionExtraction", "Torrel_ActionExtraction"),
    GS_ROW(eQUADREL, "Quadrel", 5, eMGC_Quadrel, kTie, "FindTheFours", "Quadrel_FindTheFours"),
    GS_ROW(eQUADREL, "Quadrel", 6, eMGC_Quadrel, 0, "FindTheFoursKnockout", "Quadrel_FindTheFoursKnockout"),
    GS_ROW(eQUADREL, "Quadrel", 8, eMGC_Quadrel, 0, "ChainChallenge", "Quadrel_ChainChallenge"),
    GS_ROW(eQUADREL, "Quadrel", 10, eMGC_Quadrel, 0, "WhenTheChipsAreDown", "Quadrel_WhenTheChipsAreDown"),
    GS_ROW(eQUADREL, "Quadrel", 9, eMGC_Quadrel, kOwn | kTie, "ScoreBlaster", "Quadrel_ScoreBlaster"),
    GS_ROW(eQUADREL, "Quadrel", 11, eMGC_Quadrel, kTie, "BoardBlaster", "Quadrel_BoardBlaster"),
    GS_ROW(eQUADREL, "Quadrel", 7, eMGC_Quadrel, kTie, "FindTheFoursBlockers", "Quadrel_FindTheFoursBlocker"),
    GS_ROW(eSURJO, "Surjo", 7, eMGC_Surjo, kOwn, "DiagnosisDuel", "Surjo_DiagnosisDuel"),
    GS_ROW(eSURJO, "Surjo", 4, eMGC_Surjo, kTie, "OxygenDash", "Surjo_OxygenDash"),
    GS_ROW(eSURJO, "Surjo", 5, eMGC_Surjo, kTie, "BalancingAct", "Surjo_BalancingAct"),
    GS_ROW(eSURJO, "Surjo", 2, eMGC_Surjo, kTie, "PulsePanic", "Surjo_PulsePanic"),
    GS_ROW(eSURJO, "Surjo", 3, eMGC_Surjo, kTie, "TheGerminator", "Surjo_GermWarfare"),
    GS_ROW(eSURJO, "Surjo", 6, eMGC_Surjo, kTie, "PrepareThePatient", "Surjo_PrepareThePatient"),
    GS_ROW(eSURJO, "Surjo", 1, eMGC_Surjo, 0, "SpeedSurgery", "Surjo_SpeedSurgery"),
    {eSURJO, 8, eMGC_Surjo, kEnd | kEndOnly, "$SurjoGameShowEndOfGameTitle", "$SurjoGameShowEndOfGameDescription",
     GUISTRINGID_EMPTY.value, "Surjo_EndOfGame"},
    GS_ROW(eGLIMSY, "Glimsy", 2, eMGC_Glimsy, kOwn | kTie, "QuickDrawBlue", "Glimsy_QuickDrawBlue"),
    GS_ROW(eGLIMSY, "Glimsy", 3, eMGC_Glimsy, 0, "QuickDrawGreen", "Glimsy_QuickDrawGreen"),
    GS_ROW(eGLIMSY, "Glimsy", 5, eMGC_Glimsy, 0, "QuickDrawOrange", "Glimsy_QuickDrawOrange"),
    GS_ROW(eGLIMSY, "Glimsy", 6, eMGC_Glimsy, kTie, "MemoryMatch", "Glimsy_MemoryMatch"),
    GS_ROW(eGLIMSY, "Glimsy", 7, eMGC_Glimsy, 0, "CardCountdown", "Glimsy_CardCountdown"),
    GS_ROW(eGLIMSY, "Glimsy", 8, eMGC_Glimsy, kEnd, "BestGuessWins", "Glimsy_BestGuess"),
    GS_ROW(eGLIMSY, "Glimsy", 9, eMGC_Glimsy, 0, "SpellingWizard", "Glimsy_WordMatch"),
    GS_ROW(eVIMBO, "Vimbo", 4, eMGC_Vimbo, kEnd | kRank, "ColoursMemoryMatch", "Vimbo_ColourChain"),
    GS_ROW(eVIMBO, "Vimbo", 5, eMGC_Vimbo, kTie | kRank, "LastOneStanding", "Vimbo_LastOneStanding"),
    GS_ROW(eVIMBO, "Vimbo", 2, eMGC_Vimbo, kRank, "Chain", "Vimbo_Chain"),
    GS_ROW(eVIMBO, "Vimbo", 3, eMGC_Vimbo, kTie, "CheckpointChallenge", "Vimbo_CheckpointChallenge"),
    GS_ROW(eVIMBO, "Vimbo", 8, eMGC_Vimbo, kOwn, "HeadToHead", "Vimbo_HeadToHead"),
    GS_ROW(eVIMBO, "Vimbo", 6, eMGC_Vimbo, kOwn, "FollowMyLead", "Vimbo_FollowMyLead"),
    GS_ROW(eVIMBO, "Vimbo", 9, eMGC_Vimbo, kRank, "ColourConfusion", "Vimbo_ColourConfusion"),
};
#undef GS_ROW

bool IsEmpty(const Games::MiniGameData& entry) { return entry.mBaseGame == Games::kEmptyGame; }

// The newest entry first: the older one moves down.
template <typename T>
void Remember(T (&history)[Games::kHistoryLength], const T& newest) {
    // Has to come before the next assignment, or both slots would hold the newest pick.
    history[1] = history[0];
    history[0] = newest;
}

}  // namespace

// Both the category and the entry draw go through this pointer. A replacement must stay inside the
// range and sooner or later return an acceptable value, since the loops retry until they get one.
GameShowMiniGames::Draw GameShowMiniGames::ms_Draw = &OutcomeDraw;

// Can be called again: the lists are cleared first, which also drops entries registered from
// elsewhere.
void GameShowMiniGames::Init() {
    for (std::vector<MiniGameData>& list : mMiniGameDataList) {
        list.clear();
    }
    for (const Row& row : kRows) {
        RegisterMiniGame(row.game, row.id, MINI_GAME_CATEGORY_FLAGS[row.category], row.flags, row.title, row.description,
                         row.controls, row.commandLineName);
    }
    for (MiniGameData (&history)[kHistoryLength] : mCategoryGameHistory) {
        for (MiniGameData& entry : history) {
            // The base game alone marks an entry as empty, so the other fields may keep old
            // values.
            entry.mBaseGame = kEmptyGame;
        }
    }
    // Mystery is the empty mark here, which works because a finished category choice is never
    // Mystery.
    mMysteryCategoryHistory[0] = mMysteryCategoryHistory[1] = eMGC_Mystery;
    mbNextMiniGameChosen = false;
}

// The mask may carry several category bits, and the entry is then copied into each matching list.
void GameShowMiniGames::RegisterMiniGame(QuorvaneGame game, u16 id, u32 categoryMask, u32 flags, GUIStringId title,
                                         GUIStringId description, GUIStringId controls, const char*) {
    const MiniGameData entry{game, id, flags, title, description, controls};
    for (s32 category = 0; category < kNumCategories; ++category) {
        // Mystery gets no list of its own; ChooseCategory replaces it with a real category before
        // any list is read.
        if (category == eMGC_Mystery || (categoryMask & MINI_GAME_CATEGORY_FLAGS[category]) == 0) {
            continue;
        }
        std::vector<MiniGameData>& list = mMiniGameDataList[category];
        bool replaced = false;
        for (MiniGameData& existing : list) {
            if (!replaced && existing.mBaseGame == game && existing.mID == id) {
                // Overwriting in place keeps the list's order and length, so the same draw still
                // lands on the same position.
                existing = entry;
                replaced = true;
            }
        }
        if (!replaced) {
            list.push_back(entry);
        }
    }
    // The command-line name would force the next game; that option does nothing, so it is not kept.
}

// Compares the id alone, so the first match in the category wins whichever game it belongs to. The
// pointer leads into the vector: a later registration that grows the list, or another Init,
// invalidates it.
const GameShowMiniGames::MiniGameData* GameShowMiniGames::FindMiniGameDataByID(eMiniGameCategory category, u16 id) const {
    if (category < 0 || category >= kNumCategories) {
        return nullptr;
    }
    for (const MiniGameData& entry : mMiniGameDataList[category]) {
        if (entry.mID == id) {
            return &entry;
        }
    }
    return nullptr;
}

// A requested category that has entries is returned untouched, without a draw or a look at the
// history. Mystery, an out-of-range value or an empty category is replaced by drawing. At least
// one list must be filled, or the loop cannot end.
eMiniGameCategory GameShowMiniGames::ChooseCategory(eMiniGameCategory category) const {
    eMiniGameCategory c = category;
    s32 rejections = 0;
    const auto unusable = [this](eMiniGameCategory candidate) {
        return candidate < 0 || candidate >= kNumCategories || candidate == eMGC_Mystery || mMiniGameDataList[candidate].empty();
    };
    while (unusable(c)) {
        c = static_cast<eMiniGameCategory>(ms_Draw(0, kNumCategories));
        // Two refusals are the limit. With Surjo and Torrel as the last two Mystery picks, drawing
        // one and then the other uses both up, and a third draw of either is accepted. Drawing
        // Mystery itself costs no refusal.
        if (c == eMGC_Mystery || rejections >= kHistoryLength) {
            continue;
        }
        // An empty second entry reads Mystery, so a category already turned into Mystery counts twice.
        for (eMiniGameCategory recent : mMysteryCategoryHistory) {
            if (c == recent) {
                // Mystery counts as unusable, so this assignment is what sends the while loop
                // round for another draw.
                c = eMGC_Mystery;
                ++rejections;
            }
        }
    }
    return c;
}

// The hard conditions, which unlike the history are never relaxed. An entry with both end-game
// flags, such as Surjo's id 8, passes only when the end game is being resolved.
bool GameShowMiniGames::IsAllowed(const MiniGameData& entry, eReasonForMiniGame reason, bool eachPlayerHasOwnController) {
    if (reason == eRFMG_ResolvingTie && (entry.mFlags & MGF_CAN_RESOLVE_TIE) == 0) {
        return false;
    }
    if (reason == eRFMG_ResolvingEndGame && (entry.mFlags & MGF_CAN_RESOLVE_END_GAME) == 0) {
        return false;
    }
    if (reason != eRFMG_ResolvingEndGame && (entry.mFlags & MGF_END_GAME_ONLY) != 0) {
        return false;
    }
    return eachPlayerHasOwnController || (entry.mFlags & MGF_NEEDS_OWN_CONTROLLERS) == 0;
}

// The chosen category's list must hold at least one entry that IsAllowed accepts, because
// disallowed draws are retried without limit. The catalogue meets this for each reason, even when
// controllers are shared; keep it so when changing rows or flags.
void GameShowMiniGames::ChooseNextMiniGame(eMiniGameCategory category, eReasonForMiniGame reason, bool eachPlayerHasOwnController) {
    const bool fromMystery = category == eMGC_Mystery;
    eMiniGameCategory c = ChooseCategory(category);
    // The connect game has no end-game entry.
    if (c == eMGC_Quadrel && reason == eRFMG_ResolvingEndGame) {
        // Done before the list and history are bound, so the pick is drawn from and remembered
        // under Surjo, where id 8 is the one entry that can resolve the end game.
        c = eMGC_Surjo;
    }
    const std::vector<MiniGameData>& list = mMiniGameDataList[c];
    MiniGameData (&history)[kHistoryLength] = mCategoryGameHistory[c];
    s32 rejections = 0;
    bool acceptable = false;
    while (!acceptable) {
        // Written on every draw, refused ones included, so the member is meaningful only after the
        // loop has ended.
        mNextMiniGameData = list[static_cast<std::size_t>(ms_Draw(0, static_cast<s32>(list.size())))];
        acceptable = IsAllowed(mNextMiniGameData, reason, eachPlayerHasOwnController);
        // Only repeats count towards the limit. In a Glimsy tie-break with shared controllers just
        // id 6 is allowed; if it is in the history once, it is refused twice and accepted the
        // third time.
        if (!acceptable || rejections >= kHistoryLength) {
            continue;
        }
        // After two repeats refused the history is no longer asked, so a repeat may come.
        for (const MiniGameData& recent : history) {
            // The id is enough because the history belongs to one category and the catalogue files
            // a single game's rows under each.
            if (!IsEmpty(recent) && recent.mID == mNextMiniGameData.mID) {
                acceptable = false;
                ++rejections;
            }
        }
    }
    Remember(history, mNextMiniGameData);
    if (fromMystery) {
        // Stores the category actually played, after any switch to Surjo. Rounds that asked for a
        // category by name leave this history alone.
        Remember(mMysteryCategoryHistory, c);
    }
    mbNextMiniGameChosen = true;
}
