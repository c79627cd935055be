#pragma once
// Statistics tickers: a strip on which short sentences scroll past one after another, each optionally
// led by a player's picture. The strip has five text slots and five picture slots used in rotation, so
// at most five sentences and five pictures are in flight; a text slot's second scroll script ends with
// the package message kScrollDone, which asks the owner for the next sentence. The trophy cabinet's
// ticker cycles endlessly through a list, shuffled once on the game-outcome random stream, of the
// signed-in seats' statistics and ten fixed facts. Main thread only.
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIStringId.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/cFeBase.h"
#include "QuorvaneGame.h"
#include "platform/types.h"

class cFeStatsTicker : public cFeBase {
public:
    static constexpr u32 kSlots = 5;
    static constexpr u32 kTextHashes[kSlots] = {0x307EE123, 0x307EE124, 0x307EE125, 0x307EE126, 0x307EE127};
    static constexpr u32 kImageHashes[kSlots] = {0x2A4DC968, 0x2A4DC969, 0x2A4DC96A, 0x2A4DC96B, 0x2A4DC96C};
    static constexpr u32 kGroupHashes[kSlots] = {0x2FF70614, 0x2FF70615, 0x2FF70616, 0x2FF70617, 0x2FF70618};
    // The end of a text slot's second scroll script, and the name of that script.
    static constexpr u32 kScrollDone = 0xFB821706;
    // Starts a text slot's scroll when a picture leads the text.
    static constexpr u32 kScrollWithAvatar = 0x701C094D;
    // Room after a text, and again for a leading picture (screen units).
    static constexpr f32 kTextGap = 20.0f;

    explicit cFeStatsTicker(FEPackage* package);
    ~cFeStatsTicker() override = default;

    // kScrollDone asks for the next sentence; nothing else is handled.
    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    // Shows the next sentence; the base shows nothing.
    virtual void NotifyNextTextClear() {}

    // The label with its arguments in the next text slot, led by the seat's picture unless `player` is
    // -1. The arguments' contexts must live until the slot is used again.
    void AddText(GUIStringId label, const GUIArgumentEvaluator* arguments, u32 count, s32 player);
    void BeginNewScrollingWord(GUIStringId label, const GUIArgumentEvaluator* arguments, u32 count, bool withAvatar);
    // Nothing for -1; else the seat's picture in the next picture slot, scrolling.
    void BeginNewScrollingAvatar(s32 player);
    // The name label of the five hosted games and of game 16; the empty label for any other game.
    GUIStringId GetGameName(QuorvaneGame game) const;

    GUIString m_Text[kSlots];
    GUIImageReplace m_PlayerImages[kSlots];
    GUIGroup m_PlayerImageGroups[kSlots];
    s32 m_LastScrollingTextUsed = 0;
    s32 m_LastScrollingAvatarUsed = 0;
};

class cFeTrophyStatsTicker : public cFeStatsTicker {
public:
    enum StatID : s32 {
        eGameShow_MostPlayedChallenge = 0,
        eGameShow_WheelSpun = 1,
        eGameShow_GamesWon = 2,
        eMisc_FavoriteGame = 3,
        eMisc_TrophiesWon = 4,
        eMisc_Fact1 = 5,
        eMisc_Fact10 = 14,
        eStatCount = 15,
    };
    struct StatEntry {
        StatID stat;
        s32 player;  // -1: no player
    };
    static constexpr u32 kMaxStats = 60;
    static constexpr u32 kFacts = 10;
    // Sent to the package when the ticker is built.
    static constexpr u32 kStart = 0x6292A441;

    // Builds the list and shows its first sentence.
    explicit cFeTrophyStatsTicker(FEPackage* package);

    void BuildStats();
    // The seat's statistics: nothing for a seat without a profile record.
    void AddStatsForPlayer(s32 player);
    // The entry after the one shown last, wrapping to the start.
    StatEntry GetNextStatToShow();
    void GenerateStatString(StatID stat, s32 player);
    void NotifyNextTextClear() override;

    // The game with strictly the most plays (party rounds, or games), the lower number on ties;
    // eINVALID when the seat played none.
    static QuorvaneGame MostPlayedGame(s32 player, bool partyGames);

    StatEntry m_StatsToShow[kMaxStats] = {};
    u32 m_StatCount = 0;
    s32 m_CurrentStatIndex = -1;

private:
    // The values a slot's sentence shows, kept while the slot's text may be resolved again.
    struct SlotArguments {
        const char16_t* name = nullptr;
        const char* label = nullptr;
        S32String number = {0, 0, 0};
        GUIArgumentEvaluator evaluators[2];
    };
    bool Append(StatID stat, s32 player);
    SlotArguments m_Arguments[kSlots];
};
