/*
 * Runs the swabbing minigame, in which growths swell, split and turn dangerous until the player
 * rubs them away with quick strokes. The states go from start through optional instructions, fade,
 * play and end, each reporting to StateCompleted, which calls back with m_Result at the finish.
 * All growths live in the fixed m_GrowthPool, where a dead slot is free for a new child. Positions
 * are kept in the space of m_CoordFrame, which Begin must set before the growths are initialised.
 * Fade hides the normal scene and end restores it, so m_SafeToExit is false in between.
 */
#include "Games/Surjo/SurjoMinigameSwab.h"

#include "Common/PlatformTrace.h"

#include <algorithm>
#include <cmath>

#include "Frontend/quorvane_screen_implementation/Surjo/HUD/SurjoHUD.h"
#include "Games/Surjo/SurjoAmbienceManager.h"
#include "Games/Surjo/SurjoBoard.h"
#include "Games/Surjo/SurjoCommon.h"
#include "Games/Surjo/SurjoInput.h"
#include "Games/Surjo/SurjoMinigameTools.h"
#include "Games/Surjo/SurjoPlayer.h"
#include "hybrid_system/Hybrid.h"

namespace {

using Tools = SurjoMinigameTools;
constexpr f32 kPi = 3.14159265f;
constexpr f32 kTwoPi = 6.28318531f;
// Three degrees, the furthest a growth rocks to either side.
constexpr f32 kWobble = 0.0523599f;
constexpr f32 kSplitDistance = 0.5f;
constexpr u32 kSplitChildren = 3;
constexpr u32 kSplitTries = 10;
constexpr f32 kStartSpacing = 1.6f;
// Damage per second for one dangerous growth: alone it needs 80 seconds to fill the bar to 1, four
// together need 20.
constexpr f32 kDamageRate = 0.0125f;

cMatrix Placement(const cVector& at, f32 yaw, f32 scale) {
    cMatrix s;
    s.BuildScale(scale);
    cMatrix r;
    r.BuildRotateY(yaw);
    cMatrix m = s * r;
    // The translation row is written whole with w = 1, because the positions used here carry w = 0
    // and would otherwise spoil the matrix.
    m.wa = cVector(at.x, at.y, at.z, 1.0f);
    return m;
}

f32 DistanceSquared(const cVector& a, const cVector& b) { return (a - b).SquaredLength(); }

}  // namespace

// [SECTION] Growths

void SurjoMinigameSwab::Growth::Init(SurjoMinigameSwab* owner, f32 depth) {
    m_Owner = owner;
    // Begin gives each slot a slightly different depth, so that overlapping growths are not drawn
    // at the same height.
    m_Depth = depth;
    m_Size = kStartSize;
    m_Rotation = Tools::FRand(-kPi, kPi);
    m_CurrentPosition = m_RestingPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_GrowthRate = Tools::FRand(0.075f, 0.1125f);
    m_ThrobOffset = Tools::FRand(0.0f, 100.0f);
    m_Alive = m_HasSplit = m_Dangerous = false;
    m_TimeTillDanger.Reset();
    // Comes after the owner, size and position are set, since creating the model also places it.
    SetModel("Swab_Model");
    if (m_Render.m_Initialized) {
        SurjoCommon::SetModelVisible(&m_Render.m_Clone, false);
    }
}

void SurjoMinigameSwab::Growth::Deinit() { m_Render.Destroy(); }

void SurjoMinigameSwab::Growth::SetModel(const char* name) {
    // The new clone takes its visibility from m_Alive, so changing between the normal and
    // dangerous models neither reveals a dead slot nor hides a live one.
    const bool shown = m_Alive;
    m_Render.Create(name);
    if (m_Render.m_Initialized) {
        SurjoCommon::SetModelVisible(&m_Render.m_Clone, shown);
        SetHybridPosition();
    }
}

