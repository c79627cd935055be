/*
 * Runs a shooting game in which germs from a fixed pool enter a cavity, grow and explode unless
 * shot first. The game's states report to StateCompleted, which picks the next one; each germ has
 * its own state machine and reaches back through m_Parent to cost health and raise the germ count.
 * PlayUpdate handles the shot, then fills and updates as many slots as m_ActiveGermCount allows.
 * Germ positions are local to m_CoordFrame and become world positions only for display. The normal
 * scene is hidden from FadeEnter until EndUpdate, and m_SafeToExit is false for that span.
 */
#include "Games/Surjo/SurjoMinigameGerm.h"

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
// Germs start on a circle of this radius about the centre of the play frame.
constexpr f32 kEntryRadius = 6.0f;
// Added to a germ's size in the hit test, so a germ of size 0.4 is hit from less than 0.9 away.
constexpr f32 kShotRadius = 0.5f;
constexpr f32 kCursorHeight = 0.25f;
// Bounded draws: an unlucky random source must not hold the step.
constexpr u32 kMaxDraws = 64;

cMatrix At(const cVector& pos) {
    cMatrix m;
    m.BuildTranslation(cVector(pos.x, pos.y, pos.z, 1.0f));
    return m;
}

// Only brings a phase down, so it relies on the rates being zero or positive, as SetAttributes
// sets them.
f32 Wrap(f32 phase) {
    while (phase > kTwoPi) {
        phase -= kTwoPi;
    }
    return phase;
}

cVector Normalised(const cVector& v) {
    const f32 length = v.Length();
    // A zero vector stays zero and avoids a division by zero; a germ already at its aim then
    // simply has no direction.
    return length > 0.0f ? v * (1.0f / length) : cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

}  // namespace

// This table and the three below are indexed by GermSpecies, so their entries must keep the order
// of that enum.
const char* const SurjoMinigameGerm::MODEL_TABLE[GERM_SPECIES_COUNT] = {"Germ1_Model", "Germ2_Model", "Germ3_Model"};
const char* const SurjoMinigameGerm::TRAIL_VFX_TABLE[GERM_SPECIES_COUNT] = {"Germ1_Trail", "Germ2_Trail", "Germ3_Trail"};
const char* const SurjoMinigameGerm::EXPLODE_VFX_TABLE[GERM_SPECIES_COUNT] = {"Germ1_Burst", "Germ2_Burst", "Germ3_Burst"};
const char* const SurjoMinigameGerm::SHOT_VFX_TABLE[GERM_SPECIES_COUNT] = {"Germ1_Shot", "Germ2_Shot", "Germ3_Shot"};

// [SECTION] Germs

void SurjoMinigameGerm::Germ::Init(SurjoMinigameGerm* parent) {
    m_Active = false;
    m_Parent = parent;
    m_Position = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_StateMachine.Reset(this);
}

// The effects are switched off while their clones still exist; Destroy comes after.
void SurjoMinigameGerm::Germ::DeInit() {
    for (ClonedHybrid<cHybridBrisaEffect>* effect : {&m_TrailEffect, &m_DeathEffect}) {
        if (effect->m_Initialized) {
            SurjoCommon::SetEffectOn(&effect->m_Clone, false);
        }
    }
    m_Render.Destroy();
    m_TrailEffect.Destroy();
    m_DeathEffect.Destroy();
    m_StateMachine.ChangeState(nullptr);
    m_Active = false;
}

// Fills a slot anew, also after an earlier germ in it has died. Species, clones and neutral values
// have to be in place before the state change, because the entering state reads them and sets its
// own on top.
void SurjoMinigameGerm::Germ::Create(GermSpecies species) {
    m_Species = species;
    m_Render.Create(MODEL_TABLE[species]);
    m_TrailEffect.Create(TRAIL_VFX_TABLE[species]);
    m_Size = m_MaxSize = m_FullGrown = 1.0f;
    m_GrowthRate = m_Wobble = m_WobbleRate = m_WobbleMagnitude = 0.0f;
    m_Pulse = m_PulseRate = m_PulseMagnitude = m_SpinRate = m_Spin = 0.0f;
    // SetMotion ignores a motion that is already set, so without this a reused slot could keep the
    // old germ's heading.
    m_Motion = GERM_MOTION_NONE;
    m_SpeedMin = m_SpeedMax = 1.0f;
    m_Speed = 0.0f;
    m_Direction = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_StateMachine.ChangeState(&m_EnteringState);
    m_Active = true;
}

