/*
 * Tracks an on-screen cursor for each pad and draws it as a fading ribbon with a round head.
 * WiiPointer::RenderUpdate refreshes the pad data, then each controller stores its clamped cursor
 * position, adds to a short point history and fits Bezier curves through it; Render later turns
 * those curves into 2D primitives. A negative w in a history point marks it as unusable, and both
 * the curve building and the drawing skip segments that touch one. ShouldShowPointer gates all
 * three stages, and SimUpdate passes its answer on to the pad manager. The trail material made in
 * WiiPointer::Init must exist before anything is drawn.
 */
#include "Wii_pointer/WiiPointer.h"

#include <algorithm>
#include <cmath>

#include "LayerManager.h"
#include "Maths/cMatrix.h"
#include "Maths/qtrig.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Screen.h"
#include "NGC/Texture.h"
#include "Revolution/PlatformPadManager.h"
#include "game_babble_interface/GameBabbleInterface.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "modules/MoviePlayer/MoviePlayerController.h"
#include "plugins/agent_manager/AgentManager.h"
#include "plugins/audio/PluginAudio.h"
#include "plugins/rfw/PluginBrisa.h"
#include "presentation/EventHandler.h"
#include "presentation/camera_system/CameraManager.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"

WiiPointer gWiiPointer;

