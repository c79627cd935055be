/*
 * Runs two point-and-press games over the board's parts, both built on a table that links a slot
 * to a part number and its position. Each game waits for camera and clock before it stamps
 * m_StartTime, from which its time limit is measured. Selection asks one player for a given
 * m_TargetCavity, while Snap draws a new target each round and alternates between picking and a
 * short wait. Both send m_Result from the end state once the clock is hidden.
 */
#include "Games/Surjo/SurjoMinigameCavity.h"

#include <cmath>

#include "Frontend/quorvane_screen_implementation/Surjo/HUD/SurjoHUD.h"
#include "Games/Surjo/SurjoBoard.h"
#include "Games/Surjo/SurjoCommon.h"
#include "Games/Surjo/SurjoInput.h"
#include "Games/Surjo/SurjoMinigameTools.h"
#include "Games/Surjo/SurjoPlayer.h"
#include "random_number_manager/RandomNumberManager.h"

using Tools = SurjoMinigameTools;

// [SECTION] Shared

u32 SurjoMinigameCavityTable::CavityUnderCursor(u32 input) const {
    const SurjoInput* in = GetInput(input);
    if (in == nullptr || !in->m_CursorValid) {
        return kNoCavity;
    }
    cVector point;
    const u32 cavity = FindClosestCavity(in->m_CursorX, in->m_CursorY, &point);
    if (cavity == kNoCavity) {
        return kNoCavity;
    }
    const f32 dx = point.x - in->m_CursorX;
    const f32 dy = point.y - in->m_CursorY;
    // Squares are compared, so the limit of 0.01 means a distance of 0.1, and z counts towards it.
    // Offsets of 0.03 and 0.04 with z at 0 give 0.0025, which is a hit.
    return dx * dx + dy * dy + point.z * point.z <= SurjoCavity::kPickRadiusSquared ? cavity : kNoCavity;
}