void SurjoMinigameGerm::Germ::SetAttributes(GermPhase phase) {
    const bool second = m_Species == GERM_SPECIES_2;
    // Drawn whatever the phase, so each call uses up one random number here even if the phase has
    // no need of it.
    const f32 u = Tools::FRand(0.0f, 1.0f);
    switch (phase) {
        case GERM_PHASE_ENTERING:
            if (second) {
                m_Size = 0.3f;
                m_MaxSize = 0.8f;
                // m_FullGrown has to stay below m_MaxSize: Update caps the size at the maximum,
                // and a germ that could not reach full size would never leave the growth state.
                m_FullGrown = 0.6f;
                m_GrowthRate = 0.0f;
                m_SpinRate = kPi / 4.0f;
                m_SpeedMin = 1.0f;
                m_SpeedMax = 3.0f;
                // The speed range is set first, because SetMotion draws the speed from it.
                SetMotion(GERM_MOTION_TO_POINT);
            } else {
                m_Size = 0.1f;
                m_MaxSize = 0.5f;
                m_FullGrown = 0.4f;
                m_GrowthRate = 0.0f;
                m_WobbleRate = kPi / 2.0f;
                m_WobbleMagnitude = 0.0872665f;
                m_PulseRate = kPi;
                m_PulseMagnitude = 0.05f;
                m_SpinRate = kPi / 2.0f;
                m_SpeedMin = 0.125f;
                m_SpeedMax = 2.5f;
                SetMotion(GERM_MOTION_HEAD_FOR_CAVITY);
            }
            break;
        case GERM_PHASE_GROWTH:
            if (second) {
                // Growing from 0.3 to 0.6 takes this species 0.6 to 1.2 s. The others go from 0.1
                // to 0.4 at a quarter of the rate, which takes 2.4 to 4.8 s.
                m_GrowthRate = 0.25f + 0.25f * u;
                m_SpinRate = 0.0f;
            } else {
                m_GrowthRate = 0.0625f + 0.0625f * u;
            }
            break;
        case GERM_PHASE_EXPLODING:
            if (!second) {
                m_GrowthRate = 0.25f + 0.25f * u;
                m_SpinRate = kPi;
            }
            m_WobbleRate = kTwoPi;
            m_WobbleMagnitude = 0.174533f;
            // Four pulses a second, against one every two seconds while the first and third
            // species enter.
            m_PulseRate = 8.0f * kPi;
            m_PulseMagnitude = 0.1f;
            break;
    }
}

void SurjoMinigameGerm::Germ::SetMotion(GermMotion motion) {
    if (motion == m_Motion) {
        return;
    }
    m_Motion = motion;
    switch (motion) {
        case GERM_MOTION_NONE:
            m_Direction = cVector(0.0f, 0.0f, 0.0f, 0.0f);
            m_Speed = 0.0f;
            break;
        case GERM_MOTION_HEAD_FOR_CAVITY: {
            // The aim is a random point in a 4 by 4 square about the centre. The direction is
            // fixed here, so m_Position must be set before this motion is chosen.
            const cVector aim(Tools::FRand(-2.0f, 2.0f), 0.0f, Tools::FRand(-2.0f, 2.0f), 0.0f);
            m_Direction = Normalised(aim - m_Position);
            m_Speed = Tools::FRand(m_SpeedMin, m_SpeedMax);
            break;
        }
        // Heading and speed carry over from the way in; UpdateMotion turns the germ once it is
        // outside.
        case GERM_MOTION_LINEAR_BOUNCE:
            break;
        case GERM_MOTION_TO_POINT:
            m_Direction = cVector(0.0f, 0.0f, 0.0f, 0.0f);
            m_Speed = Tools::FRand(m_SpeedMin, m_SpeedMax);
            // With a minimum distance of 0 the first draw is accepted.
            GenerateTargetPosition(0.0f);
            break;
    }
}

