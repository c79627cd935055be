#pragma once
// A page of the pod wall: up to nine pods in the cells of a three-by-three grid, each with a box entity
// in front of its door that opens, idles, highlights and closes, and carries a highlight effect. The
// base keeps the pods' descriptions, the selection, the boxes and the hover timer. A pod index of -1,
// or one past the set, reads nothing. Main thread only.
#include <vector>

#include "Common/Callback.h"
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "QuorvaneGame.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"

class Hybrid;
class PluginAnimate;

// One pod's description, filled by the set.
struct PodInfo {
    s32 podType = 0;  // what the pod stands for; the set gives it its meaning
    s32 row = -1;     // -1 and -1: no cell (no door)
    s32 col = -1;
    char name[256] = {};  // the pod's title label
};

// One pod's registration: its game (or -1) and its box entity's name.
struct GamePodMapping {
    s32 type = -1;
    const char* name = nullptr;
};

// The model bounds of an entity (the model-skin manager's service); the default knows none.
using PodModelBoundsFunc = bool (*)(const Hybrid* entity, cVector& min, cVector& max);
extern PodModelBoundsFunc gPodModelBounds;

// One named animation, its id resolved on first use.
class PodAnimation {
public:
    enum State : s32 { e_FORWARD = 0, e_BACKWARD = 1, e_CLOSE = 2, e_OPEN = 3, e_NUM_STATES = 4 };
    // The four shared pod animations, by State.
    static PodAnimation& Shared(State state);

    explicit PodAnimation(const char* animation) : name(animation) {}
    // Starts on the entity's animation plugin; false without one. The same animation playing is left
    // alone; another one still playing is left from the mirrored frame.
    bool Start(Hybrid* entity, const Callback0<void>& done);
    // Shows the animation's last frame at once, with no blend and no callback.
    void ForceStartAnimLastFrame(Hybrid* entity);

    const char* name;
    s32 id = -1;
};

// Plays a list of animation names one after another on a box, optionally repeating the last.
class PodAnimationSequencer {
public:
    // A delay of 0 starts at once; otherwise after that many milliseconds of the game clock.
    void Start(PluginAnimate* animate, const char* const* first, const char* const* end, bool loop, u32 delay,
               bool transitionTo, const Callback0<void>& done);
    static void Iterate(PodAnimationSequencer* self);
    void Update();
    void End();
    bool IsIdle() const { return current == end; }

    TimedCallback mTimedCallback;
    Callback0<void> mCallback;
    PluginAnimate* mAnimate = nullptr;
    const char* const* current = nullptr;
    const char* const* end = nullptr;
    bool mLoop = false;
    bool mTransitionTo = false;
    u32 mAnimSet = 0;  // 3 hover highlight, 2 un-highlight, 0 other lists
};

class cPodBox {
public:
    cPodBox() = default;
    cPodBox(const cPodBox& other)
        : m_HighlightEffectHybrid(other.m_HighlightEffectHybrid), m_HybridRef(other.m_HybridRef), m_Position(other.m_Position) {}
    cPodBox& operator=(const cPodBox& other) {
        m_HighlightEffectHybrid = other.m_HighlightEffectHybrid;
        m_HybridRef = other.m_HybridRef;
        m_Position = other.m_Position;
        return *this;
    }
    virtual ~cPodBox() { m_AnimationSequencer.End(); }

    virtual cVector GetPosition() { return m_Position; }
    void TurnOnHighlightVFX(bool on);
    // The effect sits at the box bone, raised to the box model's vertical centre.
    void UpdateHighlightVFX();

    HybridRef m_HighlightEffectHybrid;
    HybridRef m_HybridRef;
    PodAnimationSequencer m_AnimationSequencer;
    cVector m_Position = cVector(0.0f, 0.0f, 0.0f, 0.0f);
};

class IGamePodSet {
public:
    static constexpr s32 kMaxPods = 9;
    // Layout n places the pods of an n-pod set: pod k in cell k, as (row, column).
    static const s32 m_BoxCoords[kMaxPods][kMaxPods][2];

