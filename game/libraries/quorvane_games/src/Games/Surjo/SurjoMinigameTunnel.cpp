/*
 * Runs an extraction game: the camera flies down a tunnel, the player pinches a dodging part with
 * tweezers, then steers and rolls it back out through a row of outlines. Each place along the
 * tunnel is a distance from m_TunnelStart along m_TunnelDirection, and positions across it are x
 * and z of a frame built at that distance. The states' updates report to StateCompleted, which
 * picks the next state; failure leaves through Exit, success through Align, Display and Ping, and
 * both meet in End, where the callback gets the result. m_Damage is shared by the states and loses
 * the game at 1. Begin builds the tunnel and the outline data, and End must release them.
 */
#include "Games/Surjo/SurjoMinigameTunnel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Common/PlatformTrace.h"
#include "Frontend/quorvane_screen_implementation/Surjo/HUD/SurjoHUD.h"
#include "Games/Surjo/SurjoAmbienceManager.h"
#include "Games/Surjo/SurjoBoard.h"
#include "Games/Surjo/SurjoCommon.h"
#include "Games/Surjo/SurjoInput.h"
#include "Games/Surjo/SurjoMinigameTools.h"
#include "Games/Surjo/SurjoPlayer.h"
#include "QuorvaneRailCamera.h"
#include "Wii/Pointer.h"
#include "hybrids/Quorvane/HybridQuorvaneGamePieces.h"