// Draws points within 2 units of the centre until one is at least min away from the germ. If all
// 64 draws fail, the last point stays as the target.
void SurjoMinigameGerm::Germ::GenerateTargetPosition(f32 min) {
    for (u32 draw = 0; draw < kMaxDraws; ++draw) {
        const f32 angle = Tools::FRand(-kPi, kPi);
        const f32 radius = Tools::FRand(0.0f, 2.0f);
        m_Target = cVector(radius * std::sin(angle), 0.0f, radius * std::cos(angle), 0.0f);
        if (!((m_Target - m_Position).Length() < min)) {
            return;
        }
    }
}

// Only steers: apart from the snap onto a target, the position is moved in Update.
void SurjoMinigameGerm::Germ::UpdateMotion() {
    const f32 dt = m_Parent->FrameStep();
    if (m_Motion == GERM_MOTION_LINEAR_BOUNCE) {
        if (InsideCavity(m_Position)) {
            return;
        }
        const f32 distance = m_Position.SquaredLength();
        // Looks for a random heading whose next step ends nearer the centre. If none turns up, as
        // when dt is 0, the old heading stays and the next update tries again.
        for (u32 draw = 0; draw < kMaxDraws; ++draw) {
            const cVector direction = Normalised(cVector(Tools::FRand(-1.0f, 1.0f), 0.0f, Tools::FRand(-1.0f, 1.0f), 0.0f));
            if ((m_Position + direction * (m_Speed * dt)).SquaredLength() < distance) {
                m_Speed = Tools::FRand(m_SpeedMin, m_SpeedMax);
                m_Direction = direction;
                return;
            }
        }
    } else if (m_Motion == GERM_MOTION_TO_POINT) {
        const cVector way = m_Target - m_Position;
        // Once the target is within one step the germ is put exactly on it, so it does not swing
        // back and forth. EnteringUpdate tests for that arrival right after this call.
        if (way.Length() <= m_Speed * dt) {
            m_Position = cVector(m_Target.x, m_Target.y, m_Target.z, 0.0f);
            m_Direction = cVector(0.0f, 0.0f, 0.0f, 0.0f);
        } else {
            m_Direction = Normalised(way);
        }
    }
}

// Goes by the current state, not by m_Active; a germ in no state cannot be hit.
bool SurjoMinigameGerm::Germ::InPlay() const {
    const SjState<Germ>* state = m_StateMachine.GetCurrentState();
    return state == &m_EnteringState || state == &m_GrowthState || state == &m_ExplodingState;
}

bool SurjoMinigameGerm::Germ::CollidesWith(const cVector& pos, f32 radius) const {
    if (!InPlay()) {
        return false;
    }
    const f32 reach = radius + m_Size;
    return (pos - m_Position).SquaredLength() < reach * reach;
}

// The state runs first, so the heading and rates it sets take effect in the same update. Size,
// position and phases follow, and the matrix is built last from all of them.
void SurjoMinigameGerm::Germ::Update() {
    const f32 dt = m_Parent->FrameStep();
    m_StateMachine.Update();
    m_Size = std::min(m_Size + m_GrowthRate * dt, m_MaxSize);
    if (m_Size > 0.0f) {
        // Small germs are quicker: at size 0.1 with a full size of 0.4 the step is four times
        // m_Speed * dt, and at full size it is exactly that. The test above guards the division.
        m_Position = m_Position + m_Direction * (m_Speed * dt * (m_FullGrown / m_Size));
        m_Position.w = 0.0f;
    }
    m_Wobble = Wrap(m_Wobble + m_WobbleRate * dt);
    m_Pulse = Wrap(m_Pulse + m_PulseRate * dt);
    m_Spin = Wrap(m_Spin + m_SpinRate * dt);
    if (m_Render.m_Initialized) {
        cMatrix scale;
        // The pulse changes only the drawn scale; the hit test uses m_Size alone.
        scale.BuildScale(m_Size + m_PulseMagnitude * std::sin(m_Pulse));
        const f32 tilt = m_WobbleMagnitude * std::sin(m_Wobble);
        cMatrix turn;
        turn.BuildRotate(cVector(tilt, m_Spin, tilt, 0.0f));
        cMatrix placed = scale * turn;
        placed.wa = cVector(m_Position.x, m_Position.y, m_Position.z, 1.0f);
        // Scale, turn and local position are combined first and then carried into the world by the
        // play frame.
        m_Render.m_Clone.mPosition = placed * m_Parent->m_CoordFrame;
    }
    UpdateTrail();
}