    IGamePodSet();
    IGamePodSet(const IGamePodSet&) = delete;
    IGamePodSet& operator=(const IGamePodSet&) = delete;
    virtual ~IGamePodSet();

    virtual void Update();
    virtual s32 TotalNumPods() const { return m_TotalNumPods; }
    virtual s32 NumRows() const { return 3; }
    virtual s32 NumColumns() const { return 3; }
    virtual HybridRef* GetPodEffect(s32 pod);
    virtual HybridRef* GetPodHighlightEffect(s32 pod);
    virtual cPodBox* GetPodBox(s32 pod);
    virtual bool IsPodValid(s32 pod);
    virtual s32 GetPodRow(s32 pod);
    virtual s32 GetPodColumn(s32 pod);
    virtual s32 GetItem(s32 row, s32 col) const;
    virtual s32 FindFirstItem(s32* row, s32* col) const;
    virtual cVector GetPodPosition(s32 pod);
    virtual s32 GetPodType(s32 pod);
    virtual void GetPosModelOffset(cMatrix& m);
    virtual bool ChooseSelectedPod() = 0;
    virtual void OnEnumerated(const std::vector<PodInfo>& pods) = 0;
    virtual void Register();
    virtual void Unregister();
    virtual s32 GetSelectedPod();
    virtual cVector GetPodVector(float, s32 pod);
    virtual void SelectPod(s32 row, s32 col);
    virtual void UnselectPod(s32 pod);
    virtual std::vector<s32> GetRegisteredPods() const;
    virtual void FlowHud() = 0;
    virtual void RemoveHud();
    virtual void UpdateHud() {}
    virtual void TurnOnVFX(bool, bool) {}
    virtual bool GetNextAvailableRowAndColumn(s32& row, s32& col) const;

    void SetupPods();
    s32 GetDoorIndexFromPodIndex(s32 pod) const;
    void PlayUnselectPodAnimations(s32 pod);
    // The pod's box starts a list of names on its animation plugin.
    void StartBoxList(s32 pod, const char* const* first, const char* const* end, bool loop, u32 animSet);
    bool HasPod(s32 pod) const { return pod >= 0 && pod < static_cast<s32>(m_PodInfo.size()); }
    // The pod's registration (its box and type); null for no pod (-1) or one the set did not register.
    const GamePodMapping* Registration(s32 pod) const {
        return HasPod(pod) && static_cast<std::size_t>(pod) < mPodRegistration.size() ? &mPodRegistration[static_cast<std::size_t>(pod)]
                                                                                     : nullptr;
    }
    // Builds pods from a table of registrations and titles in the cells of the layout for `count` pods.
    void BuildPods(const GamePodMapping* mappings, const s32* podTypes, const char* const* titles, s32 count);

    s32 m_RowSelected = -1;
    s32 m_ColumnSelected = -1;
    s32 m_TotalNumPods = 0;
    std::vector<PodInfo> m_PodInfo;
    std::vector<HybridRef> m_PodEffect;
    std::vector<GamePodMapping> mPodRegistration;
    std::vector<cPodBox> m_Boxes;
    GameTimer m_SelectedHoverTimer;
};

namespace PodBoxAnimations {
// Box animation lists.
extern const char* const kSelect[9];       // by door index
extern const char* const kOpen[10];        // "Open", then the idle of each pod index
extern const char* const kClose[1];
extern const char* const kUnpack[2];
extern const char* const kHighlight[1];
extern const char* const kUnhighlight[9];  // by pod index
}  // namespace PodBoxAnimations

// Entity helpers the sets share: show or hide an entity (its skinned model, else the entity), and
// switch an effect entity with its effect on or off, killing the effect when asked.
void ShowPodEntity(Hybrid* entity, bool show);
void SwitchPodEffect(HybridRef& effect, bool on, bool kill);
