/*
 * Keeps a strip of sentences moving by a loop that the package drives. Each kScrollDone message
 * reaches NotifyNextTextClear, where the trophy ticker takes the next list entry, writes its
 * values into a slot's argument store and calls AddText. AddText claims the next text slot, and a
 * picture slot if there is a player, then starts their scroll scripts, which lead to the next
 * kScrollDone. The constructor builds the list and starts the first sentence. Argument store and
 * text slot share one index, so the store must be filled before AddText advances it.
 */
#include "Frontend/quorvane_screen_implementation/DPR/cFeStatsTicker.h"

#include <cfloat>
#include <utility>

#include "DPR/AchievementManager.h"
#include "DPR/StatsManager.h"
#include "FEngModule/FEng/FEObject.h"
#include "FEngModule/FEng/FEPackage.h"
#include "FEngModule/Interfaces/FEInterfacePlatform.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "Profile/ISaveData.h"
#include "Profile/QuorvaneProfileManager.h"
#include "cTarnFont.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

// Serves both as the message that starts a scroll and as the name of the script whose width is
// set.
const u32 kScrollMessage = FEHashUpper("SCROLL");

// Indexed by stat - eMisc_Fact1, so the order must follow the enum: eMisc_Fact10 is 14, and 14 - 5
// gives the last entry, 9.
const char* const kFactLabels[cFeTrophyStatsTicker::kFacts] = {
    "$TrophiesTickerRandomFact1", "$TrophiesTickerRandomFact2", "$TrophiesTickerRandomFact3",
    "$TrophiesTickerRandomFact4", "$TrophiesTickerRandomFact5", "$TrophiesTickerRandomFact6",
    "$TrophiesTickerRandomFact7", "$TrophiesTickerRandomFact8", "$TrophiesTickerRandomFact9",
    "$TrophiesTickerRandomFact10"};

// The string's text on one line in its own font, at the UI's text scale (1.5) and the string's size; 0
// without a text or a font.
f32 TextWidth(const FEString* string) {
    const auto* fonts = reinterpret_cast<const FEngFontHandle*>(string->Handle);
    // These tests come before Size and the font are read. The string pointer itself is not tested,
    // so the caller must pass a valid one.
    if (string->GetObjData() == nullptr || string->string.GetString() == nullptr || fonts == nullptr || fonts->main == nullptr) {
        return 0.0f;
    }
    const f32 scale = 1.5f * string->GetObjData()->Size.x;
    Morwel::RFW::RenderInfo request;
    request.str = string->string.GetString();
    request.cliprect = {0.0f, 0.0f, 0.0f, FLT_MAX};
    request.xScale = scale;
    request.yScale = scale;
    request.bWrap = true;
    fonts->main->GetFormatInfo(&request);
    return request.stringLength;
}

}  // namespace

cFeStatsTicker::cFeStatsTicker(FEPackage* package) : cFeBase(package) {
    ConstructGUIObjectArray(package, m_Text, m_Text + kSlots, kTextHashes);
    ConstructGUIObjectArray(package, m_PlayerImages, m_PlayerImages + kSlots, kImageHashes);
    ConstructGUIObjectArray(package, m_PlayerImageGroups, m_PlayerImageGroups + kSlots, kGroupHashes);
}

void cFeStatsTicker::HandleEvent(u32 message, FEObject*, u32) {
    if (message == kScrollDone) {
        NotifyNextTextClear();
    }
}

// Text and picture slots advance separately. If the first three sentences have a player, none and
// a player, they take text slots 1, 2 and 3 but picture slots 1 and 2.
void cFeStatsTicker::AddText(GUIStringId label, const GUIArgumentEvaluator* arguments, u32 count, s32 player) {
    BeginNewScrollingWord(label, arguments, count, player != -1);
    BeginNewScrollingAvatar(player);
}

void cFeStatsTicker::BeginNewScrollingWord(GUIStringId label, const GUIArgumentEvaluator* arguments, u32 count,
                                           bool withAvatar) {
    // Starting from 0, the slots are taken in the order 1, 2, 3, 4, 0. The index moves before the
    // validity test, so a missing slot is passed over by the next call.
    m_LastScrollingTextUsed = (m_LastScrollingTextUsed + 1) % static_cast<s32>(kSlots);
    const GUIString& slot = m_Text[m_LastScrollingTextUsed];
    if (!slot.IsValid()) {
        return;
    }
    // A string that may not be changed keeps its text but is still measured and scrolled.
    if (slot.IsChangeable()) {
        SetFEStringLabel(slot.GetFEString(), label.value, arguments, count);
    }
    // Measured after the label is set, since the width depends on the resolved text. A text 300
    // wide gives 320, or 340 with a picture.
    f32 width = TextWidth(slot.GetFEString()) + kTextGap;
    if (withAvatar) {
        width += kTextGap;
    }
    // The first script covers the sentence's own width; the second covers the string's MaxWidth
    // and starts offset by the distance the first covered, so the two join. All three values are
    // set before the message below starts the scroll.
    SetFEngScriptScrollWidth(slot.object, kScrollMessage, width);
    SetFEngScriptScrollWidth(slot.object, kScrollDone, static_cast<f32>(slot.GetFEString()->MaxWidth));
    SetFEngScriptScrollInitialOffset(slot.object, kScrollDone, width);
    SendMessageTo(withAvatar ? kScrollWithAvatar : kScrollMessage, slot.object);
}