void SurjoMinigameGerm::Germ::UpdateTrail() {
    if (m_TrailEffect.m_Initialized && m_Render.m_Initialized && SurjoCommon::EffectIsOn(&m_TrailEffect.m_Clone)) {
        SurjoCommon::SetEffectPosition(&m_TrailEffect.m_Clone, m_Render.m_Clone.mPosition);
    }
}

// Takes the germ out of play and shows how it died. Health, score and germ count are left to the
// callers, because a shot and an explosion change them differently.
void SurjoMinigameGerm::Germ::Kill(GermDeath death) {
    const char* const* table = SHOT_VFX_TABLE;
    if (death == GERM_DEATH_EXPLODED) {
        SurjoCommon::SetEffectOn(m_Parent->m_ExplodeEffect.GetpHybrid(), true);
        Tools::Play("Germs_Explode");
        table = EXPLODE_VFX_TABLE;
    }
    if (m_Render.m_Initialized) {
        m_Render.m_Clone.SetOff(1);
        SurjoCommon::SetModelVisible(&m_Render.m_Clone, false);
    }
    if (m_TrailEffect.m_Initialized) {
        SurjoCommon::SetEffectOn(&m_TrailEffect.m_Clone, false);
    }
    // The death effect is a clone of its own, so it does not depend on the germ's model or trail,
    // which are switched off above.
    if (m_DeathEffect.Create(table[m_Species])) {
        SurjoCommon::SetEffectPosition(&m_DeathEffect.m_Clone, m_Parent->BuildWorldOrientation(m_Position));
        m_DeathEffect.m_Clone.SetOff(0);
        SurjoCommon::SetEffectOn(&m_DeathEffect.m_Clone, true);
    }
    // Frees the slot; PlayUpdate creates a new germ in it when it next reaches it.
    m_Active = false;
}

void SurjoMinigameGerm::Germ::EnteringEnter() {
    const f32 angle = Tools::NonCriticalFRand(-kPi, kPi);
    // Set before SetAttributes, which may work out a heading from this position.
    m_Position = cVector(kEntryRadius * std::sin(angle), 0.0f, kEntryRadius * std::cos(angle), 0.0f);
    SetAttributes(GERM_PHASE_ENTERING);
    // Places the model before it is shown, so it does not appear where the slot's last germ was.
    Update();
    if (m_Render.m_Initialized) {
        m_Render.m_Clone.SetOff(0);
        SurjoCommon::SetModelVisible(&m_Render.m_Clone, true);
    }
    if (m_TrailEffect.m_Initialized) {
        m_TrailEffect.m_Clone.SetOff(0);
        SurjoCommon::SetEffectOn(&m_TrailEffect.m_Clone, true);
        // Called again because UpdateTrail skips an effect that is off, as a new trail still was
        // during the Update above.
        UpdateTrail();
    }
}

void SurjoMinigameGerm::Germ::EnteringUpdate() {
    UpdateMotion();
    if (m_Species == GERM_SPECIES_2) {
        // Reached only after UpdateMotion has put the germ on its target. This species then stands
        // still while it grows, whereas the others keep drifting inside the cavity.
        if ((m_Position - m_Target).SquaredLength() < 1e-8f) {
            SetMotion(GERM_MOTION_NONE);
            m_StateMachine.ChangeState(&m_GrowthState);
        }
    } else if (InsideCavity(m_Position)) {
        SetMotion(GERM_MOTION_LINEAR_BOUNCE);
        m_StateMachine.ChangeState(&m_GrowthState);
    }
}

void SurjoMinigameGerm::Germ::GrowthUpdate() {
    UpdateMotion();
    if (m_Size >= m_FullGrown) {
        m_StateMachine.ChangeState(&m_ExplodingState);
    }
}

