/*
 * Chooses which hint the player sees and when, through four countdowns that advance only in
 * Update. BeginTurn arms them; the block-move and no-hint timers then start one another, so the
 * block hint returns at intervals, while the random timer rearms itself. Hints go into the shared
 * gHintsQueue, and m_Current keeps the one HelpPressed brings back. Init must supply the panels
 * first, because most entry points do nothing while m_Display is null.
 */
#include "DPR/SettingsManager.h"
#include "Frontend/HintTable.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

bool HintsOn() { return !gHintsManager.mHintsHidden && gSettingsManager.HintsEnabled(); }

// The hint objects are shared, so the panel is set just before each use. The result refers to the
// hint itself, which lets callers compare it with the front of the queue.
template <typename Hint, typename Display>
HintMessageDisplayable& OnPanel(StartUpObject<Hint>& hint, Display* display) {
    hint->m_Display = display;
    return *hint;
}

}  // namespace

void TorrelHintsManager::Init(cFeHintDisplay* display, cFeHintDisplayGesture* gesture) {
    gHintsQueue.Clear();
    m_Display = display;
    m_DisplayGesture = gesture;
    // Zero counts make each player's next turn a first turn again, with its opening hint.
    for (u32& count : m_TurnCount) {
        count = 0;
    }
    m_Current = nullptr;
}

void TorrelHintsManager::Deinit() {
    Clear();
    for (TimedCallback* timer : {&m_Timer, &m_CameraTimer, &m_RandomTimer, &m_NoHintTimer}) {
        timer->mRemaining = 0;
        timer->mPause = false;
    }
    m_Display = nullptr;
}

void TorrelHintsManager::Clear() {
    // Cut back first: a hint that reports done at once then leaves an empty queue behind it.
    if (HintMessageDisplayable* shown = gHintsQueue.Front()) {
        // Keeps only the front entry: five queued hints become one, which the Cancel then ends.
        gHintsQueue.m_End = gHintsQueue.m_Elements + 1;
        shown->Cancel();
    }
}

void TorrelHintsManager::Show(HintMessageDisplayable& hint) { QueueHint(hint, static_cast<s32>(m_Player)); }

void TorrelHintsManager::Append(HintMessageDisplayable& hint) {
    if (HintsOn()) {
        gHintsQueue.Push(&hint);
    }
}

void TorrelHintsManager::PauseTimers(bool pause) {
    for (TimedCallback* timer : {&m_Timer, &m_CameraTimer, &m_RandomTimer, &m_NoHintTimer}) {
        timer->SetPause(pause);
    }
}

void TorrelHintsManager::BeginTurn(u32 player) {
    if (m_Display == nullptr) {
        return;
    }
    m_Player = player;
    m_Current = &OnPanel(gTorrelHintDetachBlocks, m_Display);
    // The range test comes first and short-circuits, so a player number too large never touches
    // the array. Only the first turn shows the hint at once; later turns just remember it for the
    // help button.
    if (player < kPlayers && ++m_TurnCount[player] == 1) {
        Show(*m_Current);
        m_NoHintTimer.Start(kNoHintMs, MakeCallback(+[](TorrelHintsManager* self) { self->NoHintTimeout(); }, this));
    }
    CameraCountdown();
    RandomCountdown();
}

void TorrelHintsManager::BlockMoved() {
    if (m_Display != nullptr) {
        m_Timer.Start(kBlockMoveMs, MakeCallback(+[](TorrelHintsManager* self) { self->BlockMoveTimeout(); }, this));
    }
}

void TorrelHintsManager::BlockMoveTimeout() {
    if (m_NoHintTimer.IsActive()) {
        // The hint was shown recently. Nothing is lost by returning, since NoHintTimeout starts
        // this countdown again when the quiet period ends.
        return;
    }
    m_Current = &OnPanel(gTorrelHintDetachBlocks, m_Display);
    Append(*m_Current);
    m_NoHintTimer.Start(kNoHintMs, MakeCallback(+[](TorrelHintsManager* self) { self->NoHintTimeout(); }, this));
}

void TorrelHintsManager::NoHintTimeout() {
    if (m_Display != nullptr) {
        m_Timer.Start(kBlockMoveMs, MakeCallback(+[](TorrelHintsManager* self) { self->BlockMoveTimeout(); }, this));
    }
}

void TorrelHintsManager::BlockPlacing() {
    if (m_Display == nullptr) {
        return;
    }
    m_Current = &OnPanel(gTorrelHintPlaceBlocks, m_DisplayGesture);
    Show(*m_Current);
    // All countdowns stop so that no timed hint interrupts the placing; EndBlockPlacing must
    // follow to let them run again.
    PauseTimers(true);
}

void TorrelHintsManager::EndBlockPlacing() { PauseTimers(false); }

void TorrelHintsManager::BlockNotPlaced() {
    if (m_Display != nullptr) {
        Show(OnPanel(gTorrelHintNotPlacedBlocks, m_Display));
    }
}

void TorrelHintsManager::OtherBlockNotPlaced() {
    if (m_Display != nullptr) {
        Show(OnPanel(gTorrelHintOtherNotPlacedBlocks, m_Display));
    }
}

void TorrelHintsManager::RemixCard(u32 card) {
    if (m_Display != nullptr && card < kRemixCardCount) {
        Show(OnPanel(m_sRemixCardHints[card], m_Display));
    }
}

void TorrelHintsManager::CameraCountdown() {
    m_CameraTimer.Start(kCameraMs, MakeCallback(+[](TorrelHintsManager* self) { self->CameraTimeout(); }, this));
}

void TorrelHintsManager::RandomCountdown() {
    m_RandomTimer.Start(kRandomMs, MakeCallback(+[](TorrelHintsManager* self) { self->RandomTimeout(); }, this));
}

// Unlike the random hint this does not rearm itself, so it comes at most once for each countdown
// that BeginTurn starts.
void TorrelHintsManager::CameraTimeout() { Show(OnPanel(gTorrelHintMoveCamera, m_DisplayGesture)); }

void TorrelHintsManager::RandomTimeout() {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    // Without a generator the pick is 0, which selects the steady-hand hint.
    const s32 pick = random != nullptr ? random->Rand(0, 2) : 0;
    Show(pick == 0 ? OnPanel(gTorrelHintSteadyHand, m_Display) : OnPanel(gTorrelHintTapBlocks, m_Display));
    RandomCountdown();
}

void TorrelHintsManager::HelpPressed() {
    if (m_Display == nullptr || m_Current == nullptr || !HintsOn()) {
        return;
    }
    HintMessageDisplayable* shown = gHintsQueue.Front();
    // The wanted hint is already on show, so pressing help again must not restart or double it.
    if (shown == m_Current) {
        return;
    }
    if (shown != nullptr) {
        // Cut back before the Skip, as in Clear, so that the hint appended below comes next
        // instead of waiting behind older ones.
        gHintsQueue.m_End = gHintsQueue.m_Elements + 1;
        shown->Skip();
    }
    Append(*m_Current);
}

void TorrelHintsManager::Update(u32 nowMs) {
    if (m_Display == nullptr) {
        return;
    }
    for (TimedCallback* timer : {&m_Timer, &m_CameraTimer, &m_RandomTimer, &m_NoHintTimer}) {
        timer->Update(nowMs);
    }
}