// Slot and part number can differ, because Selection leaves inactive parts out of the table: part
// 5 may sit in slot 2. The position therefore has to be searched for, not indexed.
cVector SurjoMinigameCavityTable::CavityPosition(u32 cavity) const {
    for (u32 i = 0; i < m_NumCavities && i < kMaxCavities; ++i) {
        if (m_CavityTypes[i] == cavity) {
            return m_CavityPositions[i];
        }
    }
    return cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

// [SECTION] Selection

void SurjoMinigameCavitySelect::Reset() {
    SurjoMinigame::Reset();
    m_StateMachine.Reset(this);
    // Reset returns to the timed game, so a caller that wants no time limit has to set this flag
    // afterwards.
    m_Unlimited = false;
}

void SurjoMinigameCavitySelect::Begin(const cTime& now, const Callback1<MinigameResult>& callback) {
    SurjoMinigame::Begin(now, callback);
    m_GameDuration = 15.0f;
    m_StateMachine.ChangeState(&m_Start);
}

void SurjoMinigameCavitySelect::Update(const cTime& now) {
    SurjoMinigame::Update(now);
    m_StateMachine.Update();
}

// Only hides the cursor: it neither changes state nor sends a result.
void SurjoMinigameCavitySelect::Abort() {
    if (SurjoInput* input = GetInput(0)) {
        input->HideCursor();
    }
}

// The band moves about 3.32 units a second and is 2 units wide, so a cavity at z = 0 is shown for
// about 0.6 s of each 5 s pass, at phases from about 2.16 to 2.76.
void SurjoMinigameCavitySelect::Sweep() {
    m_SweepPosition += Seconds(m_LastTime, m_CurrentTime);
    // A loop brings the phase back below 5 s even after a frame longer than a whole sweep.
    while (m_SweepPosition >= SurjoCavity::kSweepPeriod) {
        m_SweepPosition -= SurjoCavity::kSweepPeriod;
    }
    const f32 band = SurjoCavity::BandPosition(m_SweepPosition);
    for (u32 i = 0; i < m_NumCavities && m_Board != nullptr; ++i) {
        const bool inside = std::fabs(m_CavityPositions[i].z - band) <= SurjoCavity::kBandHalfWidth;
        m_Board->SetPartSelectionModelVisible(m_CavityTypes[i], inside, false);
    }
}

void SurjoMinigameCavitySelect::StartEnter() {
    m_NumCavities = 0;
    // Active parts are packed into consecutive slots, and those past kMaxCavities are left out.
    for (u32 i = 0; m_Board != nullptr && i < m_Board->m_NumParts && m_NumCavities < kMaxCavities; ++i) {
        if (m_Board->PartSelectionModelIsActive(i)) {
            m_CavityPositions[m_NumCavities] = *m_Board->GetPartSelectionPosition(i);
            m_CavityTypes[m_NumCavities++] = i;
        }
    }
    if (m_Board != nullptr) {
        m_Board->StartXraySweep();
    }
    // At 4.65 the band stands near z = 7.28, close to the end of its pass, so it wraps round to
    // the beginning after 0.35 s.
    m_SweepPosition = SurjoCavity::kSweepStart;
    if (SurjoInput* input = GetInput(0)) {
        input->ShowCursor();
    }
    if (!m_Unlimited && m_HUD != nullptr) {
        m_HUD->ShowClock(m_GameDuration);
    }
    Tools::ChangeCamera(m_Camera, "CavitySelectionCamera", 2.0f);
}

void SurjoMinigameCavitySelect::StartUpdate() {
    Sweep();
    bool ready = true;
    if (!m_Unlimited && m_HUD != nullptr) {
        m_HUD->UpdateClock(Seconds(m_LastTime, m_CurrentTime));
        ready = m_HUD->ClockIsReady();
    }
    if (Tools::CameraSettled(m_Camera) && ready) {
        // Stamped only now, so the camera move and the clock's arrival cost the player no time.
        m_StartTime = m_CurrentTime;
        m_StateMachine.ChangeState(&m_Pick);
    }
}

void SurjoMinigameCavitySelect::PickEnter() {
    if (SurjoInput* input = GetInput(0)) {
        input->SetMode(INPUT_MODE_CURSOR);
        input->SetCursor(0.0f, 0.0f);
    }
    m_CurrentCavity = 0;
}

void SurjoMinigameCavitySelect::PickUpdate() {
    Sweep();
    const f32 elapsed = Seconds(m_StartTime, m_CurrentTime);
    if (!m_Unlimited && m_HUD != nullptr) {
        // The last update can overrun the duration; the clock then shows zero, not a negative
        // time.
        m_HUD->SetClock(std::fmax(0.0f, m_GameDuration - elapsed));
    }
    const u32 cavity = CavityUnderCursor(0);
    if (cavity != kNoCavity) {
        if (m_Board != nullptr) {
            m_Board->ShowSelectionHighlight();
            m_Board->SetSelectionHighlight(CavityPosition(cavity));
        }
        // The change sound plays only when the cursor reaches a different cavity. The timer then
        // holds back that cavity's own sound by 0.1 s so the two do not start together.
        if (cavity != m_CurrentCavity) {
            Tools::Play("part_selection");
            m_SoundTimer.CountDownSeconds(0.1f);
            m_CurrentCavity = cavity;
        }
    } else if (m_Board != nullptr) {
        m_Board->HideSelectionHighlight();
    }
    m_SoundTimer.Update();
    // m_CurrentCavity outlives the cursor's leaving the cavity, so its sound can still follow.
    if (m_SoundTimer.TimedOut() && m_Board != nullptr && m_CurrentCavity < m_Board->m_NumParts) {
        Tools::Play(m_Board->GetSelectionSFX(m_CurrentCavity));
    }
    // A press over no cavity is ignored and does not fail the pick. Presses are tested before the
    // time limit, so one made on the update that passes 15 s still counts.
    if (cavity != kNoCavity && Tools::Pressed(GetInput(0), Tools::kMappingA)) {
        const bool correct = cavity == m_TargetCavity;
        if (correct) {
            Tools::Play("Pick_up_part");
            if (m_Board != nullptr) {
                Tools::PlayOnce(m_Board->GetSelectionSFX(cavity));
            }
        }
        m_Result = correct ? MINIGAME_SUCCEEDED : MINIGAME_FAILED;
        m_StateMachine.ChangeState(correct ? &m_End : &m_Fail);
    } else if (!m_Unlimited && elapsed > m_GameDuration) {
        m_Result = MINIGAME_FAILED;
        m_StateMachine.ChangeState(&m_Fail);
    }
}

void SurjoMinigameCavitySelect::FailEnter() {
    // Kept as seconds since m_StartTime, the same base FailUpdate subtracts it from.
    m_FailStart = Seconds(m_StartTime, m_CurrentTime);
    if (m_Board != nullptr) {
        m_Board->FlashNose(0.75f);
    }
}

void SurjoMinigameCavitySelect::FailUpdate() {
    // Waits as long as the nose flash started in FailEnter before ending.
    if (Seconds(m_StartTime, m_CurrentTime) - m_FailStart >= 0.75f) {
        m_StateMachine.ChangeState(&m_End);
    }
}

void SurjoMinigameCavitySelect::EndEnter() {
    if (m_HUD != nullptr) {
        m_HUD->HideClock();
    }
    if (SurjoInput* input = GetInput(0)) {
        input->HideCursor();
    }
    if (m_Board != nullptr) {
        m_Board->StopXraySweep();
        m_Board->HidePartSelectionModels();
    }
}

void SurjoMinigameCavitySelect::EndUpdate() {
    if (m_HUD == nullptr || m_HUD->ClockIsHidden()) {
        // The state is cleared before the callback; done afterwards, it would wipe a state that
        // the callback had set by starting the minigame again.
        m_StateMachine.ChangeState(nullptr);
        m_Callback(m_Result);
    }
}

// [SECTION] Snap

void SurjoMinigameCavitySnap::Reset() {
    SurjoMinigame::Reset();
    m_StateMachine.Reset(this);
}

void SurjoMinigameCavitySnap::Begin(const cTime& now, const Callback1<MinigameResult>& callback) {
    SurjoMinigame::Begin(now, callback);
    m_NumCavities = 0;
    for (u32 i = 0; m_Board != nullptr && i < m_Board->m_NumParts && m_NumCavities < kMaxCavities; ++i) {
        m_CavityPositions[m_NumCavities] = *m_Board->GetPartSelectionPosition(i);
        // No part is skipped here, so slot and part number are equal. PickEnter relies on this
        // when it uses a random slot as the part to name.
        m_CavityTypes[m_NumCavities++] = i;
    }
    m_GameDuration = 60.0f;
    // With no previous target, the first round may draw any cavity.
    m_TargetCavity = kNoCavity;
    m_StateMachine.ChangeState(&m_Start);
}

void SurjoMinigameCavitySnap::Update(const cTime& now) {
    SurjoMinigame::Update(now);
    m_StateMachine.Update();
}

void SurjoMinigameCavitySnap::Abort() {
    for (u32 i = 0; i < m_InputCount; ++i) {
        GetInput(i)->HideCursor();
    }
}

// Callers use the result as an index into n entries. Without a generator, or with n at 0, it is 0.
u32 SurjoMinigameCavitySnap::ShuffleRand(u32 n) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr && n > 0 ? static_cast<u32>(random->Rand(0, static_cast<s32>(n))) : 0;
}

