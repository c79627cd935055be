#pragma once
// The patient's scene: background and curtain (the game box unpacking), bed, X-ray screen, heart
// monitor and its screen, oxygen pump, the head with its moods and red nose, and the twelve parts of a
// board layout, each with its tuning entity and cavity marker. Entities are reached by name and may be
// missing: a call on a missing entity or plug-in does nothing. An animation that cannot play (no entity
// or no animation plug-in) never calls back and counts as still animating. Main thread only.
#include "Common/Callback.h"
#include "Games/Surjo/SurjoGigglebits.h"
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"

class cHybridSurjoPart;

enum SurjoBoardType : u32 {
    SURJO_BOARD_CLASSIC = 0,
    SURJO_BOARD_REMIX = 1,
};

enum HeadAnimation : u32 {
    HEAD_ANIMATION_NONE = 0,
    HEAD_ANIMATION_IDLE = 1,
    HEAD_ANIMATION_SHORT_IDLE = 2,
    HEAD_ANIMATION_ANXIOUS = 3,
    HEAD_ANIMATION_LOOK_DOWN = 4,
    HEAD_ANIMATION_SUCCESS = 5,
    HEAD_ANIMATION_FAILURE = 6,
    HEAD_ANIMATION_COUNT = 7,
};

struct SurjoBoardDef {
    const char* backgroundGeometry;
    const char* bedGeometry;
    const char* xrayScreenGeometry;
    const char* monitorGeometry;
    const char* headGeometry;
    const char* pumpGeometry;
    const char* monitorScreenGeometry;
    const char* noseFlashEffect;
    u32 numAnimations;
    const char* const* headAnimations;
    u32 numParts;
    const GigglebitsType* parts;
};

extern const char* const HeadAnimations[HEAD_ANIMATION_COUNT];
extern const SurjoBoardDef gBoardData[2];

class SurjoBoard {
public:
    static constexpr u32 kMaxParts = 20;

    struct Part {
        GigglebitsType partType = GIGGLEBITS_BUTTERFLIES;
        HybridRef dataFile;
        cHybridSurjoPart* data = nullptr;  // null when the tuning entity is missing
        HybridRef selection;
        HybridRef selectionModel;
        cVector selectionPosition{0.0f, 0.0f, 0.0f, 0.0f};
        bool selectionVisible = false;
        bool selectionActive = false;  // still in play
    };

    SurjoBoard() = default;
    SurjoBoard(const SurjoBoard&) = delete;
    SurjoBoard& operator=(const SurjoBoard&) = delete;

    void Init() {}
    void DeInit() { UnRegister(); }
    void Register(SurjoBoardType layout);
    void UnRegister();
    void Reset();
    void Update(const cTime&) {
        UpdateNose();
        UpdateHeadAnimation();
    }

    // [SECTION] Props
    void SetPropsVisible(bool visible);
    void SetMonitorScreenVisible(bool visible, bool force);
    bool MonitorScreenIsFading();
    // Each calls `done` at once when the prop is already where it was asked to go.
    void CurtainsUp(const Callback0<>& done);
    void CurtainsDown(const Callback0<>& done);
    void ForceCurtainsUp();
    void XrayScreenUp(const Callback0<>& done);
    void XrayScreenDown(const Callback0<>& done);
    void ForceXrayScreenUp();
    void StartXraySweep();
    void StopXraySweep();
    void TurnOnRedZoneGlow();
    void TurnOnGreenZoneGlow();
    void TurnOffAnaestheticGlows();
    void InitialiseAnaestheticGlows() { TurnOffAnaestheticGlows(); }

    // [SECTION] Pump
    // The pump's loop, started and held still, at speed 1.
    void InitPumpAnimation();
    void StartPumpAnimation();
    void StopPumpAnimation();
    // Held still at 0 or less.
    void SetPumpAnimationSpeed(f32 speed);

    // [SECTION] Nose
    void InitialiseNose() { TurnOffNose(); }
    // Red for `seconds`, with one buzz unless a buzz is still playing.
    void FlashNose(f32 seconds);
    void TurnOffNose();
    void UpdateNose();

    // [SECTION] Head moods
    void StartHeadAnimation() { m_HeadAnimationActive = true; }
    void StopHeadAnimation();
    // A one-shot mood played at the next end of the head's animation; `started` runs as it starts.
    void SetNextHeadAnimation(HeadAnimation mood, const Callback0<>& started);
    void UpdateHeadAnimation();

    // [SECTION] Selection highlight
    void ShowSelectionHighlight();
    void HideSelectionHighlight();
    void SetSelectionHighlight(const cVector& position);
    void FireSelectionHighlight();

    // [SECTION] Animations
    static void PlayAnimation(HybridRef& entity, const char* name, const Callback0<>& done);
    static void ForceAnimation(HybridRef& entity, const char* name);
    static bool IsAnimating(HybridRef& entity);
    static bool HasBone(const HybridRef& entity, const char* bone);
    // The bone's root-to-bone matrix into `out`; `out` unchanged without the entity, its animation
    // plug-in or the bone.
    static void GetBoneMatrix(const HybridRef& entity, const char* bone, cMatrix& out);

    // [SECTION] Parts (index below m_NumParts)
    const char* GetPartCardImage(u32 i) const { return Row(i).cardImage; }
    const char* GetSelectionSFX(u32 i) const { return Row(i).selectionSFX; }
    const GUIStringId* GetPartName(u32 i) const { return &Row(i).name; }
    // 0 for a part without its tuning entity.
    u32 GetPartScore(u32 i) const;
    const cVector* GetPartSelectionPosition(u32 i) const { return &m_Parts[i].selectionPosition; }
    void SetPartSelectionModelActive(u32 i, bool active) { m_Parts[i].selectionActive = active; }
    bool PartSelectionModelIsActive(u32 i) const { return m_Parts[i].selectionActive; }
    void SetAllPartSelectionModelsActive(bool active);
    void ShowPartSelectionModels(bool visible);
    void HidePartSelectionModels();
    void SetPartSelectionModelVisible(u32 i, bool visible, bool immediate);
    bool PartSelectionModelIsVisible(u32 i);

    bool m_BackgroundEnabled = true;
    HybridRef m_BackgroundModel;
    HybridRef m_BedModel;
    HybridRef m_XrayScreenModel;
    HybridRef m_MonitorModel;
    HybridRef m_MonitorScreen;
    bool m_MonitorScreenVisible = false;
    bool m_CurtainsUp = false;
    GameTimer m_NoseFlashTimer;
    HybridRef m_HeadModel;
    const char* const* m_HeadAnimations = HeadAnimations;
    bool m_HeadAnimationActive = false;
    HeadAnimation m_DefaultHeadIdle = HEAD_ANIMATION_IDLE;
    HeadAnimation m_CurrentHeadIdle = HEAD_ANIMATION_IDLE;
    HeadAnimation m_NextHeadAnimation = HEAD_ANIMATION_NONE;
    Callback0<> m_HeadAnimCallback;
    HybridRef m_PumpModel;
    f32 m_PumpSpeed = 0.0f;
    bool m_XrayScreenUp = false;
    HybridRef m_SelectionHighlight;
    u32 m_NumParts = 0;
    const GigglebitsType* m_PartList = nullptr;
    Part m_Parts[kMaxParts];
    HybridRef m_PartModel;
    bool m_SelectionModelsOn = false;

private:
    const GigglebitsDef& Row(u32 i) const { return gGigglebitsData[m_Parts[i].partType]; }
    void RegisterPart(u32 i);
};
