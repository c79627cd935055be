/*
 * Places up to nine game boxes on a grid of rows and columns, plays their animations and keeps
 * track of the one selected. BuildPods fills the pod records and sizes the box arrays, and
 * Register then binds each box to its entities, so it has to come second. Selection is held as a
 * row and a column and turned into a pod by searching the records. Update drives the hover timer,
 * the animation lists and the highlight positions, and Unregister ends and hides everything before
 * releasing the handles. The helpers that show entities and switch effects also serve callers
 * outside the set, such as the lift.
 */
#include "DPR/PodSets.h"

#include <cstdio>
#include <cstring>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "DPR/GamePod.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/cFeBase.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/render/PluginRenderSkinned.h"
#include "plugins/rfw/PluginBrisa.h"

// Supplies a model's bounds. While it is null, BoxExtent reports a zero extent and the highlight
// effect is not raised.
PodModelBoundsFunc gPodModelBounds = nullptr;

namespace {

PluginAnimate* AnimateOf(const Hybrid* entity) {
    return static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(entity, PluginAnimate::kKind));
}

// The model's extent (max - min), zero when the bounds are unknown or inverted on any axis.
cVector BoxExtent(const Hybrid* box, cVector& min) {
    cVector max(0.0f, 0.0f, 0.0f, 0.0f);
    min = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    if (gPodModelBounds == nullptr || !gPodModelBounds(box, min, max)) {
        // A failed query may have written part of its result, so both corners are reset.
        min = max = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // One inverted axis makes the whole extent zero, but min keeps the value the query gave.
    if (min.x <= max.x && min.y <= max.y && min.z <= max.z) {
        return cVector(max.x - min.x, max.y - min.y, max.z - min.z, 0.0f);
    }
    return cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

cMatrix Identity() {
    cMatrix m;
    m.BuildIdentity();
    return m;
}

}  // namespace

namespace PodBoxAnimations {
const char* const kSelect[9] = {"gs_box_exit_01", "gs_box_exit_02", "gs_box_exit_03", "gs_box_exit_04", "gs_box_exit_05",
                                "gs_box_exit_06", "gs_box_exit_07", "gs_box_exit_08", "gs_box_exit_09"};
const char* const kOpen[10] = {"Open",           "gs_box_idle_01", "gs_box_idle_02", "gs_box_idle_03", "gs_box_idle_04",
                               "gs_box_idle_05", "gs_box_idle_06", "gs_box_idle_07", "gs_box_idle_08", "gs_box_idle_09"};
const char* const kClose[1] = {"Close"};
const char* const kUnpack[2] = {"gb_box_enter_01", "gb_box_enter_01_cycle"};
const char* const kHighlight[1] = {"gs_box_hi_light"};
// Indexed by pod number in PlayUnselectPodAnimations: the nine names serve pods 0 to 8.
const char* const kUnhighlight[9] = {"gs_box_idle_01", "gs_box_idle_02", "gs_box_idle_03", "gs_box_idle_04", "gs_box_idle_05",
                                     "gs_box_idle_06", "gs_box_idle_07", "gs_box_idle_08", "gs_box_idle_09"};
}  // namespace PodBoxAnimations

void ShowPodEntity(Hybrid* entity, bool show) {
    if (entity == nullptr) {
        return;
    }
    // A skinned entity is only hidden and stays switched on. One without a skin has no such flag,
    // so the whole entity is switched off, with the value inverted because SetOff takes 1 for off.
    if (auto* skin = static_cast<PluginRenderSkinned*>(gHybridManager.GetpPlugin(entity, PluginRenderSkinned::kKind))) {
        skin->SetHiddenFlag(!show);
    } else {
        entity->SetOff(show ? 0u : 1u);
    }
}

void SwitchPodEffect(HybridRef& effect, bool on, bool kill) {
    Hybrid* entity = effect.GetpHybrid();
    if (entity == nullptr) {
        return;
    }
    entity->SetOff(on ? 0u : 1u);
    if (auto* brisa = static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(entity, PluginBrisa::kKind))) {
        on ? brisa->TurnOn() : brisa->TurnOff();
        // kill counts only when switching off: it also destroys the effect after TurnOff. When
        // switching on it is ignored.
        if (!on && kill) {
            brisa->mBrisaEffect.EffectDestroy();
        }
    }
}