void cFeStatsTicker::BeginNewScrollingAvatar(s32 player) {
    // Returns before the index moves, so a sentence without a player uses up no picture slot.
    if (player == -1) {
        return;
    }
    m_LastScrollingAvatarUsed = (m_LastScrollingAvatarUsed + 1) % static_cast<s32>(kSlots);
    const s32 slot = m_LastScrollingAvatarUsed;
    // The image is swapped before its group starts to scroll, so the slot's earlier picture does
    // not set off with the new sentence.
    ReplaceGUIImage(m_PlayerImages[slot], RegisterGUIImage(GetPlayerImageName(static_cast<u32>(player))));
    if (m_PlayerImageGroups[slot].IsValid()) {
        SendMessageTo(kScrollMessage, m_PlayerImageGroups[slot].object);
    }
}

GUIStringId cFeStatsTicker::GetGameName(QuorvaneGame game) const {
    switch (game) {
        case eVIMBO:
            return GUIStringId("$VimboGameName");
        case eSURJO:
            return GUIStringId("$SurjoGameName");
        case eTORREL:
            return GUIStringId("$TorrelGameName");
        case eQUADREL:
            return GUIStringId("$QuadrelGameName");
        case eGLIMSY:
            return GUIStringId("$GlimsyGameName");
        case eGAMESHOW:
            return GUIStringId("$SinglePlayerGameName");
        // Also catches eINVALID, which MostPlayedGame returns for a seat without plays.
        default:
            return GUISTRINGID_EMPTY;
    }
}

cFeTrophyStatsTicker::cFeTrophyStatsTicker(FEPackage* package) : cFeStatsTicker(package) {
    if (package != nullptr) {
        SendMessageTo(kStart, FETargetCode(FETARGET_Package));
    }
    // The list must exist before the first sentence is asked for. The call below reaches this
    // class's own override because the base constructor has already finished; an override in a
    // further derived class would not be reached from here.
    BuildStats();
    NotifyNextTextClear();
}

bool cFeTrophyStatsTicker::Append(StatID stat, s32 player) {
    // A seat adds at most five entries and the facts add ten, so 60 entries hold ten seats. Beyond
    // that, entries are dropped and the callers go on.
    if (m_StatCount >= kMaxStats) {
        return false;
    }
    m_StatsToShow[m_StatCount++] = StatEntry{stat, player};
    return true;
}

void cFeTrophyStatsTicker::BuildStats() {
    // m_CurrentStatIndex is not reset. After a rebuild GetNextStatToShow wraps it into the new
    // count: 20 with 12 entries gives 21 % 12 = 9.
    m_StatCount = 0;
    const u32 seats = gQuorvaneProfileManager.m_PlayerCount;
    for (u32 seat = 0; seat < seats && seat < cQuorvaneProfileManager::kMaxPlayers; ++seat) {
        AddStatsForPlayer(static_cast<s32>(seat));
    }
    for (s32 fact = eMisc_Fact1; fact <= eMisc_Fact10; ++fact) {
        Append(static_cast<StatID>(fact), -1);
    }
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    // Swaps each entry with one at or before its own place. This relies on Rand leaving out its
    // upper bound: for i = 3 it is passed 4 and j must be 0 to 3. A list of n entries takes n - 1
    // draws from the shared stream, so its length affects what later users of the stream get.
    // Without a generator the list keeps its built order.
    for (u32 i = 1; i < m_StatCount && random != nullptr; ++i) {
        const s32 j = random->Rand(0, static_cast<s32>(i) + 1);
        std::swap(m_StatsToShow[i], m_StatsToShow[j]);
    }
}

QuorvaneGame cFeTrophyStatsTicker::MostPlayedGame(s32 player, bool partyGames) {
    QuorvaneGame best = eINVALID;
    u32 bestCount = 0;
    for (s32 game = 0; game < eNUM_QUORVANE_GAMES; ++game) {
        const BaseStats* stats = gStatsManager.GetGameStats(static_cast<QuorvaneGame>(game), player);
        if (stats == nullptr) {
            continue;
        }
        const u32 count = partyGames ? stats->mPartyGamesPlayed : stats->mGamesPlayed;
        // With bestCount starting at 0, a game without plays cannot win. Counts of 3, 7 and 7 pick
        // the second game, as the third is not greater.
        if (count > bestCount) {
            bestCount = count;
            best = static_cast<QuorvaneGame>(game);
        }
    }
    return best;
}