namespace {

constexpr u32 kRibbonFormat = PRIM_FORMAT_POS32 | PRIM_FORMAT_COL32;
constexpr u32 k2DPrimitiveFlags = 0x8020;
constexpr f32 kTwoPi = 6.2831855f;

// The render clock.
cTime Now() { return Morwel::Clocks::m_Clocks[1]; }

// The active render region's size, or the screen's when no region is active.
bool RegionSize(f32& width, f32& height) {
    const s32 region = RenderRegionManager::active_RenderRegion;
    if (region >= 0 && static_cast<u32>(region) < RenderRegionManager::kMaxRegions) {
        width = static_cast<f32>(RenderRegionManager::RenderRegionList[region].Width);
        height = static_cast<f32>(RenderRegionManager::RenderRegionList[region].Height);
    } else {
        width = static_cast<f32>(Screen::current_ScreenWidth);
        height = static_cast<f32>(Screen::current_ScreenHeight);
    }
    // True only when the area is wider and higher than two margins. RenderUpdate relies on this,
    // since std::clamp needs its lower limit to be no greater than its upper one.
    return width > 2.0f * cWiiPointerController::kEdgeMargin && height > 2.0f * cWiiPointerController::kEdgeMargin;
}

// Length and direction of the x, y part of a vector (zero stays zero).
f32 Length2D(const cVector& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// A zero vector, such as the step between two equal cursor points, stays zero instead of being
// divided by zero. The z and w parts are dropped, so a validity mark in w never reaches a
// direction.
cVector Unit(const cVector& v) {
    const f32 length = Length2D(v);
    return length > 0.0f ? cVector(v.x / length, v.y / length, 0.0f, 0.0f) : cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

// The curve starts at p[0] for t = 0 and ends at p[3] for t = 1. At t = 0.5 the weights are 0.125,
// 0.375, 0.375 and 0.125, which add up to 1.
cVector Bezier(const cVector (&p)[4], f32 t) {
    const f32 s = 1.0f - t;
    const f32 b0 = s * s * s;
    const f32 b1 = 3.0f * s * s * t;
    const f32 b2 = 3.0f * s * t * t;
    const f32 b3 = t * t * t;
    return cVector(b0 * p[0].x + b1 * p[1].x + b2 * p[2].x + b3 * p[3].x,
                   b0 * p[0].y + b1 * p[1].y + b2 * p[2].y + b3 * p[3].y, 0.0f, 0.0f);
}

// Gives the direction of travel along the curve, which Render needs to find the ribbon's sides. At
// t = 0 it is 3 * (p[1] - p[0]), so it vanishes there when the first two points coincide.
cVector BezierDerivative(const cVector (&p)[4], f32 t) {
    const f32 s = 1.0f - t;
    const f32 d0 = 3.0f * s * s;
    const f32 d1 = 6.0f * s * t;
    const f32 d2 = 3.0f * t * t;
    return cVector(d0 * (p[1].x - p[0].x) + d1 * (p[2].x - p[1].x) + d2 * (p[3].x - p[2].x),
                   d0 * (p[1].y - p[0].y) + d1 * (p[2].y - p[1].y) + d2 * (p[3].y - p[2].y), 0.0f, 0.0f);
}

PRIM_VERTEX Vertex(f32 x, f32 y, u32 colour) {
    PRIM_VERTEX v{};
    v.pos.xyz32[0] = x;
    v.pos.xyz32[1] = y;
    v.pos.xyz32[2] = 0.0f;
    v.colour.rgba32 = colour;
    return v;
}

// Full intensity 1.0 maps to 128, not 255. The value must be at least 0 and below 2 to fit in the
// byte.
u8 Channel(f32 value) { return static_cast<u8>(128.0f * value); }

}  // namespace

// [SECTION] Controller

void cWiiPointerController::Init(s32 pad) {
    m_PadIndex = pad;
    m_Target.UnRegister();
    m_LastCursorRotation = 0.0f;
    m_CursorPositionStartCurve = 1.0f;
    m_CursorPositionTargetCurve = 1.0f;
    m_HoveringOverTarget = false;
    m_PinchMode = false;
    for (s32 i = 0; i < kHistory; ++i) {
        // The w of -1 marks each entry as unusable, so no ribbon appears until two neighbouring
        // entries hold real positions.
        mHist[i] = cVector(0.0f, 0.0f, 0.0f, -1.0f);
        mGrad[i] = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    mLastValidSampleTime = Now();
    mLastSampleTime = Now();
}

bool cWiiPointerController::ScreenshotPause() const {
    const GameFlowStateController* flow = GameFlowStateController::GetInstance();
    const CameraManager* cameras = CameraManager::GetInstance();
    return flow != nullptr && flow->GetState() == GAMESTATE_GUI_CONTROL_GAME_PAUSED && cameras != nullptr &&
           cameras->m_DebugCam.m_ScreenshotMode;
}

// Screenshot mode hides the pointer first of all. Cutscenes, conversations, pinch mode and blocked
// player input count only while the game is not paused, so a pause menu can still have a pointer.
// A running movie hides it in either case, and the last word belongs to the event handler's
// command.
bool cWiiPointerController::ShouldShowPointer() const {
    if (ScreenshotPause()) {
        return false;
    }
    if (!GameState::IsPaused()) {
        if (m_PinchMode || !cHybridScriptBase::IsCutsceneQueueEmpty() ||
            gGameBabbleInterface.IsUsingConversationCamera()) {
            return false;
        }
        const AgentManager* agents = AgentManager::GetInstance();
        const AgentInterface* agent = agents != nullptr ? agents->GetAgentFromContoller(m_PadIndex) : nullptr;
        if (agent != nullptr) {
            const auto* plugin = static_cast<const PluginAgent*>(
                gHybridManager.GetpPlugin(agent->m_HybridRef.GetpHybrid(), PluginAgent::kKind));
            // The suspended count is shared by all agents, but it is looked at only when an agent
            // uses this controller.
            if ((plugin != nullptr && plugin->m_IgnoreInput == PluginAgent::ALL) ||
                AgentInterface::ms_PlayerSuspendedCount > 0) {
                return false;
            }
        }
    }
    const Morwel::FMV::CMoviePlayerController* movies = Morwel::FMV::CMoviePlayerController::GetSingletonPtr();
    if (movies != nullptr && movies->m_pMoviePlayer != nullptr) {
        return false;
    }
    return Presentation::EventHandler::RunCommandString("FocussedScreenPointerShow");
}

void cWiiPointerController::SimUpdate() {
    m_HoveringOverTarget = false;
    // Only controller 0 registers the effects, and only while its reference is still null. On a
    // controller with no registered pointer effect, UpdatePointerEffect and SwitchOffEffects
    // return at their first check.
    if (m_PadIndex == 0 && m_PointerEffect == cHybridRef_Null) {
        m_PointerEffect.Register("WiiPointerEffect");
        m_TargetHighlightEffect.Register("WiiTargetHighlightEffect");
    }
    PlatformPadManager::SetPointerActive(m_PadIndex, ShouldShowPointer());
}

// RenderUpdate calls this when the pointer is hidden, because it then returns before
// UpdatePointerEffect could stop the effect and the sound.
void cWiiPointerController::SwitchOffEffects() {
    Hybrid* pointerEffect = m_PointerEffect.GetpHybrid();
    if (pointerEffect == nullptr) {
        return;
    }
    for (Hybrid* entity : {pointerEffect, m_TargetHighlightEffect.GetpHybrid()}) {
        auto* effect = static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(entity, PluginBrisa::kKind));
        if (effect != nullptr && effect->IsOn()) {
            effect->mBrisaEffect.EffectDestroy();
        }
    }
    auto* sound = static_cast<PluginAudio*>(gHybridManager.GetpPlugin(pointerEffect, PluginAudio::kKind));
    if (sound != nullptr && sound->IsPlaying()) {
        sound->Stop();
    }
}

void cWiiPointerController::RenderUpdate(sRenderScene& scene, const cTime& time) {
    (void)time;
    // Stored before any early return, so the forward vector and world position use the current
    // view even while the pointer is hidden.
    m_LastView = scene.mViews[0];
    const cTime now = Now();

    f32 x = m_CursorPositionX;
    f32 y = m_CursorPositionY;
    f32 width = 0.0f;
    f32 height = 0.0f;
    f32 movement = 0.0f;
    bool valid = PlatformPadManager::GetWiiCursorPosition(m_PadIndex, &x, &y, &m_LastCursorRotation);
    if (valid && RegionSize(width, height)) {
        mLastValidSampleTime = now;
        x = std::clamp(x, kEdgeMargin, width - kEdgeMargin);
        y = std::clamp(y, kEdgeMargin, height - kEdgeMargin);
        // Has to be computed before the stored position is replaced. It is the sum of both axis
        // distances, so a move of 3 across and 4 down counts as 7, not 5.
        movement = std::fabs(x - m_CursorPositionX) + std::fabs(y - m_CursorPositionY);
        m_CursorPositionX = x;
        m_CursorPositionY = y;
        m_CursorPositionXNormalised = x / width;
        m_CursorPositionYNormalised = y / height;
    } else {
        valid = false;
        // The pad call may have written x and y even though the region was too small, so the last
        // stored position is put back.
        x = m_CursorPositionX;
        y = m_CursorPositionY;
    }

    // The stored cursor position is already up to date at this point; a hidden pointer only stops
    // the trail and the effects.
    if (!ShouldShowPointer()) {
        SwitchOffEffects();
        return;
    }

    const bool screenshot = ScreenshotPause();
    const f32 sinceSample = (now - mLastSampleTime).Seconds();
    const bool moved = sinceSample > VALID_WII_POINTER_SAMPLE_TIME || movement > MAX_SAMPLE_DELTA || screenshot;
    if (valid || moved) {
        // A new history entry is made only after enough time or a large enough move. Otherwise the
        // newest entry just follows the cursor, which keeps the points of the trail apart. The
        // shift runs from the oldest entry down so that nothing is overwritten too early.
        if (moved) {
            mLastSampleTime = now;
            for (s32 i = kHistory - 1; i > 0; --i) {
                mHist[i] = mHist[i - 1];
                mGrad[i] = mGrad[i - 1];
            }
        }
        mHist[0] = cVector(x, y, 0.0f, 0.0f);
    }
    // Comes after the write above, which sets w to 0 even for a held position. Short signal losses
    // therefore keep the trail alive at the last position, while longer ones mark the newest entry
    // as unusable.
    if (!valid && ((now - mLastValidSampleTime).Seconds() > VALID_WII_POINTER_WITH_NO_UPDATE_TIME || screenshot)) {
        mHist[0].w = -1.0f;
    }

    // Both differences point from newer to older, the same way the curves run. The dot product of
    // their directions is 1 for a straight path, 0 for a right angle and -1 for a full reversal,
    // so k shortens the tangents at sharp turns.
    const cVector d0 = mHist[1] - mHist[0];
    const cVector d1 = mHist[2] - mHist[1];
    const cVector a = Unit(d0);
    const cVector b = Unit(d1);
    const f32 dot = a.x * b.x + a.y * b.y;
    const f32 k = std::clamp(kTangentClampBase + dot, 0.0f, 1.0f);
    // The tangent at the middle point halves the angle between both steps and is limited by the
    // shorter one. Steps of (10, 0) and (0, 4) give the direction (0.71, 0.71) and a length of 4 *
    // k. A full reversal makes a + b zero, and with it the tangent.
    mGrad[1] = Unit(a + b) * (std::min(Length2D(d0), Length2D(d1)) * k);

    // Rounding can push the dot product slightly past 1, where acos would return NaN, hence the
    // clamp. The sign of the cross product then tells a left turn from a right one.
    f32 theta = std::acos(std::clamp(dot, -1.0f, 1.0f));
    if (a.x * b.y - a.y * b.x < 0.0f) {
        theta = -theta;
    }
    cMatrix rotate;
    rotate.BuildRotateZ(theta);
    // The newest point has no newer neighbour to average with, so its tangent is the one at entry
    // 1 turned by the angle of the last bend. It is worked out again each frame, as is the one at
    // entry 1.
    mGrad[0] = Unit(rotate.ApplyAxes(mGrad[1])) * (k * Length2D(d0));
    mGrad[0].w = 0.0f;
    mGrad[1].w = 0.0f;

    // Curve i - 1 runs from entry i - 1 to the older entry i, with the inner control points set
    // along the tangents. Neighbouring curves share a point and its tangent, so the ribbon has no
    // kink where they meet. A skipped curve keeps its old contents, which Render avoids with the
    // same test on w.
    for (s32 i = 1; i < kHistory; ++i) {
        if (mHist[i - 1].w < 0.0f || mHist[i].w < 0.0f) {
            continue;
        }
        mCurve[i - 1][0] = mHist[i - 1];
        mCurve[i - 1][1] = mHist[i - 1] + mGrad[i - 1] * kControlPointScale;
        mCurve[i - 1][2] = mHist[i] - mGrad[i] * kControlPointScale;
        mCurve[i - 1][3] = mHist[i];
        mCurve[i - 1][1].w = 0.0f;
        mCurve[i - 1][2].w = 0.0f;
    }
    UpdatePointerEffect(now);
}

u32 cWiiPointerController::RibbonColour(s32 segment, f32 t) const {
    // The fade depends on segment + t, so it runs on smoothly across joints: segment 1 at t = 1
    // equals segment 2 at t = 0. The channels that do not take f stay full, so the tail turns blue
    // for pad 0, red for pad 1, magenta for pad 2 and cyan for the last.
    const f32 f = 1.0f - kFadeStep * static_cast<f32>(segment) - kFadeStep * t;
    f32 r = 1.0f;
    f32 g = 1.0f;
    f32 b = 1.0f;
    switch (m_PadIndex) {
        case 0:
            r = f;
            g = f;
            break;
        case 1:
            g = f;
            b = f;
            break;
        case 2:
            g = f;
            break;
        default:
            r = f;
            break;
    }
    // Alpha is cut to a whole number before it is doubled, so 100.6 gives 200, and 128 would give
    // 256 and is limited to 255. Negative fades are raised to 0 first, because converting a
    // negative float to an unsigned type is undefined.
    const u32 alpha = std::min<u32>(2u * static_cast<u32>(128.0f * kAlphaFactor * std::max(f, 0.0f)), 255u);
    return (static_cast<u32>(Channel(std::max(r, 0.0f))) << 24) | (static_cast<u32>(Channel(std::max(g, 0.0f))) << 16) |
           (static_cast<u32>(Channel(std::max(b, 0.0f))) << 8) | alpha;
}

void cWiiPointerController::Render(sRenderView& view, const cTime& time) {
    (void)view;
    (void)time;
    if (!ShouldShowPointer()) {
        return;
    }
    PRIMITIVE_BUILDER builder;
    builder.Begin(kRibbonFormat, 0, PBT_DYNAMIC);
    for (s32 i = 1; i < kHistory; ++i) {
        if (mHist[i - 1].w < 0.0f || mHist[i].w < 0.0f) {
            continue;
        }
        const cVector(&curve)[4] = mCurve[i - 1];
        cVector previousLeft;
        cVector previousRight;
        u32 previousColour = 0;
        for (s32 step = 0; step <= kSubdivisions; ++step) {
            const f32 t = static_cast<f32>(step) * (1.0f / static_cast<f32>(kSubdivisions));
            const cVector point = Bezier(curve, t);
            const cVector direction = Unit(BezierDerivative(curve, t));
            // The direction turned by 90 degrees: (1, 0) gives a side of (0, kRibbonHalfWidth), so
            // the ribbon is twice that wide. Where the derivative is zero the side is zero too,
            // and the ribbon narrows to a point.
            const cVector side(-direction.y * kRibbonHalfWidth, direction.x * kRibbonHalfWidth, 0.0f, 0.0f);
            const cVector left = point - side;
            const cVector right = point + side;
            const u32 colour = RibbonColour(i, t);
            // Step 0 only stores its edge. Each later step joins its own edge to the stored one,
            // so neighbouring quads share an edge and leave no gap.
            if (step > 0) {
                builder.AddQuad(Vertex(previousLeft.x, previousLeft.y, previousColour),
                                Vertex(previousRight.x, previousRight.y, previousColour),
                                Vertex(right.x, right.y, colour), Vertex(left.x, left.y, colour));
            }
            previousLeft = left;
            previousRight = right;
            previousColour = colour;
        }
    }
    if (mHist[0].w >= 0.0f) {
        const f32 cx = mHist[0].x;
        const f32 cy = mHist[0].y;
        // Builds the round head from triangles around the newest point. If the angle step does not
        // divide the circle evenly, the last triangle overlaps the first instead of leaving a gap:
        // a step of 1 radian would give seven triangles.
        for (s32 step = 0; static_cast<f32>(step) * kHeadAngleStep < kTwoPi; ++step) {
            const f32 a0 = static_cast<f32>(step) * kHeadAngleStep;
            const f32 a1 = a0 + kHeadAngleStep;
            const PRIM_VERTEX tri[3] = {
                Vertex(cx, cy, kHeadColour),
                Vertex(cx + kHeadRadius * qcosf(a0), cy + kHeadRadius * qsinf(a0), kHeadColour),
                Vertex(cx + kHeadRadius * qcosf(a1), cy + kHeadRadius * qsinf(a1), kHeadColour),
            };
            builder.AddTri(tri);
        }
    }
    if (u32* list = builder.End()) {
        Scene::Add2DPrimitive(static_cast<s16>(gWiiPointer.m_TrailMaterial), list, k2DPrimitiveFlags);
    }
}

void cWiiPointerController::GetCursorPosition(f32& x, f32& y) const {
    x = m_CursorPositionX;
    y = m_CursorPositionY;
}

void cWiiPointerController::GetCursorPositionNormalised(f32& x, f32& y) const {
    x = m_CursorPositionXNormalised;
    y = m_CursorPositionYNormalised;
}

void cWiiPointerController::GetCursorForwardVector(cVector& out) const {
    GetCursorForwardVector(out, m_CursorPositionX, m_CursorPositionY);
}

void cWiiPointerController::GetCursorForwardVector(cVector& out, f32 x, f32 y) const {
    f32 width = 0.0f;
    f32 height = 0.0f;
    // Without a region the ray goes through the middle of the view.
    const bool sized = RegionSize(width, height);
    // The fraction is flipped because the corners are measured from the right edge. A cursor at a
    // quarter of the width gives u = 0.75, three quarters of the way from right to left.
    const f32 u = sized ? 1.0f - x / width : 0.5f;
    const f32 v = sized ? y / height : 0.5f;
    cVector position;
    cVector topLeft;
    cVector topRight;
    cVector bottomLeft;
    cVector bottomRight;
    m_LastView.mCam.GetViewcone(position, topLeft, topRight, bottomLeft, bottomRight);
    // Far rectangle corners from the top right: u runs toward the left edge, v toward the bottom.
    out = topRight + (topLeft - topRight) * u + (bottomRight - topRight) * v;
    // A w of 0 marks a direction rather than a point. The vector is not normalised here.
    out.w = 0.0f;
}

bool cWiiPointerController::GetCursorWorldPosition(cVector& out) const {
    // The pad is asked only whether it has a cursor; the position used below is the one
    // RenderUpdate stored. On failure the output is left untouched.
    if (!PlatformPadManager::GetWiiCursorPosition(m_PadIndex, nullptr, nullptr, nullptr)) {
        return false;
    }
    cVector forward;
    GetCursorForwardVector(forward);
    const cCamera& camera = m_LastView.mCam;
    const f32 zoom = camera.GetZoom(2.0f * cCamera::default_hfov);
    out = camera.mPos + forward * (zoom * kWorldDistanceFactor);
    out.w = 1.0f;
    return true;
}

void cWiiPointerController::UpdatePointerEffect(const cTime& now) {
    Hybrid* pointerEffect = m_PointerEffect.GetpHybrid();
    if (pointerEffect == nullptr) {
        return;
    }
    cVector world;
    // The world position is filled in only when the call succeeds, so it must not be used unless
    // wanted is true.
    const bool wanted = GetCursorWorldPosition(world) && !m_PinchMode;

    if (auto* effect = static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(pointerEffect, PluginBrisa::kKind))) {
        if (!wanted) {
            if (effect->IsOn()) {
                effect->mBrisaEffect.EffectDestroy();
            }
        } else {
            if (!effect->IsOn()) {
                effect->TurnOn();
            }
            // The locator matrix has to be moved first, since each particle locator is then
            // updated from it.
            effect->GetLocatorMatrix().SetAxisW(world);
            for (u32 i = 0; i < effect->GetParticleLocatorCount(); ++i) {
                if (cParticleLocator* locator = effect->GetParticleLocator(i)) {
                    locator->Update(effect->GetLocatorMatrix(), now);
                }
            }
        }
    }
    if (auto* sound = static_cast<PluginAudio*>(gHybridManager.GetpPlugin(pointerEffect, PluginAudio::kKind))) {
        if (!wanted) {
            if (sound->IsPlaying()) {
                sound->Stop();
            }
        } else if (!sound->IsPlaying()) {
            sound->Play();
        }
        // The pointer effect stays silent.
        if (sound->IsPlaying()) {
            sound->Stop();
        }
    }
}

// [SECTION] Module

int WiiPointer::Init() {
    m_TrailMaterial = LayerManager::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, LayerManager::GROUP_DEFAULT_MISC, 0, 0, 0,
                                                       LayerManager::LT_TRANSPARENT, nullptr);
    if (EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(static_cast<s16>(m_TrailMaterial))) {
        // Clears only the bits in kMaterialFlagCleared and leaves the rest of the render state
        // word as registered.
        material->rstate.word[0] &= ~kMaterialFlagCleared;
    }
    for (s32 pad = 0; pad < kPads; ++pad) {
        m_Control[pad].Init(pad);
    }
    mInitialised = true;
    return MODULE_DONE;
}

int WiiPointer::SimUpdate(const cTime& time) {
    (void)time;
    for (cWiiPointerController& control : m_Control) {
        control.SimUpdate();
    }
    return MODULE_DONE;
}

int WiiPointer::RenderUpdate(sRenderScene& scene, const cTime& time) {
    // Runs once before the loop, so that all controllers read cursor data from the same refresh.
    PlatformPadManager::Update();
    for (cWiiPointerController& control : m_Control) {
        control.RenderUpdate(scene, time);
    }
    return MODULE_DONE;
}

int WiiPointer::Render(sRenderView& view, const cTime& time) {
    // The trail is drawn only for views of world 0, so other views do not add it again.
    if (view.mWorldIndex == 0) {
        for (cWiiPointerController& control : m_Control) {
            control.Render(view, time);
        }
    }
    return MODULE_DONE;
}

cWiiPointerController& WiiPointer::GetControl(const Hybrid* entity) {
    const auto* agent = static_cast<const PluginAgent*>(gHybridManager.GetpPlugin(entity, PluginAgent::kKind));
    // An entity without an agent plugin gets controller 0, so callers receive a valid reference in
    // that case too.
    return GetControl(agent != nullptr ? agent->m_AgentInterface.m_JoypadId : 0);
}
