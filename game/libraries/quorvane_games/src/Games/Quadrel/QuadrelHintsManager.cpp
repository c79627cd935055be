/*
 * Chooses hints for a game and passes them to the shared gHintsQueue. BeginGame fills the list and
 * starts the timers, Update drives those timers, and HelpPressed steps through the list. Automatic
 * hints go through QueueCounted, which respects the play counts, while help requests go through
 * QueueForced, which does not. m_Display has to be set after Reset and before BeginGame, since
 * without it no hints are chosen and no timers start.
 */
#include "Games/Quadrel/QuadrelHintsManager.h"

#include "Common/PlatformTrace.h"
#include "Frontend/HintTable.h"
#include "Games/Quadrel/Quadrel.h"
#include "Profile/QuorvaneProfileManager.h"
#include "DPR/SettingsManager.h"

namespace {

bool HintsOn() { return !gHintsManager.mHintsHidden && gSettingsManager.HintsEnabled(); }

// Hints are shared global objects, so each is given the current display before it is listed or
// queued.
HintMessageDisplayable& OnDisplay(StartUpObject<HintMessageFrontEnd>& hint, cFeHintDisplay* display) {
    hint->m_Display = display;
    return *hint;
}

}  // namespace

void QuadrelHintsManager::Reset() {
    // Assigning a fresh timer drops whatever call was pending. The turn counts and the change
    // callback are not touched by a reset.
    for (TimedCallback* timer : {&m_Timer, &m_CameraTimer, &m_RandomTimer, &m_NoHintTimer}) {
        *timer = TimedCallback{};
    }
    m_Display = nullptr;
    m_Current = nullptr;
    for (HintMessageDisplayable*& hint : m_Hints) {
        hint = nullptr;
    }
    m_TeleportHint = nullptr;
    m_CurrentHint = 0;
    m_NumHints = 0;
}

void QuadrelHintsManager::ClearCounts() {
    m_Current = nullptr;
    for (u32& turns : m_TurnCount) {
        turns = 0;
    }
}

void QuadrelHintsManager::SetChangeCallback(const Callback1<const HintMessage*>& callback) {
    m_ChangeCallback = callback;
    // The queue keeps a pointer to this manager while a callback is set, so pass a null callback
    // before the manager goes away.
    gHintsQueue.m_Callback = callback.IsNull() ? Callback1<HintMessage*>() : MakeCallback(&QuadrelHintsManager::ChangeCallback, this);
    // The new listener is told the present hint at once, so it need not wait for the next change.
    m_ChangeCallback(gHintsQueue.Front() != nullptr ? gHintsQueue.Front()->GetHint() : nullptr);
}

bool QuadrelHintsManager::QueueCounted(HintMessageDisplayable& displayable) {
    if (!HintsOn()) {
        return false;
    }
    HintMessage& hint = *displayable.GetHint();
    const u32 limit = hint.PlayLimit();
    const s32 index = static_cast<s32>(hint.mHintIndex);
    const u32 players = gQuorvaneProfileManager.m_PlayerCount;
    // A limit of 0 means unlimited. With a limit of 3 and counts of 3 and 1 the hint still shows,
    // and the counts become 3 and 2. With no players seenByAll stays true, so a limited hint is
    // not queued.
    if (limit != 0) {
        bool seenByAll = true;
        for (u32 player = 0; player < players; ++player) {
            seenByAll = seenByAll && gSettingsManager.GetHintPlayed(index, static_cast<s32>(player)) >= limit;
        }
        if (seenByAll) {
            return false;
        }
    }
    // This test comes before the counting so that a hint the queue cannot take uses up nobody's
    // showings.
    if (gHintsQueue.Contains(&hint) || gHintsQueue.IsFull()) {
        return false;
    }
    // A profile already at the limit keeps it: the two-bit count would wrap to 0 and show the hint to it
    // three times more.
    for (u32 player = 0; player < players; ++player) {
        const u32 played = gSettingsManager.GetHintPlayed(index, static_cast<s32>(player));
        if (limit == 0 || played < limit) {
            gSettingsManager.SetHintPlayed(index, static_cast<s32>(player), played + 1);
        }
    }
    return gHintsQueue.Push(&displayable);
}

