/*
 * Runs one score pop-up from its start to the end of its flight. A start through PlayMsg or
 * StartSafe records the panel, player, score and type, aims the fly-off script and stamps m_Timer.
 * Update then compares its time with that stamp, so the time passed in must come from the same
 * clock as GetActiveGameClock. HandleEvent closes the cycle when the package reports back, and
 * m_State links the steps.
 */
#include "Games/Quadrel/cFeScoreVisuals.h"

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "Krumple/KRP.h"
#include "framework/toolkits/time/Clocks.h"

cTime GetActiveGameClock() {
    // The unsigned cast turns a negative timeline into a huge number, so -1 falls back to clock 0
    // just as 2 does and the index stays within 0 and 1.
    const u32 timeline = static_cast<u32>(Morwel::Clocks::m_ActiveTimeline);
    return timeline < 2 ? Morwel::Clocks::m_GameClock[timeline] : Morwel::Clocks::m_GameClock[0];
}

void cFeScoreVisuals::SetPlayerColour(const GUIStringColour& colour) {
    if (m_pPackage != nullptr) {
        FEngSetScriptColourCallback recolour(FEHash("PLAYERCOLOUR"), colour);
        m_pPackage->ForAllObjects(recolour);
    }
}

void cFeScoreVisuals::PlayMsg(s32 panelId, s32 player, s32 score, u32 type, const cVector& end, bool delay) {
    m_PanelId = panelId;
    m_Colour = player;
    m_State = kShowing;
    m_Score = score;
    m_Type = type;
    m_bDelay = delay;
    // The end point goes into the script now because Update later sends only the message, without
    // a position.
    SetFEngScriptEndPosition(m_Group.object, kFlyOff, FEVector3{end.x, end.y, end.z});
    if (player >= 0) {
        SetPlayerColour(GetPlayerColour(static_cast<u32>(player)));
    }
    if (delay) {
        SendMessageTo(kDelayIntro, FETargetCode(FETARGET_Package));
    }
    m_Timer = GetActiveGameClock();
    if (type == 2) {
        gKrumple.PlayAnimation("QUADREL_krp_lookup_shooter", true, false);
    }
    // Negative scores are reported too; only 0 is left out.
    if (score != 0 && m_ScoreCallback != nullptr) {
        m_ScoreCallback->AddToScore(static_cast<u32>(player), score, type);
    }
}

void cFeScoreVisuals::SetMessageSafeForAllGames(GUIStringId label, s32 panelId, s32 player, bool stars, s32 score,
                                                u32 type, const cVector& end) {
    StartSafe(label, nullptr, 0, panelId, player, stars, score, type, end);
}

void cFeScoreVisuals::SetNamedMessageSafeForAllGames(const char16_t* name, GUIStringId label, s32 panelId, s32 player,
                                                     bool stars, u32 type, const cVector& end) {
    u32 length = 0;
    // Copying stops at 63 characters, which leaves the last slot of m_Name for the terminator. A
    // null name gives an empty string.
    for (; name != nullptr && name[length] != u'\0' && length < kMaxNameLength; ++length) {
        m_Name[length] = name[length];
    }
    m_Name[length] = u'\0';
    const GUIArgumentEvaluator argument = MakeCallback(&EvaluateWideArgument, static_cast<const char16_t*>(m_Name));
    StartSafe(label, &argument, 1, panelId, player, stars, 0, type, end);
}

void cFeScoreVisuals::StartSafe(GUIStringId label, const GUIArgumentEvaluator* arguments, u32 count, s32 panelId,
                                s32 player, bool stars, s32 score, u32 type, const cVector& end) {
    if (m_Message.IsChangeable()) {
        SetFEStringLabel(m_Message.GetFEString(), label.value, arguments, count);
    }
    m_PanelId = panelId;
    m_Colour = player;
    m_Score = score;
    m_Type = type;
    m_State = kShowing;
    SetFEngScriptEndPosition(m_Group.object, kFlyOff, FEVector3{end.x, end.y, end.z});
    SendMessageTo(kDelayIntro, FETargetCode(FETARGET_Package));
    m_Timer = GetActiveGameClock();
    if (stars) {
        SendMessageTo(kStars, FETargetCode(FETARGET_Package));
    }
}

void cFeScoreVisuals::Update(const cTime& now) {
    if (m_State != kShowing) {
        return;
    }
    const s32 wait = !m_bDelay ? 0 : (m_Score > 0 ? 1000 : 2500);
    // The limit itself still waits: a delayed score of 50 stays at 1000 ms and flies at 1001.
    // Without a delay, more than 0 ms must have passed.
    if ((now - m_Timer).Milliseconds() <= wait) {
        return;
    }
    if (m_PanelId < 0) {
        m_State = kFree;
        return;
    }
    gAudioInterface.PlaySFX("score_flyoff");
    SendMessageTo(kFlyOff, FETargetCode(FETARGET_Package));
    m_State = kFlying;
    m_Timer = now;
}

void cFeScoreVisuals::HandleEvent(u32 message, FEObject*, u32) {
    if (message == kFlightEnded) {
        m_State = kFree;
    }
}