// [SECTION] PodAnimation

PodAnimation& PodAnimation::Shared(State state) {
    // Indexed by State, so the order of the names must follow the enum. An out-of-range state
    // falls back to the "Open" entry. The objects are shared by all callers and must hold nothing
    // that belongs to one entity.
    static PodAnimation animations[e_NUM_STATES] = {PodAnimation("Forward"), PodAnimation("Backward"),
                                                    PodAnimation("Close"), PodAnimation("Open")};
    return animations[state >= 0 && state < e_NUM_STATES ? state : e_OPEN];
}

// Starts the animation normally on an idle entity. If another one is still playing, it takes over
// from the matching point so that a half-finished movement turns round without a jump. False means
// that there was nothing to animate or that the start failed.
bool PodAnimation::Start(Hybrid* entity, const Callback0<void>& done) {
    PluginAnimate* animate = AnimateOf(entity);
    if (animate == nullptr) {
        return false;
    }
    // -1 marks an id not worked out yet. The hash depends on the name alone, so it can be kept for
    // every entity.
    if (id == -1) {
        id = static_cast<s32>(PluginAnimate::HashName(name));
    }
    if (animate->IsAnimationComplete()) {
        return animate->StartAnimationByName(name, true, false, done);
    }
    // Already playing this animation: it runs on undisturbed, and the callback given in this call
    // is not attached.
    if (animate->m_CurrentAnimation == id) {
        return true;
    }
    // With 30 frames and the current one at 10, the opposite animation starts at 20. This relies
    // on the two being mirror images of equal length.
    const f32 mirrored = animate->GetNumFrames() - animate->GetCurrentFrameNumber();
    PluginAnimate::TransitionData reverse;
    reverse.m_Id = id;
    reverse.m_StartFrame = mirrored;
    reverse.m_OutType = CHRCNTL_LOOP;
    reverse.m_InType = CHRCNTL_PLAY_LOOP;
    return animate->StartAnimationById(reverse, done);
}

void PodAnimation::ForceStartAnimLastFrame(Hybrid* entity) {
    PluginAnimate* animate = AnimateOf(entity);
    // The jump to the end is made only if the start worked; otherwise it would move whatever
    // animation was current before.
    if (animate != nullptr && animate->StartAnimationByName(name, false, false, Callback0<void>())) {
        animate->MoveToLastFrame();
    }
}

// [SECTION] PodAnimationSequencer

void PodAnimationSequencer::Start(PluginAnimate* animate, const char* const* first, const char* const* last, bool loop,
                                  u32 delay, bool transitionTo, const Callback0<void>& done) {
    if (animate == nullptr) {
        return;
    }
    // The list is the half-open range from first to last. All fields are set before Iterate can
    // run, because it reads every one of them. mAnimSet is not touched, so the caller sets it
    // afterwards.
    mCallback = done;
    mAnimate = animate;
    current = first;
    end = last;
    mLoop = loop;
    mTransitionTo = transitionTo;
    if (delay == 0) {
        // Cancels a delayed start left over from an earlier list, which would otherwise step this
        // one a second time.
        mTimedCallback.mRemaining = 0;
        mTimedCallback.mPause = false;
        Iterate(this);
    } else {
        // Sets the callback's clock to the present, so the delay counts from now and not from its
        // last update.
        mTimedCallback.mTime = GameTimer::Now();
        mTimedCallback.Start(delay, MakeCallback(&PodAnimationSequencer::Iterate, this));
    }
}

// Takes one step through the list. It is called at the start, directly or after the delay, and
// again as the completion callback of each animation it started. For the names A and B it plays A,
// B and then reports done; with looping it plays A, B, B and so on, and done is not called.
void PodAnimationSequencer::Iterate(PodAnimationSequencer* self) {
    while (true) {
        if (self->current == self->end) {
            // The callback is copied and cleared before the call, since it may start a new list on
            // this same sequencer. Clearing it afterwards would wipe the new list's callback.
            const Callback0<void> done = self->mCallback;
            self->mCallback = Callback0<void>();
            done();
            return;
        }
        const char* name = *self->current;
        const bool repeating = self->mLoop && self->current + 1 == self->end;
        // Moves on before the start, so the completion callback finds the next name. A looping
        // last name is not passed, which makes it play again.
        if (!repeating) {
            ++self->current;
        }
        // A name that cannot start is skipped and the loop tries the next one at once.
        if (self->mAnimate->StartAnimationByName(name, self->mTransitionTo, false,
                                                 MakeCallback(&PodAnimationSequencer::Iterate, self))) {
            return;
        }
        if (repeating) {
            // A repeating last name that cannot start stops the list.
            return;
        }
    }
}