void SurjoMinigameSwab::Growth::Activate() {
    m_Alive = true;
    // Placed before it is shown, so the model does not appear at the slot's old spot.
    SetHybridPosition();
    if (m_Render.m_Initialized) {
        SurjoCommon::SetModelVisible(&m_Render.m_Clone, true);
    }
}

void SurjoMinigameSwab::Growth::Update() {
    const cVector way = m_RestingPosition - m_CurrentPosition;
    const f32 distance = way.Length();
    // A child slides from its parent to its resting place. The step is a fixed length per call,
    // not per second, and is cut to the remaining distance so it cannot overshoot; at distance 0
    // the division is skipped.
    if (distance > 0.0f) {
        m_CurrentPosition = m_CurrentPosition + way * (std::min(MOVE_SPEED, distance) / distance);
        m_CurrentPosition.w = 0.0f;
    }
    SetHybridPosition();
    if (m_Alive) {
        UpdateGrowth();
    }
}

void SurjoMinigameSwab::Growth::SetHybridPosition() {
    if (!m_Render.m_Initialized || m_Owner == nullptr) {
        return;
    }
    const f32 t = Seconds(cTime(0), m_Owner->m_CurrentTime);
    // The random offset keeps the growths out of step with one another.
    const f32 phase = m_ThrobOffset + t;
    // Rocking and throbbing change only the drawn model, by up to 0.05 in scale; collisions use
    // the plain m_Size.
    cMatrix placed = Placement(cVector(0.0f, 0.0f, 0.0f, 0.0f), kWobble * std::sin(10.0f * phase), m_Size + 0.05f * std::sin(phase));
    cMatrix yaw;
    yaw.BuildRotateY(m_Rotation);
    placed = placed * yaw;
    placed.wa = cVector(m_CurrentPosition.x, m_CurrentPosition.y - m_Depth, m_CurrentPosition.z, 1.0f);
    // The local scale and turns come first, then the frame carries the result into the world.
    m_Render.m_Clone.mPosition = placed * m_Owner->m_CoordFrame;
}

void SurjoMinigameSwab::Growth::UpdateGrowth() {
    m_TimeTillDanger.Update();
    // While below full size the four-second danger timer is rearmed each frame, so it measures
    // unbroken time at full size. Swabbing a growth below that size therefore restarts the wait
    // and also calms a dangerous one.
    if (m_Size < kFullGrown) {
        m_Size += m_GrowthRate * m_Owner->FrameStep();
        m_TimeTillDanger.CountDownSeconds(4.0f);
        if (m_Dangerous) {
            m_Dangerous = false;
            SetModel("Swab_Model");
            Tools::PlayOnce("germ_improve");
        }
        return;
    }
    // Stays open until at least one child is placed, so a growth hemmed in or facing a full pool
    // tries again on the next frame.
    if (!m_HasSplit) {
        Split();
    }
    if (m_TimeTillDanger.TimedOut()) {
        m_Dangerous = true;
        SetModel("Swab_Model_Dangerous");
        Tools::PlayOnce("germ_mutate");
        Tools::PlayOnce("germ_pulse");
    }
}

