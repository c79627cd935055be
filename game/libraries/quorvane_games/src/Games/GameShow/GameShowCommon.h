#pragma once
// The game show's shared enumerations and constants, used by the manager, the stage, the round options
// and the hosted games that run as rounds. The board-node type, the reason for a round and the show
// length are the option record's own types; the show names their values here as well.
#include "QuorvaneGameOptions.h"
#include "platform/types.h"

namespace QuorvaneAudio {
struct Samples;
}

namespace GameShowCommon {

// The wheel's categories, in wheel-angle order (sector c centred at c x 60 degrees).
enum eMiniGameCategory : s32 {
    eMGC_Invalid = -1,
    eMGC_Glimsy = 0,
    eMGC_Surjo = 1,
    eMGC_Quadrel = 2,
    eMGC_Mystery = 3,
    eMGC_Vimbo = 4,
    eMGC_Torrel = 5,
    eMGC_NumMiniGameCategories = 6,
};
inline constexpr const char* MINI_GAME_CATEGORY_NAMES[eMGC_NumMiniGameCategories] = {
    "Glimsy", "Surjo", "Quadrel", "Mystery", "Vimbo", "Torrel"};
inline constexpr u32 MINI_GAME_CATEGORY_FLAGS[eMGC_NumMiniGameCategories] = {1, 2, 4, 8, 16, 32};

using eReasonForMiniGame = ::eReasonForMiniGame;
inline constexpr eReasonForMiniGame eRFMG_Invalid = eReasonForMiniGame_Invalid;
inline constexpr eReasonForMiniGame eRFMG_NormalGame = eReasonForMiniGame_Normal;
inline constexpr eReasonForMiniGame eRFMG_ResolvingTie = eReasonForMiniGame_Tie;
inline constexpr eReasonForMiniGame eRFMG_ResolvingEndGame = eReasonForMiniGame_EndGame;
inline constexpr s32 eRFMG_NumReasonsForMiniGame = 3;

using eBoardNodeType = ::eBoardNodeType;

enum eCrowdReaction : s32 {
    eCR_None = -1,
    eCR_Cheer = 0,
    eCR_BigOooo = 1,
    eCR_Gasp = 2,
    eCR_Ahh = 3,
    eCR_SmallOooo = 4,
    eCR_WahHay = 5,
    eCR_Whoo = 6,
};

enum ePlayerPosition : s32 {
    ePP_First = 0,
    ePP_Second = 1,
    ePP_Third = 2,
    ePP_Last = 3,
    ePP_NumPlayerPositions = 4,
};
inline constexpr const char* PLAYER_POSITION_STRINGS[ePP_NumPlayerPositions] = {"First", "Second", "Third", "Last"};

using eGameShowLength = ::eGameShowLength;
inline constexpr eGameShowLength eGSL_Short = eGameShowLength_Short;
inline constexpr eGameShowLength eGSL_Medium = eGameShowLength_Medium;
inline constexpr eGameShowLength eGSL_Long = eGameShowLength_Long;
inline constexpr s32 eGSL_NumGameShowLengths = 3;

enum eNudgeDirection : s32 {
    eND_Invalid = -1,
    eND_Left = 0,
    eND_Right = 1,
    eND_NumNudgeDirections = 2,
};

inline constexpr const char* MUSIC_PROJECT_TITLE = "htyv2";

// Special (bonus and hazard) nodes drawn per track. Both 0 in the show as shipped; variables so that
// tests can reach the draw.
inline s32 MIN_NUM_SPECIAL_BOARD_NODES_PER_TRACK = 0;
inline s32 MAX_NUM_SPECIAL_BOARD_NODES_PER_TRACK = 0;

// The game show's sounds.
extern QuorvaneAudio::Samples AUDIO_SAMPLES[];
// The show's ambience: the crowd's applause.
extern const QuorvaneAudio::Samples AMBIENCE_SAMPLE;

}  // namespace GameShowCommon