// Needed only for delayed starts; after that the animations' own completion callbacks drive the
// list.
void PodAnimationSequencer::Update() { mTimedCallback.Update(GameTimer::Now()); }

// Drops the pending delay and the callback without calling it. Clearing mAnimSet also tells
// PlayUnselectPodAnimations that no highlight is playing.
void PodAnimationSequencer::End() {
    mTimedCallback.mRemaining = 0;
    mCallback = Callback0<void>();
    current = end;
    mAnimSet = 0;
    // An animation still running reports to an ended list, which then has nothing to do.
}

// [SECTION] cPodBox

void cPodBox::TurnOnHighlightVFX(bool on) { SwitchPodEffect(m_HighlightEffectHybrid, on, true); }

// Keeps the effect at the middle of the box while it moves, which is why Update calls it on every
// step for all boxes.
void cPodBox::UpdateHighlightVFX() {
    Hybrid* effect = m_HighlightEffectHybrid.GetpHybrid();
    Hybrid* box = m_HybridRef.GetpHybrid();
    if (effect == nullptr || box == nullptr) {
        return;
    }
    // Stays the identity when the box has no animation or no "Box" bone, and the effect then
    // follows the entity itself.
    cMatrix rootToBone = Identity();
    if (PluginAnimate* animate = AnimateOf(box)) {
        PluginAnimate::BoneIdentifier bone;
        if (animate->GetBoneIdFromName("Box", bone)) {
            animate->GetRootToBoneMatrixById(bone, rootToBone);
        }
    }
    const cMatrix boxMatrix = rootToBone * box->mPosition;
    cVector min;
    const cVector extent = BoxExtent(box, min);
    cMatrix raise;
    // Raises by the model's centre height: a min.y of -10 and a height of 40 give -10 + 20 = 10.
    raise.BuildTranslation(cVector(0.0f, min.y + 0.5f * extent.y, 0.0f, 1.0f));
    // The raise is on the left, so it is applied in the box's own space and tilts with it.
    effect->mPosition = raise * boxMatrix;
}

// [SECTION] IGamePodSet

const s32 IGamePodSet::m_BoxCoords[kMaxPods][kMaxPods][2] = {
    {{1, 1}},
    {{1, 0}, {1, 1}},
    {{1, 0}, {1, 1}, {1, 2}},
    {{0, 0}, {0, 1}, {0, 2}, {1, 1}},
    {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}},
    {{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 2}, {2, 1}},
    {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 1}},
    {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}},
    {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}},
};

IGamePodSet::IGamePodSet() {
    // The boxes' sequencers are bound to their animations by address: the arrays never move.
    m_PodInfo.reserve(kMaxPods);
    m_PodEffect.reserve(kMaxPods);
    mPodRegistration.reserve(kMaxPods);
    m_Boxes.reserve(kMaxPods);
}

IGamePodSet::~IGamePodSet() = default;

void IGamePodSet::SetupPods() {
    // A negative total counts as zero. Resizing keeps the boxes and effects already there, along
    // with their handles.
    const auto count = static_cast<std::size_t>(TotalNumPods() < 0 ? 0 : TotalNumPods());
    m_PodEffect.resize(count);
    m_Boxes.resize(count);
}

// The three arrays must each hold at least count entries, after the cap to kMaxPods. Positions
// come from a fixed layout for each count.
void IGamePodSet::BuildPods(const GamePodMapping* mappings, const s32* podTypes, const char* const* titles, s32 count) {
    if (count > kMaxPods) {
        count = kMaxPods;
    }
    m_PodInfo.clear();
    mPodRegistration.clear();
    for (s32 i = 0; i < count; ++i) {
        PodInfo info;
        info.podType = podTypes[i];
        // The first index is the layout for this many pods: three pods use entry 2, the places
        // (1,0), (1,1) and (1,2), which is the middle row. With a count of zero the loop does not
        // run, so index -1 cannot occur.
        info.row = m_BoxCoords[count - 1][i][0];
        info.col = m_BoxCoords[count - 1][i][1];
        // Titles longer than the field are cut off but stay terminated.
        std::snprintf(info.name, sizeof info.name, "%s", titles[i]);
        m_PodInfo.push_back(info);
        mPodRegistration.push_back(mappings[i]);
    }
    // Set before SetupPods, which sizes its arrays from TotalNumPods().
    m_TotalNumPods = count;
    SetupPods();
}