void SurjoMinigameSwab::Growth::Split() {
    for (u32 pass = 0; pass < kSplitChildren; ++pass) {
        Growth* child = nullptr;
        // Takes the first dead slot. The parent is alive and so cannot pick itself, and a child
        // activated in one pass is skipped by the next.
        for (Growth& slot : m_Owner->m_GrowthPool) {
            if (!slot.m_Alive) {
                child = &slot;
                break;
            }
        }
        if (child == nullptr) {
            return;
        }
        // Ten random directions are tried at a fixed distance from the parent. If none is clear,
        // this pass makes no child and the next pass tries the same slot again.
        for (u32 attempt = 0; attempt < kSplitTries; ++attempt) {
            const f32 angle = Tools::FRand(-kPi, kPi);
            const cVector rest = m_RestingPosition + cVector(std::cos(angle), 0.0f, std::sin(angle), 0.0f) * kSplitDistance;
            bool clear = InPlayArea(rest);
            for (const Growth& other : m_Owner->m_GrowthPool) {
                // Live growths, the parent included, block the spot by their present position and
                // size, not by where they are heading.
                if (clear && other.m_Alive && DistanceSquared(other.m_CurrentPosition, rest) < other.m_Size * other.m_Size) {
                    clear = false;
                }
            }
            if (clear) {
                // Starts on top of the parent; Update then moves it out to its resting place.
                child->m_CurrentPosition = m_CurrentPosition;
                child->m_RestingPosition = cVector(rest.x, 0.0f, rest.z, 0.0f);
                m_HasSplit = true;
                child->Activate();
                break;
            }
        }
    }
}

void SurjoMinigameSwab::Growth::Swabbed(f32 amount) {
    // Needed because Fire tests the whole pool, and CollidesWith does not look at m_Alive.
    if (!m_Alive) {
        return;
    }
    // The amount is a rate in size units per second, so the same stroke removes as much at any
    // frame rate.
    m_Size -= amount * m_Owner->FrameStep();
    if (m_Size > kRemovalSize) {
        return;
    }
    // Each removal counts one, and points are paid in tens at the growth that completes the ten.
    // Any remainder stays in m_TotalScore.
    m_Owner->m_TotalScore += 1.0f;
    if (m_Owner->m_TotalScore >= 10.0f) {
        cVector screen;
        SurjoHUD::Convert3DPosTo2DPos(m_Render.m_Initialized ? m_Render.m_Clone.mPosition.wa
                                                             : m_CurrentPosition + m_Owner->m_CoordFrame.wa,
                                      screen);
        m_Owner->AwardPoints(10, screen);
        m_Owner->m_TotalScore -= 10.0f;
    }
    if (m_Render.m_Initialized) {
        SurjoCommon::SetModelVisible(&m_Render.m_Clone, false);
    }
    m_Alive = false;
    Tools::PlayOnce("germ_swab_off");
}

bool SurjoMinigameSwab::Growth::CollidesWith(const cVector& pos, f32 radius) const {
    // Two circles overlap when their centres are closer than the sum of the radii; comparing
    // squares avoids a root.
    return DistanceSquared(pos, m_CurrentPosition) < (radius + m_Size) * (radius + m_Size);
}

// [SECTION] Lifecycle

void SurjoMinigameSwab::Reset() {
    SurjoMinigame::Reset();
    m_InstructionsPrimary = "$SurjoSwabInstructions";
    m_InstructionsSecondary = GUISTRINGID_EMPTY;
    m_SafeToExit = true;
}

void SurjoMinigameSwab::Begin(const cTime& now, const Callback1<MinigameResult>& callback) {
    SurjoMinigame::Begin(now, callback);
    m_BeginTime = now;
    m_SafeToExit = true;
    // Has to precede the Init calls below, which place their models through this frame.
    m_CoordFrame = Tools::SceneMatrix("SurjoMinigameSwab", "Swab_Locator");
    for (u32 i = 0; i < kPoolSize; ++i) {
        m_GrowthPool[i].Init(this, static_cast<f32>(i) * 0.001f);
    }
    m_TotalScore = 0.0f;
    CreateBackground();
    m_StateMachine.Reset(this);
    m_StateMachine.ChangeState(&m_StartGameState);
}

void SurjoMinigameSwab::Update(const cTime& now) {
    SurjoMinigame::Update(now);
    if (m_HUD != nullptr) {
        m_HUD->UpdateClock(FrameStep());
    }
    m_StateMachine.Update();
}

void SurjoMinigameSwab::End() {
    StopSwabSound();
    DestroyBackground();
    for (ClonedHybrid<cHybridBrisaEffect>& effect : m_SwabEffects) {
        effect.Destroy();
    }
    for (Growth& growth : m_GrowthPool) {
        growth.Deinit();
    }
}