void SurjoMinigameCavitySnap::StartEnter() {
    if (m_Board != nullptr) {
        m_Board->StartXraySweep();
        m_Board->SetAllPartSelectionModelsActive(true);
        m_Board->ShowPartSelectionModels(true);
    }
    m_SweepPosition = SurjoCavity::kSweepStart;
    if (m_HUD != nullptr) {
        m_HUD->ShowClock(m_GameDuration);
        m_HUD->ShowSnapCard(Callback0<>());
    }
    Tools::ChangeCamera(m_Camera, "CavitySnapCamera", 2.0f);
    // Inputs are used here without a null check, so each index below m_InputCount must have one.
    for (u32 i = 0; i < m_InputCount; ++i) {
        SurjoInput* input = GetInput(i);
        input->ShowCursor();
        input->SetMode(INPUT_MODE_CURSOR);
        input->SetCursor(0.0f, 0.0f);
    }
}

void SurjoMinigameCavitySnap::StartUpdate() {
    bool ready = true;
    if (m_HUD != nullptr) {
        m_HUD->UpdateClock(Seconds(m_LastTime, m_CurrentTime));
        ready = m_HUD->ClockIsReady();
    }
    if (Tools::CameraSettled(m_Camera) && ready) {
        m_StartTime = m_CurrentTime;
        m_StateMachine.ChangeState(&m_Pick);
    }
}

