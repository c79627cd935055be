#pragma once
// The pointer module ("WiiPointer", priority -1): per remote it follows the pointer on the screen, keeps a
// short history of positions made into a smooth curve, draws that curve as a fading ribbon with a disc at
// its head, turns the cursor into a world-space ray and point, and drives the pointer and target-highlight
// effect entities at that point. Every render pass it also refreshes the pad layer.
// Positions are pixels of the active render region; times come from the render clock. Main thread only.
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "ModuleSystem/iModule.h"
#include "cRenderFrameWork.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"

class Hybrid;

constexpr f32 VALID_WII_POINTER_WITH_NO_UPDATE_TIME = 0.2f;  // seconds a lost pointer keeps its last point
constexpr f32 VALID_WII_POINTER_SAMPLE_TIME = 0.0f;
constexpr f32 MAX_SAMPLE_DELTA = 0.0f;

class cWiiPointerController {
public:
    static constexpr s32 kHistory = 5;
    static constexpr f32 kEdgeMargin = 5.0f;
    static constexpr f32 kTangentClampBase = 0.9f;
    static constexpr f32 kControlPointScale = 0.4f;
    static constexpr f32 kRibbonHalfWidth = 3.5f;
    static constexpr s32 kSubdivisions = 10;
    static constexpr f32 kFadeStep = 0.2f;
    static constexpr f32 kAlphaFactor = 0.8f;
    static constexpr f32 kHeadRadius = 3.5f;
    static constexpr f32 kHeadAngleStep = 0.2f;
    static constexpr f32 kWorldDistanceFactor = 1.25f;
    static constexpr u32 kHeadColour = 0x666680CC;  // red 102, green 102, blue 128, alpha 204

    cWiiPointerController() = default;

    void Init(s32 pad);
    void SimUpdate();
    void RenderUpdate(sRenderScene& scene, const cTime& time);
    void Render(sRenderView& view, const cTime& time);
    void UpdatePointerEffect(const cTime& now);

    void GetCursorPosition(f32& x, f32& y) const;
    void GetCursorPositionNormalised(f32& x, f32& y) const;
    // From the last view's camera through the cursor (or through region pixel (x, y)); w = 0.
    void GetCursorForwardVector(cVector& out) const;
    void GetCursorForwardVector(cVector& out, f32 x, f32 y) const;
    // The cursor's point in the world; false (out untouched) while the pointer is not valid.
    bool GetCursorWorldPosition(cVector& out) const;
    bool ShouldShowPointer() const;

    // The vertex colour word of the ribbon at segment i (1 to 4) and parameter t (0 to 1): red in the
    // top byte, then green, blue and alpha.
    u32 RibbonColour(s32 segment, f32 t) const;

    sRenderView m_LastView{};
    f32 m_CursorPositionX = 0.0f;
    f32 m_CursorPositionY = 0.0f;
    f32 m_CursorPositionXNormalised = 0.0f;
    f32 m_CursorPositionYNormalised = 0.0f;
    f32 m_LastCursorRotation = 0.0f;
    f32 m_CursorPositionStartCurve = 1.0f;
    f32 m_CursorPositionTargetCurve = 1.0f;
    HybridRef m_Target;
    HybridRef m_PointerEffect;
    HybridRef m_TargetHighlightEffect;
    // The handles live as long as the process while the entities they wait for come and go with tests.
    void VisitHandlesForTests(void (*visit)(HybridRef&)) {
        visit(m_Target);
        visit(m_PointerEffect);
        visit(m_TargetHighlightEffect);
    }
    bool m_HoveringOverTarget = false;
    bool m_PinchMode = false;
    cVector mHist[kHistory] = {};      // newest first; w 0 valid, -1 not to be drawn
    cVector mGrad[kHistory] = {};      // curve tangent at each history point
    cVector mCurve[kHistory][4] = {};  // row i - 1: Bezier control points of the segment i - 1 .. i
    cTime mLastValidSampleTime{0};
    cTime mLastSampleTime{0};
    s32 m_PadIndex = 0;

private:
    bool ScreenshotPause() const;
    void SwitchOffEffects();
};

class WiiPointer : public iModule {
public:
    static constexpr s32 kPads = 4;
    // The bit of the material's first render-state word (its texturing) that the ribbon clears.
    static constexpr u32 kMaterialFlagCleared = 0x08000000;

    WiiPointer() = default;

    const char* GetpModuleName() const override { return "WiiPointer"; }
    int GetPriority() const override { return -1; }
    int Init() override;
    int SimUpdate(const cTime& time) override;
    int RenderUpdate(sRenderScene& scene, const cTime& time) override;
    int Render(sRenderView& view, const cTime& time) override;

    // The controller of the number the entity's agent plugin holds, else controller 0.
    cWiiPointerController& GetControl(const Hybrid* entity);
    cWiiPointerController& GetControl(s32 pad) { return m_Control[pad >= 0 && pad < kPads ? pad : 0]; }

    cWiiPointerController m_Control[kPads];
    void VisitHandlesForTests(void (*visit)(HybridRef&)) {
        for (cWiiPointerController& control : m_Control) {
            control.VisitHandlesForTests(visit);
        }
    }
    s32 m_TrailMaterial = -1;
    bool mInitialised = false;
};

extern WiiPointer gWiiPointer;