void SurjoMinigameSwab::Abort() {
    // Once the scene is hidden, leaving has to pass through the end state, which restores it.
    // While exit is safe there is nothing to undo and the call does nothing. m_Result is not
    // changed here.
    if (!IsSafeToExit()) {
        m_StateMachine.ChangeState(&m_EndGameState);
    }
}

void SurjoMinigameSwab::StateCompleted(SwabStateResult result) {
    switch (result) {
        case SWAB_RESULT_STARTED:
            m_StateMachine.ChangeState(m_ShowInstructions ? &m_Instructions : &m_Fade);
            break;
        case SWAB_RESULT_INSTRUCTIONS_DONE:
            m_StateMachine.ChangeState(&m_Fade);
            break;
        case SWAB_RESULT_FADED:
            m_StateMachine.ChangeState(&m_GamePlayState);
            break;
        case SWAB_RESULT_SUCCEEDED:
        case SWAB_RESULT_FAILED:
            PlatformTrace("Surjo: swab %s, %u growths left, damage %.2f, %.1f s left\n",
                          result == SWAB_RESULT_SUCCEEDED ? "cleared" : "failed", AliveCount(), static_cast<double>(m_Damage),
                          static_cast<double>(m_TimeLeft.m_Time) / 1000.0);
            m_Result = result == SWAB_RESULT_SUCCEEDED ? MINIGAME_SUCCEEDED : MINIGAME_FAILED;
            m_StateMachine.ChangeState(&m_EndGameState);
            break;
        case SWAB_RESULT_FINISHED:
            // The machine is cleared first, so a state started by the callback is not wiped out
            // afterwards.
            m_StateMachine.ChangeState(nullptr);
            m_Callback(m_Result);
            break;
    }
}

// [SECTION] Surface, background and cursor

bool SurjoMinigameSwab::InPlayArea(const cVector& p) {
    const f32 zz = p.z / 0.6f;
    const f32 dz = p.z - 2.5f;
    // An ellipse reaching 4 in x and 2.4 in z, less a circle of radius 1 around (0, 2.5). The
    // point (0, 1) is inside; (0, 2) fits the ellipse but falls in the circle and is refused.
    return p.x * p.x + zz * zz <= 16.0f && p.x * p.x + dz * dz > 1.0f;
}

void SurjoMinigameSwab::CreateBackground() {
    m_BackgroundLayer0.Register("Germ_Background_Layer0");
    m_BackgroundLayer1.Register("Germ_Background_Layer1");
    m_BackgroundRotation = 0.0f;
    PlaceBackground();
    // The layers stay hidden until FadeEnter shows them.
    SetBackgroundVisible(false);
}

void SurjoMinigameSwab::DestroyBackground() {
    // Hides the layers while the references can still reach them.
    SetBackgroundVisible(false);
    m_BackgroundLayer0.UnRegister();
    m_BackgroundLayer1.UnRegister();
}

void SurjoMinigameSwab::SetBackgroundVisible(bool visible) {
    for (HybridRef* layer : {&m_BackgroundLayer0, &m_BackgroundLayer1}) {
        if (Hybrid* entity = layer->GetpHybrid()) {
            entity->SetOff(visible ? 0u : 1u);
            SurjoCommon::SetModelVisible(entity, visible);
        }
    }
}

void SurjoMinigameSwab::PlaceBackground() {
    SurjoCommon::SetModelPosition(m_BackgroundLayer0.GetpHybrid(), Placement(cVector(0.0f, -1.0f, 0.0f, 0.0f), 0.0f, 1.0f) * m_CoordFrame);
    // Layer 1 lies 0.01 above layer 0 and is the only one that turns.
    SurjoCommon::SetModelPosition(m_BackgroundLayer1.GetpHybrid(),
                                  Placement(cVector(0.0f, -0.99f, 0.0f, 0.0f), m_BackgroundRotation, 1.0f) * m_CoordFrame);
}