void SurjoMinigameCavitySnap::PickEnter() {
    // With a single cavity a repeat is allowed; with none there is nothing to name and play ends.
    if (m_NumCavities == 0) {
        m_StateMachine.ChangeState(&m_End);
        return;
    }
    const u32 previous = m_TargetCavity;
    do {
        m_TargetCavity = ShuffleRand(m_NumCavities);
    } while (m_NumCavities > 1 && m_TargetCavity == previous);
    if (m_HUD != nullptr && m_Board != nullptr) {
        m_HUD->SetSnapCard(nullptr, *m_Board->GetPartName(m_TargetCavity));
    }
    if (m_Board != nullptr) {
        Tools::Play(m_Board->GetSelectionSFX(m_TargetCavity));
    }
    m_SnapList.clear();
}

void SurjoMinigameCavitySnap::PickUpdate() {
    if (m_HUD != nullptr) {
        m_HUD->SetClock(std::fmax(0.0f, m_GameDuration - Seconds(m_StartTime, m_CurrentTime)));
    }
    // All inputs are read before anything is decided, so several players can be right in the same
    // update; a wrong press costs nothing but the nose flash.
    u32 misses = 0;
    for (u32 i = 0; i < m_InputCount; ++i) {
        if (!Tools::Pressed(GetInput(i), Tools::kMappingA)) {
            continue;
        }
        if (CavityUnderCursor(i) == m_TargetCavity) {
            m_SnapList.push_back(i);
        } else {
            ++misses;
        }
    }
    if (misses > 0 && m_Board != nullptr) {
        m_Board->FlashNose(0.2f);
    }
    if (!m_SnapList.empty()) {
        // A shuffle settles ties, so the lowest input number has no advantage. With three right
        // presses, slot 1 swaps with 0 or 1, then slot 2 with 0, 1 or 2, and the front entry takes
        // the point.
        for (u32 k = 1; k < m_SnapList.size(); ++k) {
            std::swap(m_SnapList[k], m_SnapList[ShuffleRand(k + 1)]);
        }
        const u32 winner = m_SnapList.front();
        if (SurjoPlayer* player = GetInput(winner)->m_Player) {
            player->AddToScore(1, false);
            SurjoHUD::ShowPlayerScore(static_cast<s32>(winner), static_cast<s32>(player->GetScore()));
        }
        SurjoCommon::PlayCrowdReactionMinorResult(true, 0.25f);
        Tools::Play("Pick_up_part");
        if (m_Board != nullptr) {
            m_Board->SetSelectionHighlight(CavityPosition(m_TargetCavity));
            m_Board->FireSelectionHighlight();
        }
        // A right press is handled before the time limit, so it scores even on the update that
        // passes 60 s; WaitUpdate then ends the game.
        m_StateMachine.ChangeState(&m_Wait);
    } else if (TimeIsUp()) {
        m_StateMachine.ChangeState(&m_End);
    }
}

void SurjoMinigameCavitySnap::WaitEnter() {
    if (m_HUD != nullptr) {
        m_HUD->SetSnapCard(nullptr, GUISTRINGID_EMPTY);
    }
    m_WaitTimer.CountDownSeconds(0.25f);
}

void SurjoMinigameCavitySnap::WaitUpdate() {
    // Tested before the wait timer, so no new part is named once time is up.
    if (TimeIsUp()) {
        m_StateMachine.ChangeState(&m_End);
        return;
    }
    m_WaitTimer.Update();
    if (m_WaitTimer.TimedOut()) {
        m_StateMachine.ChangeState(&m_Pick);
    }
}

void SurjoMinigameCavitySnap::EndEnter() {
    if (m_HUD != nullptr) {
        m_HUD->HideClock();
    }
    if (m_Board != nullptr) {
        m_Board->StopXraySweep();
        m_Board->HidePartSelectionModels();
    }
    for (u32 i = 0; i < m_InputCount; ++i) {
        GetInput(i)->HideCursor();
    }
}

void SurjoMinigameCavitySnap::EndUpdate() {
    if ((m_HUD == nullptr || m_HUD->ClockIsHidden()) && !ScoringInProgress()) {
        m_StateMachine.ChangeState(nullptr);
        m_Callback(m_Result);
    }
}