void IGamePodSet::Update() {
    m_SelectedHoverTimer.Update();
    // SelectPod starts this timer. It fires once the count passes 0.5: a time of 500 is not
    // enough, 501 is. The reset makes the highlight start once per selection.
    if (m_SelectedHoverTimer.m_State != GameTimer::STATE_STOPPED &&
        static_cast<float>(m_SelectedHoverTimer.m_Time) / 1000.0f > 0.5f) {
        m_SelectedHoverTimer.Reset();
        // UnselectPod does not stop the timer, so there may be no selection by now and the pod may
        // be -1. StartBoxList checks for that.
        const s32 pod = GetSelectedPod();
        StartBoxList(pod, PodBoxAnimations::kHighlight, PodBoxAnimations::kHighlight + 1, true, 3);
    }
    for (cPodBox& box : m_Boxes) {
        box.m_AnimationSequencer.Update();
        box.UpdateHighlightVFX();
    }
}

void IGamePodSet::StartBoxList(s32 pod, const char* const* first, const char* const* end, bool loop, u32 animSet) {
    if (!HasPod(pod) || static_cast<std::size_t>(pod) >= m_Boxes.size()) {
        return;
    }
    cPodBox& box = m_Boxes[static_cast<std::size_t>(pod)];
    PluginAnimate* animate = AnimateOf(box.m_HybridRef.GetpHybrid());
    if (animate == nullptr) {
        return;
    }
    box.m_AnimationSequencer.Start(animate, first, end, loop, 0, true, Callback0<void>());
    // Records which kind of list is playing, 3 for highlight and 2 for unhighlight. It is set
    // after Start, which leaves it alone.
    box.m_AnimationSequencer.mAnimSet = animSet;
}

HybridRef* IGamePodSet::GetPodEffect(s32 pod) {
    return HasPod(pod) && static_cast<std::size_t>(pod) < m_PodEffect.size() ? &m_PodEffect[static_cast<std::size_t>(pod)]
                                                                             : nullptr;
}

HybridRef* IGamePodSet::GetPodHighlightEffect(s32 pod) {
    cPodBox* box = GetPodBox(pod);
    return box != nullptr ? &box->m_HighlightEffectHybrid : nullptr;
}

// The pointer leads into the set's own array, which never moves within its reserved size. Callers
// must not delete it.
cPodBox* IGamePodSet::GetPodBox(s32 pod) {
    return HasPod(pod) && static_cast<std::size_t>(pod) < m_Boxes.size() ? &m_Boxes[static_cast<std::size_t>(pod)] : nullptr;
}

// A row or column of -1 marks a pod that has no place on the grid.
bool IGamePodSet::IsPodValid(s32 pod) {
    return HasPod(pod) && m_PodInfo[static_cast<std::size_t>(pod)].row != -1 && m_PodInfo[static_cast<std::size_t>(pod)].col != -1;
}

s32 IGamePodSet::GetPodRow(s32 pod) { return HasPod(pod) ? m_PodInfo[static_cast<std::size_t>(pod)].row : -1; }

s32 IGamePodSet::GetPodColumn(s32 pod) { return HasPod(pod) ? m_PodInfo[static_cast<std::size_t>(pod)].col : -1; }

// Searches the pod records for the place; -1 means that it is empty.
s32 IGamePodSet::GetItem(s32 row, s32 col) const {
    for (std::size_t i = 0; i < m_PodInfo.size(); ++i) {
        if (m_PodInfo[i].row == row && m_PodInfo[i].col == col) {
            return static_cast<s32>(i);
        }
    }
    return -1;
}