void SurjoMinigameSwab::StopSwabSound() { Tools::Stop("swab_loop"); }

cVector SurjoMinigameSwab::GetCursorPosition() const {
    cVector hit;
    if (!Tools::PointerHit(GetInput(0), 100.0f, m_CoordFrame.wa, m_CoordFrame.ya, hit)) {
        // A pointer that misses the surface counts as resting at its centre.
        return cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    return Tools::ToFrame(m_CoordFrame, hit);
}

void SurjoMinigameSwab::UpdateCursor(f32& amount) {
    const SurjoInput* input = GetInput(0);
    const cVector cursor = GetCursorPosition();
    if (Hybrid* model = m_Cursor.GetpHybrid()) {
        SurjoCommon::SetModelVisible(model, input != nullptr && input->m_CursorValid);
        model->mPosition = Placement(cursor, 0.0f, 1.0f) * m_CoordFrame;
    }
    // The first sample has no predecessor, so it is compared with itself and gives speed 0 instead
    // of a false stroke.
    if (!ms_CursorSeen) {
        ms_LastCursor = cursor;
        ms_CursorSeen = true;
    }
    const f32 dt = FrameStep();
    const f32 speed = dt > 0.0f ? (cursor - ms_LastCursor).Length() / dt : 0.0f;
    // Only speeds above 12.5 units a second swab: 22.5 gives an amount of 1, and the cap of 10 is
    // reached at 112.5. A zero frame step counts as no movement.
    amount = std::clamp((speed - 12.5f) / 10.0f, 0.0f, 10.0f);
    ms_LastCursor = cursor;
}

void SurjoMinigameSwab::Fire(f32 amount) {
    const cVector cursor = GetCursorPosition();
    // One stroke works on all growths it touches, not just the nearest.
    for (Growth& growth : m_GrowthPool) {
        if (growth.CollidesWith(cursor, kSwabRadius)) {
            growth.Swabbed(amount);
        }
    }
    // The effects are used in rotation, so earlier bursts can play on while a new one starts.
    ClonedHybrid<cHybridBrisaEffect>& effect = m_SwabEffects[ms_NextSwabEffect];
    ms_NextSwabEffect = (ms_NextSwabEffect + 1) % kSwabEffects;
    if (effect.m_Initialized) {
        SurjoCommon::SetEffectPosition(&effect.m_Clone, Placement(cursor, 0.0f, 1.0f) * m_CoordFrame);
        // Off and then on, so that an effect still running from its last turn starts afresh.
        SurjoCommon::SetEffectOn(&effect.m_Clone, false);
        SurjoCommon::SetEffectOn(&effect.m_Clone, true);
    }
}

u32 SurjoMinigameSwab::DangerousCount() const {
    return static_cast<u32>(std::count_if(std::begin(m_GrowthPool), std::end(m_GrowthPool), [](const Growth& g) { return g.m_Dangerous; }));
}

u32 SurjoMinigameSwab::AliveCount() const {
    return static_cast<u32>(std::count_if(std::begin(m_GrowthPool), std::end(m_GrowthPool), [](const Growth& g) { return g.m_Alive; }));
}

void SurjoMinigameSwab::PlaceStartingGrowth(Growth& growth) const {
    // Bounded: an unlucky random source must not hold the step.
    for (u32 attempt = 0; attempt < 1000; ++attempt) {
        // Samples the inner three quarters of the ellipse's box, x within 3 and z within 1.8. If
        // no try is clear, the growth keeps the position it had.
        const cVector p(0.75f * Tools::FRand(-4.0f, 4.0f), 0.0f, 0.75f * Tools::FRand(-2.4f, 2.4f), 0.0f);
        bool clear = InPlayArea(p);
        for (const Growth& other : m_GrowthPool) {
            const f32 spacing = kStartSpacing + other.m_Size;
            if (clear && other.m_Alive && DistanceSquared(other.m_CurrentPosition, p) < spacing * spacing) {
                clear = false;
            }
        }
        if (clear) {
            growth.m_CurrentPosition = growth.m_RestingPosition = p;
            return;
        }
    }
}

// [SECTION] States

void SurjoMinigameSwab::StartEnter() {
    if (SurjoInput* input = GetInput(0)) {
        input->SetMode(INPUT_MODE_CURSOR);
    }
    Tools::ChangeCamera(m_Camera, "MonitorZoomedCamera", 2.0f);
}

void SurjoMinigameSwab::StartUpdate() {
    if (Tools::CameraSettled(m_Camera)) {
        StateCompleted(SWAB_RESULT_STARTED);
    }
}

void SurjoMinigameSwab::InstructionsEnter() {
    // Cleared before the instructions are shown, so an immediate callback would not have its flag
    // wiped.
    m_InstructionsShown = false;
    ShowInstructions(MakeCallback(&SurjoMinigameSwab::InstructionsContinue, this));
}

void SurjoMinigameSwab::InstructionsUpdate() {
    if (m_InstructionsShown) {
        StateCompleted(SWAB_RESULT_INSTRUCTIONS_DONE);
    }
}

void SurjoMinigameSwab::FadeEnter() {
    SetBackgroundVisible(true);
    if (m_Board != nullptr) {
        m_Board->SetPropsVisible(false);
        m_Board->SetMonitorScreenVisible(false, false);
    }
    SetWorldVisibility(false);
    if (m_AmbienceManager != nullptr) {
        m_AmbienceManager->SetAmbience(&gSwabAmbience);
    }
    // From here the props and world are hidden, so Abort must go through the end state.
    m_SafeToExit = false;
    if (m_HUD != nullptr) {
        m_HUD->ShowClock(kGameSeconds);
        // The bar's maximum of 1 matches the damage at which PlayUpdate fails the game.
        m_HUD->ShowPenaltyBar(1.0f, Callback0<>());
    }
}

void SurjoMinigameSwab::FadeUpdate() {
    if (m_HUD != nullptr) {
        m_HUD->UpdateClock(FrameStep());
    }
    if ((m_Board == nullptr || !m_Board->MonitorScreenIsFading()) && (m_HUD == nullptr || m_HUD->ClockIsReady())) {
        StateCompleted(SWAB_RESULT_FADED);
    }
}

void SurjoMinigameSwab::PlayEnter() {
    m_Damage = 0.0f;
    m_Cursor.Register("Swab_Cursor");
    if (Hybrid* cursor = m_Cursor.GetpHybrid()) {
        cursor->SetOff(0);
        SurjoCommon::SetModelVisible(cursor, true);
    }
    for (ClonedHybrid<cHybridBrisaEffect>& effect : m_SwabEffects) {
        effect.Create("Swab_SwabbingEffect");
    }
    for (u32 i = 0; i < kStartingGrowths; ++i) {
        PlaceStartingGrowth(m_GrowthPool[i]);
        // Activated only after placing: a live growth would block itself in the search, while
        // those already placed must be alive to keep the next ones at a distance.
        m_GrowthPool[i].Activate();
    }
    // Runs the growths ahead, with the current frame step, so they have already swollen by
    // differing amounts when play opens.
    for (u32 pass = 0; pass < kWarmUpPasses; ++pass) {
        for (Growth& growth : m_GrowthPool) {
            growth.Update();
        }
    }
    m_TimeLeft.CountDownSeconds(kGameSeconds);
    if (m_HUD != nullptr) {
        m_HUD->ShowGesture(HintGestureArgsWiimote{HINTWIIMOTEANIMATION_SWAB, "$SurjoSwabGestureText"});
        m_HUD->SetDefaultGesturePosition();
    }
}

void SurjoMinigameSwab::PlayUpdate() {
    const f32 dt = FrameStep();
    // Computed from the time since Begin, not added up, at 18 degrees a second or one turn in 20
    // seconds, then wrapped into a single turn.
    m_BackgroundRotation = 0.1f * kPi * Seconds(m_BeginTime, m_CurrentTime);
    while (m_BackgroundRotation > kTwoPi) {
        m_BackgroundRotation -= kTwoPi;
    }
    PlaceBackground();
    for (Growth& growth : m_GrowthPool) {
        growth.Update();
    }
    // Counted after the growths update, so one that turns dangerous this frame already does
    // damage.
    const u32 dangerous = DangerousCount();
    m_Damage += kDamageRate * dt * static_cast<f32>(dangerous);
    if (m_HUD != nullptr) {
        m_HUD->SetPenaltyBar(m_Damage);
    }
    if (dangerous > 0) {
        Tools::Rumble(GetInput(0), 0.1f, 0.45f);
    }
    f32 amount = 0.0f;
    UpdateCursor(amount);
    if (amount > 0.0f) {
        Tools::PlayOnce("swab_loop");
        // Swabbing follows the growth step, so a removal is seen by the live count below in the
        // same frame.
        Fire(amount);
    } else {
        StopSwabSound();
    }
    m_TimeLeft.Update();
    const f32 left = static_cast<f32>(m_TimeLeft.m_Time) / 1000.0f;
    if (m_HUD != nullptr) {
        m_HUD->SetClock(left);
    }
    // Tested before damage and time, so clearing the last growth on the closing frame still wins.
    if (AliveCount() == 0) {
        // Six points per second left, capped at 150 from 25 seconds up: 10 seconds left give 60.
        const f32 bonus = left >= 25.0f ? 150.0f : 150.0f * left / 25.0f;
        AwardPoints(static_cast<s32>(bonus), m_HUD != nullptr ? m_HUD->GetClockPosition() : cVector(0.0f, 0.0f, 0.0f, 0.0f));
        StateCompleted(SWAB_RESULT_SUCCEEDED);
    } else if (m_Damage >= 1.0f || m_TimeLeft.TimedOut()) {
        StateCompleted(SWAB_RESULT_FAILED);
    }
}

void SurjoMinigameSwab::PlayExit() {
    if (Hybrid* cursor = m_Cursor.GetpHybrid()) {
        cursor->SetOff(1);
        SurjoCommon::SetModelVisible(cursor, false);
    }
    StopSwabSound();
    if (m_HUD != nullptr) {
        m_HUD->HideGesture();
    }
}

void SurjoMinigameSwab::EndEnter() {
    if (m_Board != nullptr) {
        m_Board->SetMonitorScreenVisible(true, false);
    }
    if (m_HUD != nullptr) {
        m_HUD->HideClock();
        m_HUD->HidePenaltyBar(Callback0<>());
    }
}

void SurjoMinigameSwab::EndUpdate() {
    // The scene stays as it is until the monitor fade, the clock and the scoring have finished.
    if ((m_Board != nullptr && m_Board->MonitorScreenIsFading()) || (m_HUD != nullptr && !m_HUD->ClockIsHidden()) ||
        ScoringInProgress()) {
        return;
    }
    SetBackgroundVisible(false);
    for (Growth& growth : m_GrowthPool) {
        if (growth.m_Render.m_Initialized) {
            SurjoCommon::SetModelVisible(&growth.m_Render.m_Clone, false);
        }
    }
    if (m_Board != nullptr) {
        m_Board->SetPropsVisible(true);
    }
    SetWorldVisibility(true);
    // Set only once background, props and world are back, since Abort relies on it.
    m_SafeToExit = true;
    // Comes last because it runs the callback, which may end or restart the game.
    StateCompleted(SWAB_RESULT_FINISHED);
}