void SurjoMinigameGerm::Germ::ExplodingEnter() {
    Tools::Play("germ_pulse");
    SetAttributes(GERM_PHASE_EXPLODING);
    // The player has two more seconds to shoot the germ, as InPlay covers this state too.
    m_TimeTillExplode.CountDownSeconds(2.0f);
}

void SurjoMinigameGerm::Germ::ExplodingUpdate() {
    UpdateMotion();
    m_TimeTillExplode.Update();
    if (!m_TimeTillExplode.TimedOut()) {
        return;
    }
    Kill(GERM_DEATH_EXPLODED);
    SurjoMinigameGerm* game = m_Parent;
    // Once play has ended, an explosion costs no health and adds no germ.
    if (game->InGamePlay()) {
        game->m_Health -= 20.0f;
        Tools::Rumble(game->GetInput(0), 0.4f, 0.45f);
        // Each explosion adds a whole germ to the count, a shot one only 0.4, so letting germs
        // burst makes the game harder faster.
        game->m_ActiveGermCount += 1.0f;
        ++game->m_Exploded;
    }
    m_StateMachine.ChangeState(&m_EnteringState);
}

// [SECTION] Lifecycle

void SurjoMinigameGerm::Reset() {
    SurjoMinigame::Reset();
    m_SafeToExit = true;
    m_InstructionsPrimary = "$SurjoGermInstructions";
    m_InstructionsSecondary = GUISTRINGID_EMPTY;
    m_StateMachine.Reset(this);
}

void SurjoMinigameGerm::Begin(const cTime& now, const Callback1<MinigameResult>& callback) {
    SurjoMinigame::Begin(now, callback);
    // UpdateBackground measures its turning from this time, so it is set before the first call
    // below.
    m_BeginTime = now;
    m_SafeToExit = true;
    m_CoordFrame = Tools::SceneMatrix("SurjoMinigameGerm", "Germ_Locator");
    m_BackgroundLayer0.Register("Germ_Background_Layer0");
    m_BackgroundLayer1.Register("Germ_Background_Layer1");
    m_BackgroundRotation = 0.0f;
    UpdateBackground();
    SetBackgroundVisible(false);
    m_Cursor.Register("Germ_Cursor");
    SetCursorVisible(false);
    m_ExplodeEffect.Register("Germ_Explode");
    SurjoCommon::SetModelVisible(m_ExplodeEffect.GetpHybrid(), true);
    for (Germ& germ : m_Germs) {
        // Links each germ to this game; Germ::Update reads m_Parent without a check.
        germ.Init(this);
    }
    m_StateMachine.Reset(this);
    m_StateMachine.ChangeState(&m_Start);
}

void SurjoMinigameGerm::Update(const cTime& now) {
    SurjoMinigame::Update(now);
    if (m_HUD != nullptr) {
        m_HUD->UpdateClock(FrameStep());
        // The bar shows health lost, so it starts empty and fills as m_Health falls.
        m_HUD->SetPenaltyBar(kStartHealth - m_Health);
    }
    // These count a single update: they are cleared here, filled by the state machine and read
    // just below for the crowd. An explosion outranks shots, so good shooting in the same update
    // gets no cheer.
    m_Exploded = m_Shot = 0;
    m_StateMachine.Update();
    if (m_Exploded > 0) {
        if (Tools::FRand(0.0f, 1.0f) < 0.5f) {
            SurjoCommon::PlayCrowdReaction(CROWD_MINOR_FAIL);
        }
    } else if (m_Shot > 2) {
        if (Tools::FRand(0.0f, 1.0f) < 1.0f) {
            SurjoCommon::PlayCrowdReaction(CROWD_MINOR_SUCCESS);
        }
    } else if (m_Shot == 2 && Tools::FRand(0.0f, 1.0f) < 0.5f) {
        SurjoCommon::PlayCrowdReaction(CROWD_MINOR_SUCCESS);
    }
    SurjoCommon::SetModelPosition(m_Cursor.GetpHybrid(), BuildWorldOrientation(GetCursorPosition()));
    UpdateBackground();
}