// Scans the grid row by row, so the result is the first occupied place and not necessarily pod 0.
// Either output may be null, and both are left unchanged when the grid is empty.
s32 IGamePodSet::FindFirstItem(s32* row, s32* col) const {
    for (s32 r = 0; r < NumRows(); ++r) {
        for (s32 c = 0; c < NumColumns(); ++c) {
            const s32 pod = GetItem(r, c);
            if (pod != -1) {
                if (row != nullptr) {
                    *row = r;
                }
                if (col != nullptr) {
                    *col = c;
                }
                return pod;
            }
        }
    }
    return -1;
}

cVector IGamePodSet::GetPodPosition(s32 pod) {
    cPodBox* box = GetPodBox(pod);
    return box != nullptr ? box->GetPosition() : cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

s32 IGamePodSet::GetPodType(s32 pod) { return HasPod(pod) ? m_PodInfo[static_cast<std::size_t>(pod)].podType : -1; }

// Forces the w of the translation to 1 and leaves the rest of the matrix alone.
void IGamePodSet::GetPosModelOffset(cMatrix& m) {
    cVector t = m.GetAxisW();
    t.w = 1.0f;
    m.wa = t;
}

void IGamePodSet::Register() {
    for (std::size_t i = 0; i < m_Boxes.size() && i < mPodRegistration.size(); ++i) {
        m_Boxes[i].m_HybridRef.Register(mPodRegistration[i].name);
    }
    for (std::size_t i = 0; i < m_Boxes.size(); ++i) {
        char name[32];
        // Entity names count from one: pod 0 looks for "Pod1_HighlightEffect".
        std::snprintf(name, sizeof name, "Pod%d_HighlightEffect", static_cast<int>(i + 1));
        m_Boxes[i].m_HighlightEffectHybrid.Register(name);
    }
}

void IGamePodSet::Unregister() {
    for (std::size_t i = 0; i < m_Boxes.size(); ++i) {
        // The list is ended and the entity hidden first, because after UnRegister the handle no
        // longer leads to it. The effects below are likewise switched off before their handles go.
        m_Boxes[i].m_AnimationSequencer.End();
        ShowPodEntity(m_Boxes[i].m_HybridRef.GetpHybrid(), false);
        m_Boxes[i].m_HybridRef.UnRegister();
        if (i < m_PodEffect.size() && m_PodEffect[i].GetpHybrid() != nullptr) {
            SwitchPodEffect(m_PodEffect[i], false, true);
            m_PodEffect[i].UnRegister();
        }
    }
    for (cPodBox& box : m_Boxes) {
        if (box.m_HighlightEffectHybrid.GetpHybrid() != nullptr) {
            box.TurnOnHighlightVFX(false);
            box.m_HighlightEffectHybrid.UnRegister();
        }
    }
}

s32 IGamePodSet::GetSelectedPod() {
    return m_RowSelected != -1 && m_ColumnSelected != -1 ? GetItem(m_RowSelected, m_ColumnSelected) : -1;
}

// Falls back in steps when no pod is given: the selected pod, then the centre place, which is
// (1,1) on a 3 by 3 grid, then the first occupied one. With no pods at all the result is the zero
// vector. The float is not used.
cVector IGamePodSet::GetPodVector(float, s32 pod) {
    if (pod == -1) {
        pod = GetSelectedPod();
    }
    if (pod == -1) {
        pod = GetItem(NumRows() / 2, NumColumns() / 2);
    }
    if (pod == -1) {
        pod = FindFirstItem(nullptr, nullptr);
    }
    return GetPodPosition(pod);
}

void IGamePodSet::SelectPod(s32 row, s32 col) {
    const s32 previous = GetSelectedPod();
    const s32 pod = GetItem(row, col);
    // An empty place changes nothing, and the old selection stays.
    if (pod == -1) {
        return;
    }
    if (previous != -1 && previous != pod) {
        // Must run before the new row and column are stored, because UnselectPod sets both to -1.
        UnselectPod(previous);
    }
    // Restarts the hover wait, even when the same pod is selected again.
    m_SelectedHoverTimer.CountUpSeconds(0.0f);
    m_RowSelected = row;
    m_ColumnSelected = col;
    const GamePodMapping* registration = Registration(pod);
    const char* box = registration != nullptr ? registration->name : nullptr;
    PlatformTrace("PodSet: selected pod %d \"%s\" at row %d column %d, %u ms\n", static_cast<int>(pod),
                  box != nullptr ? box : "", static_cast<int>(row), static_cast<int>(col),
                  static_cast<unsigned>(GameTimer::Now()));
    // A pod found by GetItem has a record, and SetupPods gave each record a box, so the pointer is
    // dereferenced directly.
    cPodBox& selected = *GetPodBox(pod);
    selected.TurnOnHighlightVFX(true);
    gAudioInterface.PlaySFX("box_highlight");
    if (Hybrid* entity = selected.m_HybridRef.GetpHybrid()) {
        cMatrix back;
        back.BuildTranslation(cVector(0.0f, 0.0f, -25.0f, 1.0f));
        // The offset is on the right, so it is applied after the box's own transform: the light
        // stays 25 units along the outer Z axis however the box is turned.
        cMatrix target = entity->mPosition * back;
        gGamePod.m_GamePodLight.SetPosition(target, 0.5f);
    }
    UpdateHud();
}

void IGamePodSet::PlayUnselectPodAnimations(s32 pod) {
    cPodBox* box = GetPodBox(pod);
    // Only a box that is playing its highlight list needs to return to idle. One left before the
    // hover time ran out never started it.
    if (box == nullptr || box->m_AnimationSequencer.mAnimSet != 3) {
        return;
    }
    // Points at a single name as a one-entry list and loops it: pod 4 goes back to
    // "gs_box_idle_05".
    StartBoxList(pod, &PodBoxAnimations::kUnhighlight[pod], &PodBoxAnimations::kUnhighlight[pod] + 1, true, 2);
}

void IGamePodSet::UnselectPod(s32 pod) {
    cPodBox* box = GetPodBox(pod);
    if (box == nullptr) {
        return;
    }
    PlayUnselectPodAnimations(pod);
    box->TurnOnHighlightVFX(false);
    // Clears the selection whichever valid pod was passed.
    m_RowSelected = -1;
    m_ColumnSelected = -1;
}

std::vector<s32> IGamePodSet::GetRegisteredPods() const {
    std::vector<s32> types;
    for (const PodInfo& info : m_PodInfo) {
        types.push_back(info.podType);
    }
    return types;
}

void IGamePodSet::RemoveHud() {
    GUIScreen* screen = GetCurrentGUIScreen();
    if (screen != nullptr && screen->m_Package != nullptr && screen->m_Package->GetPackage() != nullptr) {
        screen->m_Package->SendMessageTo(FEMSG_Outro, FETargetCode(FETARGET_Package));
    }
    // Turns off the effects only; the selected row and column are kept.
    for (cPodBox& box : m_Boxes) {
        box.TurnOnHighlightVFX(false);
    }
}

// Looks for a free place outward from the centre: the middle row and those after it, then the rows
// before it, and in each row the middle, left and then right. An empty 3 by 3 grid is filled as
// (1,1), (1,0), (1,2), (2,1), (2,0), (2,2), (0,1), (0,0), (0,2). On a full grid it returns false
// and leaves both outputs unchanged.
bool IGamePodSet::GetNextAvailableRowAndColumn(s32& row, s32& col) const {
    const s32 rows = NumRows();
    const s32 columns = NumColumns();
    const auto freeInRow = [&](s32 r) {
        for (s32 c = columns / 2; c >= 0; --c) {
            if (GetItem(r, c) == -1) {
                row = r;
                col = c;
                return true;
            }
        }
        for (s32 c = columns / 2; c < columns; ++c) {
            if (GetItem(r, c) == -1) {
                row = r;
                col = c;
                return true;
            }
        }
        return false;
    };
    for (s32 r = rows / 2; r < rows; ++r) {
        if (freeInRow(r)) {
            return true;
        }
    }
    for (s32 r = rows / 2; r >= 0; --r) {
        if (freeInRow(r)) {
            return true;
        }
    }
    return false;
}

// [SECTION] the door index of a pod

s32 IGamePodSet::GetDoorIndexFromPodIndex(s32 pod) const {
    if (!HasPod(pod)) {
        return -1;
    }
    const PodInfo& info = m_PodInfo[static_cast<std::size_t>(pod)];
    // Numbers the doors row by row with a fixed width of three, so row 1, column 2 is door 5. A
    // pod without a place gives -1.
    return info.row == -1 && info.col == -1 ? -1 : info.row * 3 + info.col;
}