namespace {

using Tools = SurjoMinigameTools;

constexpr f32 kPi = 3.14159265f;
constexpr f32 kTwoPi = 6.28318531f;
constexpr f32 kDegrees = 0.017453292f;
constexpr const char* kSectionTable[3] = {"Tunnel_Section_1", "Tunnel_Section_2", "Tunnel_Section_3"};
// The x and z a collected part flies to, one row per player index; PingEnter masks the index to
// these four rows.
constexpr f32 kPingPositions[4][2] = {{-2.1f, -1.25f}, {2.1f, -1.25f}, {-2.1f, 1.25f}, {2.1f, 1.25f}};

// A ratio of an error to its tolerance; a tolerance of 0 or less passes only an exact match.
f32 Ratio(f32 error, f32 tolerance) {
    // A ratio up to 1 is within tolerance: an error of 2.5 against a tolerance of 10 gives 0.25.
    // The same number later scales the score.
    if (tolerance > 0.0f) {
        return error / tolerance;
    }
    return error > 0.0f ? std::numeric_limits<f32>::infinity() : 0.0f;
}

// The tunnel runs along its frame's y axis, so x and z span the cross-section and y is depth,
// which is left out here.
f32 LengthXZ(const cVector& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

void Show(Hybrid* entity, bool visible) {
    if (entity != nullptr) {
        SurjoCommon::SetModelVisible(entity, visible);
        entity->SetOff(visible ? 0u : 1u);
    }
}

// Products apply from left to right: x first, then y, then z. UpdateModel relies on this to put
// scale and rotation before the tunnel frame.
cMatrix Rotation(f32 x, f32 y, f32 z) {
    cMatrix rx;
    cMatrix ry;
    cMatrix rz;
    rx.BuildRotateX(x);
    ry.BuildRotateY(y);
    rz.BuildRotateZ(z);
    return rx * ry * rz;
}

cMatrix Scale(f32 s) {
    cMatrix m;
    m.BuildScale(s);
    return m;
}

}  // namespace

// [SECTION] Lifecycle

void SurjoMinigameTunnel::Reset() {
    // After this clears m_bInitialised, End returns early, so whatever Begin created has to be
    // released before a reset. The next Begin then reads the tuning and builds everything again.
    SurjoMinigameExtraction::Reset();
    m_bInitialised = false;
    m_SafeToExit = true;
    m_InstructionsPrimary = "$SurjoExtractionInstructions1";
    m_InstructionsSecondary = "$SurjoExtractionInstructions2";
    m_StateMachine.Reset(this);
}

// Gives a usable reference in every case. The default tuning is filled once, on the first call, by
// the comma expression that initialises `filled`; it serves when there is no board, the part type
// is out of range or the part has no data.
const cHybridSurjoPart& SurjoMinigameTunnel::PartData() const {
    static cHybridSurjoPart defaults;
    static const bool filled = (defaults.Init(nullptr), true);
    (void)filled;
    const cHybridSurjoPart* data = m_Board != nullptr && m_PartType < SurjoBoard::kMaxParts ? m_Board->m_Parts[m_PartType].data : nullptr;
    return data != nullptr ? *data : defaults;
}

// m_PartType is a slot on the board, while the row returned here indexes gGigglebitsData, the
// table of models, texts and sounds. Without a valid slot it falls back to row 0.
u32 SurjoMinigameTunnel::PartRow() const {
    return m_Board != nullptr && m_PartType < SurjoBoard::kMaxParts ? m_Board->m_Parts[m_PartType].partType : 0u;
}

void SurjoMinigameTunnel::Begin(const cTime& now, const Callback1<MinigameResult>& callback) {
    SurjoMinigameExtraction::Begin(now, callback);
    m_SafeToExit = true;
    // This block runs once until End clears the flag. The resets below it run on every Begin, so a
    // second Begin without an End keeps the tunnel and the outline layout and restarts the play.
    if (!m_bInitialised) {
        const cHybridSurjoPart& data = PartData();
        if (m_Board == nullptr || m_PartType >= SurjoBoard::kMaxParts || m_Board->m_Parts[m_PartType].data == nullptr) {
            PlatformTrace("SurjoMinigameTunnel - WARNING part %u has no tuning: the default tuning plays\n", m_PartType);
        }
        // The tuning is in degrees, while the angles it is compared with are in radians: 10
        // degrees become about 0.175.
        m_RotationTolerance = kDegrees * data.m_RotationTolerance;
        m_PositionTolerance = data.m_PositionTolerance;
        m_GraspTolerance = data.m_GraspTolerance;
        m_JumpDelay = data.m_JumpDelay;
        m_ExtractionSpeed = data.m_ExtractionSpeed;
        m_ExtractionDuration = data.m_ExtractionDuration;
        m_GameDuration = 0.0f;
        // Length is speed times duration, so the way out at m_ExtractionSpeed takes about
        // m_ExtractionDuration: speed 10 for 20 seconds asks for 200 units. The tunnel must exist
        // before the sequence, which spreads its outlines over m_TunnelLength.
        CreateTunnel(m_ExtractionSpeed * m_ExtractionDuration);
        // The unsigned count is capped before the cast, as a larger one would turn negative;
        // GenerateSequence then clamps it to the room in its array.
        GenerateSequence(static_cast<s32>(std::min<u32>(data.m_OutlineCount, 0x7FFFFFFF)));
        if (m_Board != nullptr) {
            m_Board->m_PartModel.Register(gGigglebitsData[PartRow()].partGeometry);
            SurjoCommon::SetModelVisible(m_Board->m_PartModel.GetpHybrid(), false);
        }
        m_ModelScale = data.m_PartScale;
        m_Tweezers.Register("Tweezers_Model");
        SurjoCommon::SetModelVisible(m_Tweezers.GetpHybrid(), false);
        m_PartHighlightEffect.Register("Part_Highlight");
        m_OutlineMissEffect.Register("Outline_Failure");
        m_PingTrailEffect.Register("Part_Ping_Trail");
        m_TunnelEffect.Register("Tunnel_Background");
        for (HybridRef* effect : {&m_PartHighlightEffect, &m_OutlineMissEffect, &m_PingTrailEffect, &m_TunnelEffect}) {
            SurjoCommon::SetModelVisible(effect->GetpHybrid(), true);
        }
        // SetTunnelEffectState ignores a state that is already set. Claiming ON first makes the
        // next call a real change, so the effect is switched off whatever the field held before.
        m_TunnelEffectState = TUNNEL_EFFECT_ON;
        SetTunnelEffectState(TUNNEL_EFFECT_NONE);
        m_bInitialised = true;
    }
    // The part waits 40 units beyond the tunnel's end, deeper than all the outlines, so that it
    // meets every one of them on the way out.
    m_PartOffset = m_TunnelLength + 40.0f;
    m_PlayerOffset = 0.0f;
    if (SurjoInput* input = GetInput(0)) {
        input->SetMode(INPUT_MODE_ROLL);
    }
    m_Damage = 0.0f;
    m_ModelRotation = 0.0f;
    m_ModelPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_ModelWobble = 0.0f;
    m_ModelWorldPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_PlayerSpeed = 0.0f;
    if (m_AmbienceManager != nullptr) {
        m_AmbienceManager->SetAmbience(&gCavityAmbience);
    }
    Tools::Play("screen_drop_down");
    m_StateMachine.ChangeState(&m_Start);
}

// The base gets the time first; the states take no time argument and work from m_CurrentTime,
// FrameStep and Elapsed.
void SurjoMinigameTunnel::Update(const cTime& now) {
    SurjoMinigameExtraction::Update(now);
    m_StateMachine.Update();
}

// Does nothing before Begin or on a second call. Models and effects are hidden before their
// references are unregistered, because hiding needs the entity behind the reference.
void SurjoMinigameTunnel::End() {
    if (!m_bInitialised) {
        return;
    }
    DestroyTunnel();
    DestroySequence();
    if (m_Board != nullptr) {
        SurjoCommon::SetModelVisible(m_Board->m_PartModel.GetpHybrid(), false);
        m_Board->m_PartModel.UnRegister();
    }
    SurjoCommon::SetModelVisible(m_Tweezers.GetpHybrid(), false);
    m_Tweezers.UnRegister();
    SetTunnelEffectState(TUNNEL_EFFECT_NONE);
    for (HybridRef* effect : {&m_PartHighlightEffect, &m_OutlineMissEffect, &m_PingTrailEffect, &m_TunnelEffect}) {
        SurjoCommon::SetEffectOn(effect->GetpHybrid(), false);
        SurjoCommon::SetModelVisible(effect->GetpHybrid(), false);
        effect->UnRegister();
    }
    m_bInitialised = false;
}

// Where leaving is already allowed this does nothing. Otherwise the Exit state backs the camera
// out of the tunnel and goes on to End, so the board and the world are restored before the
// callback.
void SurjoMinigameTunnel::Abort() {
    if (!IsSafeToExit()) {
        m_StateMachine.ChangeState(&m_Exit);
    }
}

// The table of transitions. m_Result is fixed when the play is won or lost, but it is handed over
// only at EX_END_DONE, once the closing states have run.
void SurjoMinigameTunnel::StateCompleted(ExStateResult result) {
    const s32 player = Tools::PlayerIndex(GetInput(0));
    switch (result) {
        case EX_START_DONE:
            m_StateMachine.ChangeState(m_ShowInstructions ? &m_Instructions : &m_FadeOut);
            break;
        case EX_INSTRUCTIONS_DONE:
            m_StateMachine.ChangeState(&m_FadeOut);
            break;
        case EX_FADED:
            m_StateMachine.ChangeState(&m_TunnelIn);
            break;
        case EX_TUNNEL_IN_DONE:
            m_StateMachine.ChangeState(&m_CavityEnter);
            break;
        case EX_CAVITY_ENTERED:
            m_StateMachine.ChangeState(&m_PartGrasp);
            break;
        case EX_GRASPED:
            m_StateMachine.ChangeState(&m_TunnelOut);
            break;
        case EX_TUNNEL_IN_FAILED:
        case EX_GRASP_FAILED:
        case EX_TUNNEL_OUT_FAILED:
            m_Result = MINIGAME_FAILED;
            SurjoCommon::PlayAllAvatarsEmotions(static_cast<u32>(player), 4, 6);
            m_StateMachine.ChangeState(&m_Exit);
            break;
        // The camera is already back at the entrance here, so success skips Exit and goes straight
        // to presenting the part.
        case EX_TUNNEL_OUT_DONE:
            m_Result = MINIGAME_SUCCEEDED;
            SurjoCommon::PlayAllAvatarsEmotions(static_cast<u32>(player), 5, 7);
            m_StateMachine.ChangeState(&m_Align);
            break;
        case EX_EXIT_DONE:
        case EX_PINGED:
            m_StateMachine.ChangeState(&m_End);
            break;
        case EX_ALIGNED:
            m_StateMachine.ChangeState(&m_Display);
            break;
        case EX_DISPLAYED:
            m_StateMachine.ChangeState(&m_Ping);
            break;
        case EX_END_DONE:
            // The machine is emptied before the callback. In the other order, a game begun from
            // inside the callback would have its Start state wiped out again.
            m_StateMachine.ChangeState(nullptr);
            m_Callback(m_Result);
            break;
    }
}

// [SECTION] Tunnel

void SurjoMinigameTunnel::BuildTunnelMatrix(cMatrix& out, f32 distance) const {
    // Keeps the locator's axes and moves only the origin: with start (0, 100, 0) and direction (0,
    // -1, 0), a distance of 30 gives (0, 70, 0). As the direction is minus the y axis, a positive
    // local y points back towards the entrance.
    out = m_TunnelMatrix;
    const cVector at = m_TunnelStart + m_TunnelDirection * distance;
    out.wa = cVector(at.x, at.y, at.z, 1.0f);
}

void SurjoMinigameTunnel::CreateTunnel(f32 length) {
    m_TunnelMatrix = Tools::SceneMatrix("SurjoMinigameTunnel", "Extraction_Locator");
    m_TunnelStart = cVector(m_TunnelMatrix.wa.x, m_TunnelMatrix.wa.y, m_TunnelMatrix.wa.z, 1.0f);
    m_TunnelDirection = -m_TunnelMatrix.ya;
    m_TunnelDirection.w = 0.0f;
    m_NumSections = 0;
    // m_TunnelLength starts at the first section's offset and grows by whole sections, so it
    // usually ends past the requested length. The player's trip and the outline spacing use this
    // grown value.
    m_TunnelLength = kStartOffset;
    cMatrix at;
    while (m_TunnelLength < length) {
        // The section table has room for 16: a longer tunnel ends at 820.
        if (m_NumSections >= kMaxSections) {
            PlatformTrace("SurjoMinigameTunnel - WARNING tunnel of %.1f cut to %d sections\n", static_cast<double>(length),
                          kMaxSections);
            break;
        }
        // The modulo keeps the index inside the three models even if the draw returns its upper
        // bound, 3.
        const char* model = m_NumSections == 0 ? "Tunnel_Section_Start" : kSectionTable[Tools::NonCriticalRand(0, 3) % 3];
        TunnelSection& section = m_Sections[m_NumSections];
        // A section whose model cannot be created still takes up its length and its slot; the
        // sections after it keep their places and a gap remains.
        if (section.render.Create(model)) {
            BuildTunnelMatrix(at, m_TunnelLength);
            section.render.m_Clone.mPosition = at;
        }
        m_TunnelLength += kSectionLength;
        ++m_NumSections;
    }
    if (m_Cavity.Create("Tunnel_Section_End")) {
        BuildTunnelMatrix(at, m_TunnelLength);
        m_Cavity.m_Clone.mPosition = at;
    }
    SetTunnelVisible(false);
}

void SurjoMinigameTunnel::SetTunnelVisible(bool visible) {
    for (s32 i = 0; i < m_NumSections; ++i) {
        if (m_Sections[i].render.m_Initialized) {
            Show(&m_Sections[i].render.m_Clone, visible);
        }
    }
    if (m_Cavity.m_Initialized) {
        Show(&m_Cavity.m_Clone, visible);
    }
}

void SurjoMinigameTunnel::DestroyTunnel() {
    // Hiding walks the first m_NumSections entries, so the count is cleared last, after the whole
    // array has been destroyed.
    SetTunnelVisible(false);
    for (TunnelSection& section : m_Sections) {
        section.render.Destroy();
    }
    m_Cavity.Destroy();
    m_NumSections = 0;
}

cVector SurjoMinigameTunnel::CrossSectionPoint(f32 maxRadius) const {
    // The radius is drawn evenly rather than the area, so points gather towards the axis. y stays
    // 0, which keeps the point in the plane of the frame it is used with.
    const f32 a = Tools::NonCriticalFRand(-kPi, kPi);
    const f32 r = Tools::NonCriticalFRand(0.0f, maxRadius);
    return cVector(r * std::cos(a), 0.0f, r * std::sin(a), 0.0f);
}

// [SECTION] Outlines

void SurjoMinigameTunnel::GenerateSequence(s32 count) {
    // Lays out the outlines as a random walk: each differs from the one before by at most a
    // rotation step and a position step on the way to a random target, and a reached target is
    // replaced by a new one. Neighbouring outlines therefore stay close enough to steer between.
    if (count < 1 || count > kMaxOutlines) {
        const s32 clamped = std::clamp(count, 1, kMaxOutlines);
        PlatformTrace("SurjoMinigameTunnel - WARNING %d outlines taken as %d\n", count, clamped);
        count = clamped;
    }
    const cHybridSurjoPart& data = PartData();
    // Half a gap is left at either end. With 400 units behind kStartOffset and 8 outlines they
    // stand 50 apart, the first 25 past kStartOffset.
    const f32 spacing = (m_TunnelLength - kStartOffset) / static_cast<f32>(count);
    f32 offset = kStartOffset + spacing / 2.0f;
    const f32 maxRot = kDegrees * data.m_MaxRotation;
    const f32 rotStep = kDegrees * data.m_RotationStep;
    const f32 posStep = data.m_PositionStep;
    f32 rotation = Tools::NonCriticalFRand(-maxRot, maxRot);
    f32 targetRot = Tools::NonCriticalFRand(-maxRot, maxRot);
    cVector position = CrossSectionPoint(3.0f);
    cVector targetPos = CrossSectionPoint(3.0f);
    m_SequenceCount = count;
    for (s32 i = 0; i < count; ++i) {
        SequenceElement& element = m_Sequence[i];
        element.offset = offset;
        element.rotation = rotation;
        element.position = position;
        const f32 delta = targetRot - rotation;
        // With a step of 10 degrees, a rotation of 0 and a target of 25, the outlines get 0, 10,
        // 20 and 25; the last, shorter step lands on the target and draws the next.
        if (std::fabs(delta) <= rotStep) {
            targetRot = Tools::NonCriticalFRand(-maxRot, maxRot);
            rotation += delta;
        } else {
            rotation += std::clamp(delta, -rotStep, rotStep);
        }
        const cVector d = targetPos - position;
        const f32 distance = d.Length();
        if (distance <= posStep) {
            targetPos = CrossSectionPoint(3.0f);
            position = position + d;
        } else {
            // Reached only when the distance exceeds the step, so with a step of 0 or more the
            // division is never by zero.
            position = position + d * (posStep / distance);
        }
        position.w = 0.0f;
        offset += spacing;
    }
    SetSequenceVisible(false);
}

// Turns the stored offsets, rotations and positions into clones. A null name skips that kind of
// clone, and one that cannot be created leaves its outline unseen but still judged, since judging
// uses the stored numbers.
void SurjoMinigameTunnel::BuildSequence(const char* model, f32 scale, const char* effect) {
    cMatrix frame;
    for (s32 i = 0; i < m_SequenceCount; ++i) {
        SequenceElement& element = m_Sequence[i];
        BuildTunnelMatrix(frame, element.offset);
        cMatrix spin;
        spin.BuildRotateY(element.rotation);
        cMatrix placed = Scale(scale) * spin * frame;
        const cVector at = frame.Apply(element.position);
        // The product carries the frame's origin, which is on the tunnel's axis; it is replaced so
        // the outline sits at its own place off the axis.
        placed.wa = cVector(at.x, at.y, at.z, 1.0f);
        if (model != nullptr && element.render.Create(model)) {
            element.render.m_Clone.mPosition = placed;
            element.render.m_Clone.SetOff(0);
        }
        if (effect != nullptr && element.success.Create(effect)) {
            element.success.m_Clone.mPosition = placed;
            element.success.m_Clone.SetOff(0);
        }
    }
    SetSequenceVisible(false);
}

void SurjoMinigameTunnel::SetSequenceVisible(bool visible) {
    for (s32 i = 0; i < m_SequenceCount; ++i) {
        SequenceElement& element = m_Sequence[i];
        if (element.render.m_Initialized) {
            Show(&element.render.m_Clone, visible);
        }
        // Showing the sequence leaves the success effects alone: UpdateExitSequence starts each
        // one when its outline is passed. Hiding stops them too.
        if (!visible && element.success.m_Initialized) {
            SurjoCommon::SetEffectOn(&element.success.m_Clone, false);
        }
    }
}

void SurjoMinigameTunnel::DestroySequence() {
    SetSequenceVisible(false);
    for (SequenceElement& element : m_Sequence) {
        element.render.Destroy();
        element.success.Destroy();
    }
}

// The shorter way round between two angles: 350 and 10 degrees differ by 340, which is over half a
// turn, so the result is 20. The fmod first drops whole turns, which a strongly rolled part can
// have.
f32 SurjoMinigameTunnel::AngleBetween(f32 a, f32 b) {
    const f32 d = std::fmod(std::fabs(a - b), kTwoPi);
    return d > kPi ? kTwoPi - d : d;
}

void SurjoMinigameTunnel::UpdateExitSequence() {
    // Every outline in the stretch covered since the last call is judged, so a long step cannot
    // jump over one. The lower end is excluded and the upper included: moving from 105 to 98
    // judges an outline at 100 now and one at exactly 98 on the next step, each once.
    const f32 lo = std::min(m_PartOffset, m_LastOffset);
    const f32 hi = std::max(m_PartOffset, m_LastOffset);
    const SurjoInput* input = GetInput(0);
    for (s32 i = 0; i < m_SequenceCount; ++i) {
        SequenceElement& element = m_Sequence[i];
        if (!(element.offset > lo && element.offset <= hi)) {
            continue;
        }
        const f32 rotRatio = Ratio(AngleBetween(element.rotation, m_ModelRotation), m_RotationTolerance);
        const f32 posRatio = Ratio((element.position - m_ModelPosition).Length(), m_PositionTolerance);
        // Rotation and position must both be within tolerance. A miss costs a fifth of the bar, on
        // top of whatever the grasping phase has already cost.
        if (rotRatio > 1.0f || posRatio > 1.0f) {
            m_Damage += 0.2f;
            Tools::Rumble(input, 0.4f, 0.45f);
            Tools::Play("miss_hole");
            SurjoCommon::PlayCrowdReactionMinorResult(false, 0.25f);
            FireOutlineMissEffect();
        } else {
            if (element.success.m_Initialized) {
                SurjoCommon::SetEffectOn(&element.success.m_Clone, true);
            }
            Tools::Play("through_hole");
            SurjoCommon::PlayCrowdReactionMinorResult(true, 0.25f);
            HideGesture();
            // The worse of the two ratios decides: 40 points for a perfect match, 5 at the edge of
            // tolerance. A ratio of 0.5 gives 22.5, which GiveScore cuts to 22.
            GiveScore(40.0f - 35.0f * std::max(rotRatio, posRatio));
        }
    }
    m_LastOffset = m_PartOffset;
}

void SurjoMinigameTunnel::FireOutlineMissEffect() {
    // Switched off and on again so that a second miss restarts an effect that is still playing
    // from the first.
    SurjoCommon::SetEffectOn(m_OutlineMissEffect.GetpHybrid(), false);
    SurjoCommon::SetEffectOn(m_OutlineMissEffect.GetpHybrid(), true);
}

// [SECTION] The part, the tweezers and the pointer

void SurjoMinigameTunnel::UpdateModel(const cVector& position, f32 rotation) {
    // The one place that sets the part's pose. It stores the local position and rotation, moves
    // the model and its highlight, and keeps the world position that CursorOverModel and GiveScore
    // read later, so those two work with the pose of the latest call.
    m_ModelPosition = position;
    m_ModelPosition.w = 0.0f;
    m_ModelRotation = rotation;
    // At most one turn is taken off per call, so the stored angle may still exceed a turn;
    // AngleBetween copes with that.
    if (m_ModelRotation > kTwoPi) {
        m_ModelRotation -= kTwoPi;
    } else if (m_ModelRotation < -kTwoPi) {
        m_ModelRotation += kTwoPi;
    }
    const f32 wobble = 3.0f * kDegrees;
    // Sine and cosine of one phase make the 3 degree tilt circle round the tunnel's axis. The
    // phase advances per call, about 20 calls to a circle, so the wobble follows the update rate
    // and calling this twice in a step doubles its speed.
    const f32 wx = wobble * std::sin(m_ModelWobble);
    const f32 wz = wobble * std::cos(m_ModelWobble);
    m_ModelWobble += 0.31415927f;
    if (m_ModelWobble > kTwoPi) {
        m_ModelWobble -= kTwoPi;
    }
    cMatrix frame;
    BuildTunnelMatrix(frame, m_PartOffset);
    const cVector world = frame.Apply(m_ModelPosition);
    cMatrix placed = Scale(m_ModelScale) * Rotation(wx, m_ModelRotation, wz) * frame;
    placed.wa = cVector(world.x, world.y, world.z, 1.0f);
    if (m_Board != nullptr) {
        SurjoCommon::SetModelPosition(m_Board->m_PartModel.GetpHybrid(), placed);
    }
    SurjoCommon::SetEffectPosition(m_PartHighlightEffect.GetpHybrid(), placed);
    m_ModelWorldPosition = world;
}

cVector SurjoMinigameTunnel::GetCursorPosition3D(f32 d) const {
    // The pointer is cut with the cross-section at distance `d`, up to 300 units from the camera.
    const cVector plane = m_TunnelStart + m_TunnelDirection * d;
    return Tools::PointerHit(GetInput(0), 300.0f, plane, m_TunnelDirection);
}

bool SurjoMinigameTunnel::CursorOverModel(f32 tolerance, f32* ratio) {
    // Measured in the plane through the part's own depth, so the distance is purely sideways. The
    // ratio is 0 at the part's centre and 1 at the edge of the tolerance.
    const f32 distance = (GetCursorPosition3D(m_PartOffset) - m_ModelWorldPosition).Length();
    const f32 r = Ratio(distance, tolerance);
    if (ratio != nullptr) {
        *ratio = r;
    }
    return r <= 1.0f;
}

void SurjoMinigameTunnel::UpdateTweezers(f32 rotation, f32 maxRadius) {
    cMatrix frame;
    BuildTunnelMatrix(frame, m_TweezersOffset);
    cVector p = Tools::ToFrame(frame, GetCursorPosition3D(m_TweezersOffset));
    const f32 length = p.Length();
    // A radius of 0 or less means no limit. Otherwise the point is pulled back along its own
    // direction: (6, 0, 8) is 10 from the axis and with a limit of 5 becomes (3, 0, 4).
    if (maxRadius > 0.0f && length > maxRadius) {
        p = p * (maxRadius / length);
    }
    m_TweezersPosition = p;
    cMatrix spin;
    spin.BuildRotateY(rotation);
    cMatrix placed = spin * frame;
    const cVector world = frame.Apply(p);
    placed.wa = cVector(world.x, world.y, world.z, 1.0f);
    SurjoCommon::SetModelPosition(m_Tweezers.GetpHybrid(), placed);
}

void SurjoMinigameTunnel::UpdateMovingModel(bool over) {
    // Makes the part dodge. Once the pointer has stayed on it without a break for m_JumpDelay
    // seconds, a new resting place is drawn and the part slides there over the following updates;
    // the timer restarts from zero whenever the pointer slips off.
    if (over) {
        if (m_TimeOverTarget.m_State == GameTimer::STATE_STOPPED) {
            m_TimeOverTarget.CountUpSeconds(0.0f);
        } else {
            m_TimeOverTarget.Update();
        }
    } else {
        m_TimeOverTarget.Reset();
    }
    cVector position = m_ModelPosition;
    f32 rotation = m_ModelRotation;
    // A position that differs from the destination means a hop is under way, and no new one can
    // start until it ends. The exact comparison works because arrival copies the destination.
    if (position.x != m_ModelDestination.x || position.z != m_ModelDestination.z) {
        const f32 dx = m_ModelDestination.x - m_ModelStartPos.x;
        const f32 dz = m_ModelDestination.z - m_ModelStartPos.z;
        const f32 hop = std::sqrt(dx * dx + dz * dz);
        const cVector u = hop > 0.0f ? cVector(dx / hop, 0.0f, dz / hop, 0.0f) : cVector(0.0f, 0.0f, 0.0f, 0.0f);
        // The share of the hop already covered: 3 units into a hop of 6 gives 0.5. The rotation
        // closes that share of its remaining angle on each update, so it turns faster towards the
        // end.
        const f32 t = hop > 0.0f ? LengthXZ(position - m_ModelStartPos) / hop : 1.0f;
        const f32 heading = std::atan2(dz, dx);
        rotation = m_ModelRotation + t * (heading - m_ModelRotation);
        position = position + u * 0.75f;
        position.w = m_ModelPosition.w;
        // Steps are 0.75 per update. Snapping when no more than one step is left prevents
        // overshooting and jittering around the spot.
        if (LengthXZ(m_ModelDestination - position) <= 0.75f) {
            position = m_ModelDestination;
        }
    } else if (over && static_cast<f32>(m_TimeOverTarget.m_Time) > 1000.0f * m_JumpDelay) {
        // Bounded draws: a degenerate random source must not hold the step.
        for (u32 tries = 0; tries < 64; ++tries) {
            const f32 a = Tools::NonCriticalFRand(-kPi, kPi);
            const f32 r = Tools::NonCriticalFRand(0.0f, 6.0f);
            const cVector spot(r * std::cos(a), position.y, r * std::sin(a), position.w);
            // Spots nearer than 2.5 are rejected so that a hop really takes the part away from the
            // pointer. If all the tries fail, it stays put and the next update draws again, as the
            // timer is still past the delay.
            if (LengthXZ(spot - position) >= 2.5f) {
                m_ModelStartPos = position;
                m_ModelDestination = spot;
                break;
            }
        }
    }
    UpdateModel(position, rotation);
}

void SurjoMinigameTunnel::GiveScore(f32 points) {
    cVector screen;
    SurjoHUD::Convert3DPosTo2DPos(m_ModelWorldPosition, screen);
    AwardPoints(static_cast<s32>(points), screen);
}

// [SECTION] Shared steps of the states

void SurjoMinigameTunnel::SetTunnelEffectState(TunnelEffectState state) {
    // Acting only on a change lets the updates ask for the same state every step without
    // restarting the effect.
    if (state != m_TunnelEffectState) {
        m_TunnelEffectState = state;
        SurjoCommon::SetEffectOn(m_TunnelEffect.GetpHybrid(), state == TUNNEL_EFFECT_ON);
    }
}

void SurjoMinigameTunnel::SetPointerRect(f32 x, f32 y, f32 width, f32 height) const {
    const SurjoInput* input = GetInput(0);
    // Without a local player the index is -1 and the pointer area stays as it is.
    const s32 controller = input != nullptr && input->m_Player != nullptr ? input->m_Player->GetControllerIndex() : -1;
    if (controller >= 0 && controller < static_cast<s32>(Wii::Pointer::kControllers)) {
        Wii::gPointer.SetScreenRect(controller, x, y, width, height);
    }
}

void SurjoMinigameTunnel::TravelStep(bool tweezers, f32 tweezersRadius) {
    // A positive speed goes in, a negative one comes out. The clamp stops the trip exactly at 0,
    // which the states on the way out test for. The camera, tweezers and background below are all
    // placed from this new offset, so it has to be moved first.
    m_PlayerOffset = std::max(0.0f, m_PlayerOffset + m_PlayerSpeed * FrameStep());
    const cVector eye = m_TunnelStart + m_TunnelDirection * m_PlayerOffset;
    if (m_Camera != nullptr) {
        m_Camera->m_State.m_ViewMatrix.wa = cVector(eye.x, eye.y, eye.z, 1.0f);
        m_Camera->m_State.m_UseViewMatrix = true;
    }
    if (tweezers) {
        m_TweezersOffset = m_PlayerOffset + 17.0f;
        UpdateTweezers(0.0f, tweezersRadius);
    }
    cMatrix background;
    BuildTunnelMatrix(background, m_PlayerOffset + 40.0f);
    SurjoCommon::SetEffectPosition(m_TunnelEffect.GetpHybrid(), background);
}

void SurjoMinigameTunnel::ShowBoardProps(bool visible) {
    if (m_Board == nullptr) {
        return;
    }
    m_Board->SetPropsVisible(visible);
}

void SurjoMinigameTunnel::HideGesture() {
    if (m_HUD != nullptr) {
        m_HUD->HideGesture();
    }
}

void SurjoMinigameTunnel::StartFlight(const cVector& position, f32 rotation, f32 scale, f32 seconds) {
    // The flight starts from the pose and scale the part has at this moment, so UpdateModel must
    // have placed it before. The target is local to the frame at m_PartOffset.
    m_ModelInitialPosition = m_ModelPosition;
    m_ModelInitialRotation = m_ModelRotation;
    m_ModelInitialScale = m_ModelScale;
    m_ModelTargetPosition = position;
    m_ModelTargetRotation = rotation;
    m_ModelTargetScale = scale;
    m_ModelStartTime = Elapsed();
    m_ModelTargetTime = m_ModelStartTime + seconds;
}

bool SurjoMinigameTunnel::UpdateFlight() {
    const f32 now = Elapsed();
    // From the arrival on, each call sets the target pose again and returns true, so a state may
    // keep calling it to hold the part in place.
    if (now >= m_ModelTargetTime) {
        m_ModelScale = m_ModelTargetScale;
        UpdateModel(m_ModelTargetPosition, m_ModelTargetRotation);
        return true;
    }
    // The end time is still ahead here, so the span is above zero and even a flight of 0 seconds
    // never divides by it. A quarter of a second into a one-second flight gives 0.25.
    const f32 t = (now - m_ModelStartTime) / (m_ModelTargetTime - m_ModelStartTime);
    m_ModelScale = m_ModelInitialScale + t * (m_ModelTargetScale - m_ModelInitialScale);
    UpdateModel(m_ModelInitialPosition + (m_ModelTargetPosition - m_ModelInitialPosition) * t,
                m_ModelInitialRotation + t * (m_ModelTargetRotation - m_ModelInitialRotation));
    return false;
}

// [SECTION] States

void SurjoMinigameTunnel::StartEnter() { Tools::ChangeCamera(m_Camera, "MonitorZoomedCamera", 2.0f); }

void SurjoMinigameTunnel::StartUpdate() {
    if (Tools::CameraSettled(m_Camera)) {
        StateCompleted(EX_START_DONE);
    }
}

void SurjoMinigameTunnel::InstructionsEnter() {
    // Cleared before the call, so that a callback that answers at once is not overwritten.
    m_InstructionsShown = false;
    ShowInstructions(MakeCallback(&SurjoMinigameTunnel::InstructionsContinue, this));
}

void SurjoMinigameTunnel::InstructionsUpdate() {
    if (m_InstructionsShown) {
        StateCompleted(EX_INSTRUCTIONS_DONE);
    }
}

void SurjoMinigameTunnel::FadeOutEnter() {
    ShowBoardProps(false);
    if (m_Board != nullptr && m_Board->m_MonitorScreenVisible) {
        m_Board->SetMonitorScreenVisible(false, false);
    }
    if (m_HUD != nullptr) {
        m_HUD->ShowPenaltyBar(1.0f, Callback0<>());
    }
    // The board's world is exchanged for the tunnel here. EndUpdate undoes this, and m_SafeToExit
    // stays false in between so that the game is not dropped with the world hidden.
    SetWorldVisibility(false);
    SetTunnelVisible(true);
    UpdateModel(CrossSectionPoint(6.0f), 0.0f);
    m_TimeOverTarget.Reset();
    // The destination is copied after UpdateModel has placed the part; otherwise the part would
    // set off on a hop at once.
    m_ModelDestination = m_ModelPosition;
    if (m_Board != nullptr) {
        SurjoCommon::SetModelVisible(m_Board->m_PartModel.GetpHybrid(), true);
    }
    SurjoCommon::SetModelVisible(m_Tweezers.GetpHybrid(), true);
    SurjoCommon::SetModelFadeState(m_Tweezers.GetpHybrid(), true, false);
    m_SafeToExit = false;
}

void SurjoMinigameTunnel::FadeOutUpdate() {
    m_TweezersOffset = m_PlayerOffset + 17.0f;
    UpdateTweezers(0.0f, 0.0f);
    UpdateMovingModel(CursorOverModel(m_GraspTolerance));
    if (m_Board == nullptr || !m_Board->MonitorScreenIsFading()) {
        ShowBoardProps(false);
        StateCompleted(EX_FADED);
    }
}

void SurjoMinigameTunnel::TunnelInEnter() {
    // This smaller area sits centred in the 805 by 455 one used elsewhere, with 136 free on both
    // sides and 33.75 above and below.
    SetPointerRect(136.0f, 33.75f, 533.0f, 387.5f);
    m_PlayerOffset = 0.0f;
    m_StartTime = m_CurrentTime;
    // Eight times the speed of the way out: a stretch that takes 20 seconds to leave is entered in
    // 2.5.
    m_PlayerSpeed = 8.0f * m_ExtractionSpeed;
    Tools::Play("cavity_zoom");
}

void SurjoMinigameTunnel::TunnelInUpdate() {
    TravelStep(true, 0.0f);
    UpdateMovingModel(CursorOverModel(m_GraspTolerance));
    if (m_HUD != nullptr) {
        m_HUD->SetPenaltyBar(m_Damage);
    }
    if (m_PlayerOffset > kStartOffset) {
        SetTunnelEffectState(TUNNEL_EFFECT_ON);
    }
    if (m_PlayerOffset > m_TunnelLength) {
        StateCompleted(EX_TUNNEL_IN_DONE);
    } else if (m_Damage >= 1.0f) {
        StateCompleted(EX_TUNNEL_IN_FAILED);
    }
}

void SurjoMinigameTunnel::CavityEnterEnter() {
    SurjoCommon::SetModelFadeState(m_Tweezers.GetpHybrid(), false, false);
    SurjoCommon::SetEffectOn(m_PartHighlightEffect.GetpHybrid(), true);
    SetTunnelEffectState(TUNNEL_EFFECT_ON);
}

void SurjoMinigameTunnel::CavityEnterUpdate() {
    TravelStep(true, 0.0f);
    UpdateMovingModel(CursorOverModel(m_GraspTolerance));
    // The speed from TunnelIn still applies. Stopping kStartOffset past the tunnel's end brings
    // the camera close to the part, which lies 40 past it.
    if (m_PlayerOffset > m_TunnelLength + kStartOffset) {
        StateCompleted(EX_CAVITY_ENTERED);
    }
}

void SurjoMinigameTunnel::CavityEnterExit() { SetTunnelEffectState(TUNNEL_EFFECT_NONE); }

void SurjoMinigameTunnel::PartGraspEnter() {
    m_StartTime = m_CurrentTime;
    SetPointerRect(0.0f, 0.0f, 805.0f, 455.0f);
    if (m_HUD != nullptr) {
        m_HUD->ShowGesture(HintGestureArgsButtonButton{HINTBUTTONTYPE_A, HINTBUTTONANIMATION_PRESS, HINTBUTTONTYPE_B,
                                                       HINTBUTTONANIMATION_PRESS, "$SurjoExtractionGestureGraspText"});
        m_HUD->SetDefaultGesturePosition();
    }
    m_IsGrasping = false;
}

void SurjoMinigameTunnel::PartGraspUpdate() {
    // No TravelStep here, so the camera stands still while the tweezers and the part move.
    m_TweezersOffset = m_PlayerOffset + 17.0f;
    UpdateTweezers(0.0f, 0.0f);
    if (m_HUD != nullptr) {
        m_HUD->SetPenaltyBar(m_Damage);
    }
    f32 ratio = 0.0f;
    const bool over = CursorOverModel(m_GraspTolerance, &ratio);
    UpdateMovingModel(over);
    const SurjoInput* input = GetInput(0);
    // Both buttons have to report a press in the same update. m_IsGrasping then makes a pinch
    // count once, however many updates it lasts, so one miss is not charged repeatedly.
    const bool pinch = Tools::Pressed(input, Tools::kMappingA) && Tools::Pressed(input, Tools::kMappingB);
    if (!pinch) {
        m_IsGrasping = false;
    } else if (!m_IsGrasping) {
        m_IsGrasping = true;
        if (over) {
            Tools::Play("tweezers_grab");
            Tools::Play(gGigglebitsData[PartRow()].selectionSFX);
            SurjoCommon::PlayCrowdReactionMinorResult(true, 0.25f);
            // 50 points for a pinch at the part's centre, 10 at the edge of the tolerance; a ratio
            // of 0.5 gives 30.
            GiveScore(50.0f - 40.0f * ratio);
            StateCompleted(EX_GRASPED);
            return;
        }
        m_Damage += 0.1f;
        Tools::Rumble(input, 0.2f, 0.45f);
        Tools::PlayOnce("tweezers_miss");
        Tools::PlayOnce("cavity_wall_hit");
        SurjoCommon::PlayCrowdReactionMinorResult(false, 0.25f);
        FireOutlineMissEffect();
    }
    if (m_Damage >= 1.0f) {
        StateCompleted(EX_GRASP_FAILED);
        return;
    }
    // Time alone fills an empty bar in 60 seconds, and a missed pinch takes a tenth of it: after
    // two misses 48 seconds remain.
    m_Damage += FrameStep() / 60.0f;
}

void SurjoMinigameTunnel::TunnelOutEnter() {
    if (m_HUD != nullptr) {
        m_HUD->ShowGesture(HintGestureArgsWiimote{HINTWIIMOTEANIMATION_ROTATE, "$SurjoExtractionGestureMatchText"});
        m_HUD->SetDefaultGesturePosition();
    }
    SetPointerRect(136.0f, 33.75f, 533.0f, 387.5f);
    m_StartTime = m_CurrentTime;
    m_PlayerSpeed = -m_ExtractionSpeed;
    const cHybridSurjoPart& data = PartData();
    BuildSequence(gGigglebitsData[PartRow()].outlineGeometry, data.m_PartScale * data.m_OutlineScale, "Outline_Success");
    SetSequenceVisible(true);
    // The first sweep in UpdateExitSequence starts from here; a value left from an earlier game
    // would have it judge outlines the part never passed.
    m_LastOffset = m_PartOffset;
}

void SurjoMinigameTunnel::TunnelOutUpdate() {
    TravelStep(true, kSteerRadius);
    // The part rides kStartOffset ahead of the camera. Outlines are judged before UpdateModel
    // applies the new steering, so they are compared with the pose set by the previous update.
    m_PartOffset = m_PlayerOffset + kStartOffset;
    UpdateExitSequence();
    if (m_HUD != nullptr) {
        m_HUD->SetPenaltyBar(m_Damage);
    }
    cMatrix frame;
    BuildTunnelMatrix(frame, m_PartOffset);
    const cVector plane = m_TunnelStart + m_TunnelDirection * m_PartOffset;
    cVector steer = Tools::ToFrame(frame, Tools::PointerHit(GetInput(0), 300.0f, plane, m_TunnelDirection));
    const f32 length = steer.Length();
    if (length > kSteerRadius) {
        steer = steer * (kSteerRadius / length);
    }
    const SurjoInput* input = GetInput(0);
    // The controller's roll is multiplied by five, so a full turn of the part needs only a fifth
    // of that from the wrist; a roll of 0.2 turns it by 1 radian.
    UpdateModel(steer, 5.0f * (input != nullptr ? input->m_Roll : 0.0f));
    if (m_PlayerOffset <= kStartOffset) {
        SetTunnelEffectState(TUNNEL_EFFECT_NONE);
    }
    // All outlines lie beyond kStartOffset, so each has been judged when the camera gets back to
    // 0. Arrival is tested before the damage, so a bar that fills on the last step still counts as
    // a success.
    if (m_PlayerOffset <= 0.0f) {
        GiveScore(50.0f);
        StateCompleted(EX_TUNNEL_OUT_DONE);
    } else if (m_Damage >= 1.0f) {
        StateCompleted(EX_TUNNEL_OUT_FAILED);
    }
}

void SurjoMinigameTunnel::ExitEnter() {
    HideGesture();
    // A fixed pace, independent of the part's tuning: from 400 units in, the way out takes 8
    // seconds.
    m_PlayerSpeed = -50.0f;
    SetTunnelEffectState(TUNNEL_EFFECT_ON);
    Tools::Play("cavity_zoom");
}

void SurjoMinigameTunnel::ExitUpdate() {
    TravelStep(false, 0.0f);
    if (m_HUD != nullptr) {
        m_HUD->SetPenaltyBar(m_Damage);
    }
    if (m_PlayerOffset <= kStartOffset) {
        SetTunnelEffectState(TUNNEL_EFFECT_NONE);
    }
    // A game aborted before the camera has moved is at 0 already and passes through here on the
    // first update.
    if (m_PlayerOffset <= 0.0f) {
        StateCompleted(EX_EXIT_DONE);
    }
}

void SurjoMinigameTunnel::AlignEnter() {
    HideGesture();
    // A local y of 15 brings the part 15 units nearer to the camera, centred and at half its size,
    // within one second.
    StartFlight(cVector(0.0f, 15.0f, 0.0f, 0.0f), 0.0f, 0.5f * PartData().m_PartScale, 1.0f);
}

void SurjoMinigameTunnel::AlignUpdate() {
    if (UpdateFlight()) {
        StateCompleted(EX_ALIGNED);
    }
}

void SurjoMinigameTunnel::DisplayEnter() {
    m_NameShown = false;
    if (m_HUD != nullptr) {
        m_HUD->ShowPartDescription(gGigglebitsData[PartRow()].success, MakeCallback(&SurjoMinigameTunnel::ShowNameComplete, this));
    } else {
        // Without a HUD no callback will come, so the name counts as shown and DisplayUpdate does
        // not wait forever.
        m_NameShown = true;
    }
    if (m_Board != nullptr) {
        m_Board->SetMonitorScreenVisible(true, false);
    }
    Tools::Play("success");
    Tools::Play(gGigglebitsData[PartRow()].selectionSFX);
}

void SurjoMinigameTunnel::DisplayUpdate() {
    // The flight is over by now; calling on holds the part at its target and keeps it wobbling
    // while the name is shown.
    UpdateFlight();
    if (m_NameShown) {
        StateCompleted(EX_DISPLAYED);
    }
}

void SurjoMinigameTunnel::PingEnter() {
    // The mask wraps any index into the four corners, for example 5 to 1.
    const u32 corner = static_cast<u32>(Tools::PlayerIndex(GetInput(0))) & 3u;
    StartFlight(cVector(kPingPositions[corner][0], 15.0f, kPingPositions[corner][1], 0.0f), 0.0f,
                0.05f * PartData().m_PartScale, 0.25f);
    SurjoCommon::SetEffectOn(m_PingTrailEffect.GetpHybrid(), true);
    if (m_Board != nullptr && m_Board->m_PartModel.GetpHybrid() != nullptr) {
        SurjoCommon::SetEffectPosition(m_PingTrailEffect.GetpHybrid(), m_Board->m_PartModel.GetpHybrid()->mPosition);
    }
}

void SurjoMinigameTunnel::PingUpdate() {
    // The part moves first, so that the trail is put at its new place and not one step behind.
    const bool done = UpdateFlight();
    if (m_Board != nullptr && m_Board->m_PartModel.GetpHybrid() != nullptr) {
        SurjoCommon::SetEffectPosition(m_PingTrailEffect.GetpHybrid(), m_Board->m_PartModel.GetpHybrid()->mPosition);
    }
    if (done) {
        SurjoCommon::SetEffectOn(m_PingTrailEffect.GetpHybrid(), false);
        StateCompleted(EX_PINGED);
    }
}

void SurjoMinigameTunnel::EndEnter() {
    SetPointerRect(0.0f, 0.0f, 805.0f, 455.0f);
    if (m_Board != nullptr) {
        m_Board->SetMonitorScreenVisible(true, false);
    }
    if (m_HUD != nullptr) {
        m_HUD->HidePenaltyBar(Callback0<>());
    }
}

void SurjoMinigameTunnel::EndUpdate() {
    // Waits until the screen has finished fading and the points have been counted, so that the
    // change back to the board stays covered and the result is reported after the score.
    if ((m_Board != nullptr && m_Board->MonitorScreenIsFading()) || ScoringInProgress()) {
        return;
    }
    ShowBoardProps(true);
    SetWorldVisibility(true);
    SurjoCommon::SetModelVisible(m_Tweezers.GetpHybrid(), false);
    SetSequenceVisible(false);
    SetTunnelVisible(false);
    // Set before StateCompleted, which runs the callback: its receiver must already find the game
    // free to leave.
    m_SafeToExit = true;
    StateCompleted(EX_END_DONE);
}