bool QuadrelHintsManager::QueueForced(HintMessageDisplayable& displayable) {
    if (!HintsOn()) {
        return false;
    }
    // The messages are compared, not the displayables, so asking again for the hint on show does
    // not restart it.
    HintMessageDisplayable* shown = gHintsQueue.Front();
    if (shown != nullptr && shown->GetHint() == displayable.GetHint()) {
        return false;
    }
    if (shown != nullptr) {
        // Cut back first: the skipped hint's done callback then finds only itself to take off.
        gHintsQueue.m_End = gHintsQueue.m_Elements + 1;
        shown->Skip();
    }
    return gHintsQueue.Push(&displayable);
}

void QuadrelHintsManager::BeginGame() {
    gHintsQueue.Clear();
    m_CurrentHint = 0;
    if (m_Display == nullptr) {
        return;
    }
    const Quadrel* game = Quadrel::Get();
    m_Current = &OnDisplay(gQuadrelHintDropChip, m_Display);
    QueueCounted(*m_Current);
    m_Hints[0] = m_Current;
    // The camera hint is only listed here for the help button; RandomCountdown queues it later.
    m_Hints[1] = &OnDisplay(gQuadrelHintCamera, m_Display);
    m_NumHints = 2;
    const u32 mode = game != nullptr ? game->GetGameMode() : 0u;
    const u32 round = game != nullptr ? game->m_Options.gameShowMiniGameID : 0u;
    // Without a game both values are 0, so the blocker hint is included.
    if (mode != 1 && round != 7 && round != 11 && round != 9) {
        m_Hints[2] = &OnDisplay(gQuadrelHintBlocker, m_Display);
        QueueCounted(*m_Hints[2]);
        m_NumHints = 3;
    }
    // The teleport hint stays outside m_Hints, so the help button's normal cycle never reaches it.
    if (mode == 5) {
        m_TeleportHint = &OnDisplay(gQuadrelHintTeleport, m_Display);
    }
    m_NoHintTimer.Start(kNoHintMs, MakeCallback(+[](QuadrelHintsManager* self) { self->ChipDropped(); }, this));
    RandomCountdown();
}

void QuadrelHintsManager::ChipDropped() {
    if (m_Display != nullptr) {
        // The drop-chip time-out shows nothing.
        m_Timer.Start(kDropChipMs, MakeCallback(+[](QuadrelHintsManager*) {}, this));
    }
}

void QuadrelHintsManager::RandomCountdown() {
    if (m_Display != nullptr) {
        // The timer starts itself again after each firing, at a fixed interval. The chain ends
        // once m_Display is null.
        m_RandomTimer.Start(kCameraMs, MakeCallback(+[](QuadrelHintsManager* self) {
                                self->PlayCameraHint();
                                self->RandomCountdown();
                            }, this));
    }
}

void QuadrelHintsManager::PlayCameraHint() {
    if (m_Display != nullptr) {
        QueueCounted(OnDisplay(gQuadrelHintCamera, m_Display));
    }
}

void QuadrelHintsManager::HelpPressed() {
    PlatformTrace("QuadrelHintsManager: help pressed\n");
    if (m_Display == nullptr || m_Current == nullptr) {
        return;
    }
    const Quadrel* game = Quadrel::Get();
    // This branch returns before m_CurrentHint moves, so the normal cycle later resumes where it
    // stopped.
    if (game != nullptr && game->GetGameMode() == 5 && game->m_Advanced.m_ShootingRackChips && m_TeleportHint != nullptr) {
        QueueForced(*m_TeleportHint);
        return;
    }
    // Also keeps the modulo below from dividing by zero.
    if (m_NumHints == 0) {
        return;
    }
    if (HintMessageDisplayable* hint = m_Hints[m_CurrentHint % kMaxHints]) {
        QueueForced(*hint);
    }
    // The index advances even when QueueForced refuses. If the first hint is already on show, the
    // first press changes nothing and the second brings up the camera hint.
    m_CurrentHint = static_cast<u8>((m_CurrentHint + 1) % m_NumHints);
}

void QuadrelHintsManager::Update(u32 nowMs) {
    if (m_Display == nullptr) {
        return;
    }
    for (TimedCallback* timer : {&m_Timer, &m_CameraTimer, &m_NoHintTimer, &m_RandomTimer}) {
        timer->Update(nowMs);
    }
}

void QuadrelHintsManager::RemoveQueued() {
    if (HintMessageDisplayable* shown = gHintsQueue.Front()) {
        // The end is set just past the first element before cancelling, so hints waiting behind it
        // are dropped and cannot follow it.
        gHintsQueue.m_End = gHintsQueue.m_Elements + 1;
        shown->Cancel();
    }
}