void cFeTrophyStatsTicker::AddStatsForPlayer(s32 player) {
    // A seat without a profile record finds no statistics and no trophies: the record lookups refuse it.
    const s32 profile = ISaveData::PlayerIndex_To_ProfileIndex(player);
    // Entries record which sentences apply, not their values; GenerateStatString reads the values
    // again when a sentence is shown.
    if (MostPlayedGame(player, true) != eINVALID) {
        Append(eGameShow_MostPlayedChallenge, player);
    }
    if (const GameShowStats* show = gStatsManager.GetGameShowStats(player)) {
        if (show->mWheelSpinCount >= 1) {
            Append(eGameShow_WheelSpun, player);
        }
        if (show->mGamesWon != 0) {
            Append(eGameShow_GamesWon, player);
        }
    }
    if (MostPlayedGame(player, false) != eINVALID) {
        Append(eMisc_FavoriteGame, player);
    }
    // Trophies are looked up by profile index, whereas the statistics above take the seat.
    if (gAchievementManager.GetNumberOfUnlockedTrophies(static_cast<u32>(profile)) >= 1) {
        Append(eMisc_TrophiesWon, player);
    }
}

cFeTrophyStatsTicker::StatEntry cFeTrophyStatsTicker::GetNextStatToShow() {
    // Guards the modulo below against a zero count. Otherwise the index, which starts at -1, gives
    // entry 0 first, and entry 14 of 15 is followed by entry 0.
    if (m_StatCount == 0) {
        return StatEntry{eMisc_Fact1, -1};
    }
    m_CurrentStatIndex = (m_CurrentStatIndex + 1) % static_cast<s32>(m_StatCount);
    return m_StatsToShow[m_CurrentStatIndex];
}

void cFeTrophyStatsTicker::NotifyNextTextClear() {
    const StatEntry next = GetNextStatToShow();
    GenerateStatString(next.stat, next.player);
}

void cFeTrophyStatsTicker::GenerateStatString(StatID stat, s32 player) {
    // Facts are handled first because they carry player -1, which the range test below refuses.
    if (stat >= eMisc_Fact1 && stat <= eMisc_Fact10) {
        AddText(GUIStringId(kFactLabels[stat - eMisc_Fact1]), nullptr, 0, player);
        return;
    }
    if (player < 0 || static_cast<u32>(player) >= GuiComponentsDetail::kControllers) {
        return;
    }
    // The arguments live in the slot the sentence is about to take.
    SlotArguments& slot = m_Arguments[(m_LastScrollingTextUsed + 1) % static_cast<s32>(kSlots)];
    // The slot index repeats the step BeginNewScrollingWord takes: last used 4 gives 0 in both.
    // Nothing between here and AddText may advance that index, or the values would land beside
    // another slot's text.
    slot.name = GetPlayerName(static_cast<u32>(player));
    slot.evaluators[0] = MakeCallback(&EvaluateWideArgument, slot.name);
    const GameShowStats* show = gStatsManager.GetGameShowStats(player);
    const char* label = nullptr;
    bool withNumber = true;
    s32 number = 0;
    switch (stat) {
        case eGameShow_MostPlayedChallenge:
        case eMisc_FavoriteGame:
            label = stat == eMisc_FavoriteGame ? "$TrophiesTickerFavouriteGame" : "$TrophiesTickerGameShowMostPlayed";
            // The same comparison picks the counter: party rounds for the challenge sentence,
            // games for the favourite. An unnamed game yields the empty label.
            slot.label = GetGameName(MostPlayedGame(player, stat == eGameShow_MostPlayedChallenge)).value;
            withNumber = false;
            break;
        case eGameShow_WheelSpun:
            label = "$TrophiesTickerGameShowWheelSpinCount";
            number = show != nullptr ? show->mWheelSpinCount : 0;
            break;
        case eGameShow_GamesWon:
            number = show != nullptr ? static_cast<s32>(show->mGamesWon) : 0;
            label = number == 1 ? "$TrophiesTickerGameShowWins1" : "$TrophiesTickerGameShowWins";
            break;
        case eMisc_TrophiesWon:
            number = static_cast<s32>(gAchievementManager.GetNumberOfUnlockedTrophies(
                static_cast<u32>(ISaveData::PlayerIndex_To_ProfileIndex(player))));
            label = number == 1 ? "$TrophiesTickerTrophiesWon1" : "$TrophiesTickerTrophiesWon";
            break;
        default:
            return;
    }
    if (withNumber) {
        slot.number = S32String{number, 0, 0};
        // Binds the address of slot.number, so the number has to stay in the member array; a local
        // would be gone when the text is resolved again.
        slot.evaluators[1] = MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&slot.number));
    } else {
        slot.evaluators[1] = MakeCallback(&EvaluateLabelArgument, slot.label);
    }
    AddText(GUIStringId(label), slot.evaluators, 2, player);
}