// Entities are hidden before their references are released, since the references are the only way
// to reach them here.
void SurjoMinigameGerm::End() {
    for (Germ& germ : m_Germs) {
        germ.DeInit();
    }
    SurjoCommon::SetEffectOn(m_ExplodeEffect.GetpHybrid(), false);
    SurjoCommon::SetModelVisible(m_ExplodeEffect.GetpHybrid(), false);
    m_ExplodeEffect.UnRegister();
    SetCursorVisible(false);
    m_Cursor.UnRegister();
    SetBackgroundVisible(false);
    m_BackgroundLayer0.UnRegister();
    m_BackgroundLayer1.UnRegister();
    m_MissEffects.Destroy();
}

// Before the fade nothing has been hidden, so there is nothing to undo. After it, the end state
// must run to bring the board and the world back.
void SurjoMinigameGerm::Abort() {
    if (!IsSafeToExit()) {
        m_StateMachine.ChangeState(&m_EndGameState);
    }
}

void SurjoMinigameGerm::StateCompleted(GermStateResult result) {
    switch (result) {
        case GERM_RESULT_STARTED:
            m_StateMachine.ChangeState(m_ShowInstructions ? &m_Instructions : &m_Fade);
            break;
        case GERM_RESULT_INSTRUCTIONS_DONE:
            m_StateMachine.ChangeState(&m_Fade);
            break;
        case GERM_RESULT_FADED:
            m_StateMachine.ChangeState(&m_GamePlayState);
            break;
        case GERM_RESULT_SUCCEEDED:
            m_Result = MINIGAME_SUCCEEDED;
            m_StateMachine.ChangeState(&m_EndGameState);
            break;
        case GERM_RESULT_FAILED:
            m_Result = MINIGAME_FAILED;
            m_StateMachine.ChangeState(&m_EndGameState);
            break;
        case GERM_RESULT_FINISHED:
            m_StateMachine.ChangeState(nullptr);
            // This runs inside Update, which goes on to use the cursor and background afterwards,
            // so the receiver must leave this object alive. The state is cleared first, so a state
            // set by the callback is not wiped.
            m_Callback(m_Result);
            break;
    }
}

// [SECTION] Picture, cursor and shots

cMatrix SurjoMinigameGerm::BuildWorldOrientation(const cVector& pos) const { return At(pos) * m_CoordFrame; }

// Finds where the pointer meets a plane raised 0.25 along the frame's y axis and returns it in the
// frame's own space, ready to compare with germ positions. If it misses the plane, the centre is
// returned, and a shot then lands there.
cVector SurjoMinigameGerm::GetCursorPosition() const {
    const cVector plane = m_CoordFrame.wa + m_CoordFrame.ya * kCursorHeight;
    cVector hit;
    if (!Tools::PointerHit(GetInput(0), 100.0f, cVector(plane.x, plane.y, plane.z, 1.0f), m_CoordFrame.ya, hit)) {
        return cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    return Tools::ToFrame(m_CoordFrame, hit);
}

void SurjoMinigameGerm::SetBackgroundVisible(bool visible) {
    for (HybridRef* layer : {&m_BackgroundLayer0, &m_BackgroundLayer1}) {
        if (Hybrid* entity = layer->GetpHybrid()) {
            entity->SetOff(visible ? 0u : 1u);
            SurjoCommon::SetModelVisible(entity, visible);
        }
    }
}

void SurjoMinigameGerm::SetCursorVisible(bool visible) {
    if (Hybrid* cursor = m_Cursor.GetpHybrid()) {
        cursor->SetOff(visible ? 0u : 1u);
        SurjoCommon::SetModelVisible(cursor, visible);
    }
}

void SurjoMinigameGerm::UpdateBackground() {
    // One turn takes 20 s. The angle comes from the time elapsed, not from a running sum, so it
    // gathers no error: 25 s gives 2.5 pi, wrapped to half pi.
    m_BackgroundRotation = Wrap(0.1f * kPi * Seconds(m_BeginTime, m_CurrentTime));
    SurjoCommon::SetModelPosition(m_BackgroundLayer0.GetpHybrid(), At(cVector(0.0f, -1.0f, 0.0f, 0.0f)) * m_CoordFrame);
    cMatrix layer;
    layer.BuildRotateY(m_BackgroundRotation);
    // Kept 0.01 above the other layer so that the two do not share a plane.
    layer.wa = cVector(0.0f, -0.99f, 0.0f, 1.0f);
    SurjoCommon::SetModelPosition(m_BackgroundLayer1.GetpHybrid(), layer * m_CoordFrame);
}

u32 SurjoMinigameGerm::ActiveGerms() const {
    return static_cast<u32>(std::count_if(std::begin(m_Germs), std::end(m_Germs), [](const Germ& germ) { return germ.m_Active; }));
}

// One shot can kill every germ in reach. A shot that hits nothing costs 2.5 health, so eight
// misses cost as much as one explosion.
void SurjoMinigameGerm::HandleFiring() {
    const cVector cursor = GetCursorPosition();
    u32 hits = 0;
    for (Germ& germ : m_Germs) {
        if (germ.CollidesWith(cursor, kShotRadius)) {
            ++hits;
            germ.Kill(GERM_DEATH_SHOT);
            // Two shot germs take the count from 3.0 to 3.8, still three in play; the third makes
            // it 4.2 and opens a fourth slot.
            m_ActiveGermCount += 0.4f;
        }
    }
    const SurjoInput* input = GetInput(0);
    if (hits == 0) {
        m_Health -= 2.5f;
        Tools::Rumble(input, 0.2f, 0.5f);
        const u32 next = ms_NextMissEffect;
        // Steps through the five effects made in PlayEnter, so quick misses do not cut each other
        // off; the two numbers must stay equal.
        ms_NextMissEffect = (ms_NextMissEffect + 1) % 5;
        if (next < m_MissEffects.Size()) {
            cHybridBrisaEffect& effect = m_MissEffects[next];
            SurjoCommon::SetEffectPosition(&effect, BuildWorldOrientation(cursor));
            // Switched off and on again so that an effect still running from an earlier miss
            // starts afresh.
            SurjoCommon::SetEffectOn(&effect, false);
            SurjoCommon::SetEffectOn(&effect, true);
        }
        Tools::Play("Germs_Shoot");
        return;
    }
    // The square rewards lining germs up: one hit gives 2 points, two give 8, three give 18.
    const s32 score = static_cast<s32>(2 * hits * hits);
    cVector screen;
    SurjoHUD::Convert3DPosTo2DPos(BuildWorldOrientation(cursor).wa, screen);
    AwardPoints(score, screen);
    if (InGamePlay()) {
        m_Shot += hits;
    }
    Tools::Play("Germs_Hit");
}

// [SECTION] States

void SurjoMinigameGerm::StartEnter() {
    if (SurjoInput* input = GetInput(0)) {
        input->SetMode(INPUT_MODE_CURSOR);
    }
    Tools::ChangeCamera(m_Camera, "MonitorZoomedCamera", 2.0f);
    // Update draws the penalty bar from the health in every state, so it needs its full value
    // before play begins.
    m_Health = kStartHealth;
}

void SurjoMinigameGerm::StartUpdate() {
    if (m_HUD != nullptr) {
        m_HUD->UpdateClock(FrameStep());
    }
    if (Tools::CameraSettled(m_Camera)) {
        StateCompleted(GERM_RESULT_STARTED);
    }
}

void SurjoMinigameGerm::InstructionsEnter() {
    // Cleared before the callback is handed over; clearing it afterwards could wipe a flag set
    // during the call.
    m_InstructionsShown = false;
    ShowInstructions(MakeCallback(&SurjoMinigameGerm::InstructionsContinue, this));
}

void SurjoMinigameGerm::InstructionsUpdate() {
    if (m_InstructionsShown) {
        StateCompleted(GERM_RESULT_INSTRUCTIONS_DONE);
    }
}

void SurjoMinigameGerm::FadeEnter() {
    SetBackgroundVisible(true);
    SetCursorVisible(true);
    if (m_Board != nullptr) {
        m_Board->SetPropsVisible(false);
        m_Board->SetMonitorScreenVisible(false, false);
    }
    SetWorldVisibility(false);
    if (m_AmbienceManager != nullptr) {
        m_AmbienceManager->SetAmbience(&gGermAmbience);
    }
    // From here the scene is altered, and an abort has to go through the end state until EndUpdate
    // has restored it.
    m_SafeToExit = false;
    if (m_HUD != nullptr) {
        m_HUD->ShowClock(kGameSeconds);
        m_HUD->ShowPenaltyBar(kStartHealth, Callback0<>());
    }
}

void SurjoMinigameGerm::FadeUpdate() {
    if (m_HUD != nullptr) {
        m_HUD->UpdateClock(FrameStep());
    }
    if ((m_Board == nullptr || !m_Board->MonitorScreenIsFading()) && (m_HUD == nullptr || m_HUD->ClockIsReady())) {
        StateCompleted(GERM_RESULT_FADED);
    }
}

void SurjoMinigameGerm::PlayEnter() {
    m_Health = kStartHealth;
    m_TimeLeft.CountDownSeconds(kGameSeconds);
    m_ActiveGermCount = 3.0f;
    m_MissEffects.Create("Germ_Miss", 5);
}

void SurjoMinigameGerm::PlayUpdate() {
    const SurjoInput* input = GetInput(0);
    // Shots come before the germs move, so they are tested against the positions of the previous
    // update. A slot emptied by a shot is filled again in the loop below.
    if (Tools::Pressed(input, Tools::kMappingA) || Tools::Pressed(input, Tools::kMappingB)) {
        HandleFiring();
    }
    // Slots beyond the pool do not exist: a count of 15 or more keeps 15 in play.
    const u32 inPlay = std::min(kPoolSize, static_cast<u32>(std::max(0.0f, m_ActiveGermCount)));
    // The limit is read once before the loop, so a germ added by an explosion in it appears on the
    // next update.
    for (u32 i = 0; i < inPlay; ++i) {
        Germ& germ = m_Germs[i];
        if (!germ.m_Active) {
            germ.Create(static_cast<GermSpecies>(Tools::NonCriticalRand(0, 3) % GERM_SPECIES_COUNT));
        }
        germ.Update();
    }
    m_TimeLeft.Update();
    if (m_HUD != nullptr) {
        m_HUD->SetClock(static_cast<f32>(m_TimeLeft.m_Time) / 1000.0f);
    }
    // Time is tested before health, so surviving to the last update wins even if the health runs
    // out on it.
    if (m_TimeLeft.TimedOut()) {
        AwardPoints(50, m_HUD != nullptr ? m_HUD->GetClockPosition() : cVector(0.0f, 0.0f, 0.0f, 0.0f));
        StateCompleted(GERM_RESULT_SUCCEEDED);
    } else if (m_Health <= 0.0f) {
        StateCompleted(GERM_RESULT_FAILED);
    }
}

void SurjoMinigameGerm::EndEnter() {
    if (m_Board != nullptr) {
        m_Board->SetMonitorScreenVisible(true, false);
    }
    if (m_HUD != nullptr) {
        m_HUD->HideClock();
        m_HUD->HidePenaltyBar(Callback0<>());
    }
}

void SurjoMinigameGerm::EndUpdate() {
    // The germ scene stays up until the monitor has faded, the clock is hidden and the last scores
    // have been shown; only then is the normal scene put back.
    if ((m_Board != nullptr && m_Board->MonitorScreenIsFading()) || (m_HUD != nullptr && !m_HUD->ClockIsHidden()) ||
        ScoringInProgress()) {
        return;
    }
    SetBackgroundVisible(false);
    SetCursorVisible(false);
    for (Germ& germ : m_Germs) {
        if (germ.m_Render.m_Initialized) {
            germ.m_Render.m_Clone.SetOff(1);
            SurjoCommon::SetModelVisible(&germ.m_Render.m_Clone, false);
        }
        if (germ.m_TrailEffect.m_Initialized) {
            SurjoCommon::SetEffectOn(&germ.m_TrailEffect.m_Clone, false);
        }
    }
    if (m_Board != nullptr) {
        m_Board->SetPropsVisible(true);
    }
    SetWorldVisibility(true);
    // Set before the result is sent: the callback runs inside that call, and an Abort from it
    // would otherwise start the end state again.
    m_SafeToExit = true;
    StateCompleted(GERM_RESULT_FINISHED);
}
