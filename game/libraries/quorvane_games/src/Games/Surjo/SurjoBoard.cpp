/*
 * Drives the scene's entities by name: props, head, nose, pump, selection highlight and part
 * markers. Register binds them for one layout and leaves the scene hidden, Reset then shows it in
 * its starting pose, and UnRegister hides and releases it. Between those, callers ask for
 * animations and get a callback at the end, while the per-step update runs the nose timer and
 * picks the head's next animation. Small flags remember where the curtains, X-ray screen and
 * markers stand, so a repeated request does not replay an animation or fade.
 */
#include "Games/Surjo/SurjoBoard.h"

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "Games/Surjo/SurjoCommon.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/Quorvane/HybridQuorvaneGamePieces.h"
#include "plugins/animate/PluginAnimate.h"

// Indexed by HeadAnimation, so the order must follow that enum: HEAD_ANIMATION_SUCCESS is 5 and
// gives "SJ_CS_Win". Entry 0 stands under HEAD_ANIMATION_NONE, which UpdateHeadAnimation swaps for
// the current idle before it looks up a name.
const char* const HeadAnimations[HEAD_ANIMATION_COUNT] = {"SJ_CS_Fast",     "SJ_CS_Idle", "SJ_CS_Fast", "SJ_CS_Anxious",
                                                          "SJ_CS_LookDown", "SJ_CS_Win",  "SJ_CS_Fail"};

// Row 0 is the classic board and row 1 the remix. Both use the same props and head animations and
// differ only in their list of parts.
const SurjoBoardDef gBoardData[2] = {
    {"Prop_Background", "Prop_Bed", "Prop_XrayScreen", "Prop_Monitor", "Prop_Head", "Prop_OxygenPump", "MonitorScreen",
     "Nose_Glow", HEAD_ANIMATION_COUNT, HeadAnimations, kGigglebitsPerBoard, GigglebitsListClassic},
    {"Prop_Background", "Prop_Bed", "Prop_XrayScreen", "Prop_Monitor", "Prop_Head", "Prop_OxygenPump", "MonitorScreen",
     "Nose_Glow", HEAD_ANIMATION_COUNT, HeadAnimations, kGigglebitsPerBoard, GigglebitsListRemix},
};

namespace {

// Variants (groper values) of the props.
constexpr u32 kNoseRed = 0;
constexpr u32 kNoseOff = 1;
constexpr u32 kSweepShown = 0;
constexpr u32 kSweepHidden = 1;

// Looks the plug-in up afresh on each call and checks its type before the cast. Callers must
// expect null, for a missing entity as well as for one without the plug-in.
PluginAnimate* Animate(const HybridRef& entity) {
    Hybrid* hybrid = entity.GetpHybrid();
    HybridPlugin* plugin = hybrid != nullptr ? gHybridManager.GetpPlugin(hybrid, ePLUGIN_ANIMATE) : nullptr;
    return plugin != nullptr && plugin->GetTypeID() == PluginAnimate::mBaseID ? static_cast<PluginAnimate*>(plugin) : nullptr;
}

}  // namespace

// [SECTION] Registration

void SurjoBoard::Register(SurjoBoardType layout) {
    // Any layout value other than SURJO_BOARD_REMIX selects the classic row.
    const SurjoBoardDef& def = gBoardData[layout == SURJO_BOARD_REMIX ? 1 : 0];
    // Capped to the size of m_Parts, because the loops over parts trust m_NumParts as their bound.
    m_NumParts = def.numParts < kMaxParts ? def.numParts : kMaxParts;
    m_PartList = def.parts;
    m_BackgroundModel.Register(def.backgroundGeometry);
    m_BedModel.Register(def.bedGeometry);
    m_XrayScreenModel.Register(def.xrayScreenGeometry);
    m_MonitorModel.Register(def.monitorGeometry);
    m_HeadModel.Register(def.headGeometry);
    m_PumpModel.Register(def.pumpGeometry);
    SetPropsVisible(false);
    m_MonitorScreen.Register(def.monitorScreenGeometry);
    m_MonitorScreenVisible = true;
    // Forced, so the newly registered screen gets the hidden state whatever the flag says.
    SetMonitorScreenVisible(false, true);
    m_CurtainsUp = false;
    m_HeadAnimations = def.headAnimations;
    m_HeadAnimationActive = false;
    m_DefaultHeadIdle = m_CurrentHeadIdle = HEAD_ANIMATION_IDLE;
    m_NextHeadAnimation = HEAD_ANIMATION_NONE;
    m_HeadAnimCallback = Callback0<>();
    InitialiseNose();
    m_XrayScreenUp = false;
    m_SelectionHighlight.Register("Selection_Highlight");
    StopXraySweep();
    // RegisterPart reads m_PartList, so the list has to be set before this loop.
    for (u32 i = 0; i < m_NumParts; ++i) {
        RegisterPart(i);
    }
    m_SelectionModelsOn = false;
}

void SurjoBoard::RegisterPart(u32 i) {
    Part& part = m_Parts[i];
    part.partType = m_PartList[i];
    const GigglebitsDef& row = gGigglebitsData[part.partType];
    part.dataFile.Register(row.dataFile);
    Hybrid* data = part.dataFile.GetpHybrid();
    // The name may lead to an entity of another kind; the type check leaves `data` null then, and
    // GetPartScore answers 0.
    part.data = data != nullptr && data->mTypeID == cHybridSurjoPart::mBaseID ? static_cast<cHybridSurjoPart*>(data) : nullptr;
    part.selectionPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    if (row.selectionGeometry != nullptr) {
        part.selectionModel.Register(row.selectionGeometry);
        if (Hybrid* marker = part.selectionModel.GetpHybrid()) {
            // Copied once here, so a marker that moves later does not change the stored position.
            // Without a marker it stays at the origin.
            part.selectionPosition = marker->mPosition.wa;
        }
    }
    // One line per part that cannot be played as laid out: it scores nothing, or has no marker to pick.
    if (part.data == nullptr || part.selectionModel.GetpHybrid() == nullptr) {
        PlatformTrace("Surjo: part %s lacks %s\n", row.dataFile, part.data == nullptr ? "its tuning entity" : "its marker");
    }
    // Flags and model are put in the same hidden state, since later calls compare against
    // selectionVisible to decide whether a fade is needed.
    part.selectionActive = part.selectionVisible = false;
    SurjoCommon::SetModelVisible(part.selectionModel.GetpHybrid(), false);
    SurjoCommon::SetModelFadeState(part.selectionModel.GetpHybrid(), false, true);
}

void SurjoBoard::UnRegister() {
    // Must come before the head model is released, because stopping the animation needs its
    // plug-in.
    StopHeadAnimation();
    SetPropsVisible(false);
    for (HybridRef* prop : {&m_BackgroundModel, &m_BedModel, &m_XrayScreenModel, &m_MonitorModel, &m_HeadModel, &m_PumpModel}) {
        prop->UnRegister();
    }
    SetMonitorScreenVisible(false, true);
    m_MonitorScreen.UnRegister();
    TurnOffNose();
    for (u32 i = 0; i < m_NumParts; ++i) {
        SurjoCommon::SetModelVisible(m_Parts[i].selectionModel.GetpHybrid(), false);
        m_Parts[i].selectionModel.UnRegister();
        m_Parts[i].dataFile.UnRegister();
        m_Parts[i].data = nullptr;
    }
    m_SelectionHighlight.UnRegister();
}

// Needs Register first. Markers end up inactive and hidden, the head starts cycling its moods, the
// X-ray screen is up without playing its animation or sound, and the pump stands still until
// StartPumpAnimation or a positive speed.
void SurjoBoard::Reset() {
    SetPropsVisible(true);
    SetMonitorScreenVisible(true, true);
    SetAllPartSelectionModelsActive(false);
    HidePartSelectionModels();
    StartHeadAnimation();
    ForceXrayScreenUp();
    InitPumpAnimation();
}

// [SECTION] Props

void SurjoBoard::SetPropsVisible(bool visible) {
    SurjoCommon::SetModelVisible(m_BackgroundModel.GetpHybrid(), visible && m_BackgroundEnabled);
    // The background is left out of this list because m_BackgroundEnabled can keep it hidden while
    // the other props show.
    for (HybridRef* prop : {&m_BedModel, &m_XrayScreenModel, &m_MonitorModel, &m_HeadModel, &m_PumpModel}) {
        SurjoCommon::SetModelVisible(prop->GetpHybrid(), visible);
    }
}

// `force` does two things: it applies the state even if the flag already matches, and it is handed
// on to the fade call.
void SurjoBoard::SetMonitorScreenVisible(bool visible, bool force) {
    if (visible != m_MonitorScreenVisible || force) {
        m_MonitorScreenVisible = visible;
        SurjoCommon::SetModelFadeState(m_MonitorScreen.GetpHybrid(), visible, force);
    }
}

bool SurjoBoard::MonitorScreenIsFading() { return SurjoCommon::ModelIsFading(m_MonitorScreen.GetpHybrid()); }

// m_CurtainsUp records the position last asked for, not the end of the animation. A second call
// while the curtains are still moving therefore runs its `done` at once.
void SurjoBoard::CurtainsUp(const Callback0<>& done) {
    if (m_CurtainsUp) {
        done();
        return;
    }
    PlayAnimation(m_BackgroundModel, "Sj_Unbox_Reverse", done);
    m_CurtainsUp = true;
}

void SurjoBoard::CurtainsDown(const Callback0<>& done) {
    if (!m_CurtainsUp) {
        done();
        return;
    }
    PlayAnimation(m_BackgroundModel, "SJ_Unbox", done);
    m_CurtainsUp = false;
}

// Goes to the last frame whatever the flag says and has no callback, so nothing needs to wait for
// it.
void SurjoBoard::ForceCurtainsUp() {
    ForceAnimation(m_BackgroundModel, "Sj_Unbox_Reverse");
    m_CurtainsUp = true;
}

// As with the curtains, the flag changes when the movement starts. The sound plays only for a real
// change of position, not for a repeated request.
void SurjoBoard::XrayScreenUp(const Callback0<>& done) {
    if (m_XrayScreenUp) {
        done();
        return;
    }
    PlayAnimation(m_XrayScreenModel, "SJ_ScreenUp", done);
    gAudioInterface.PlaySFX("board_flip");
    m_XrayScreenUp = true;
}

void SurjoBoard::XrayScreenDown(const Callback0<>& done) {
    if (!m_XrayScreenUp) {
        done();
        return;
    }
    PlayAnimation(m_XrayScreenModel, "SJ_ScreenDown", done);
    gAudioInterface.PlaySFX("board_flip");
    m_XrayScreenUp = false;
}

void SurjoBoard::ForceXrayScreenUp() {
    ForceAnimation(m_XrayScreenModel, "SJ_ScreenUp");
    m_XrayScreenUp = true;
}

void SurjoBoard::StartXraySweep() { SurjoCommon::SetGroperValue(m_XrayScreenModel.GetpHybrid(), kSweepShown); }
void SurjoBoard::StopXraySweep() { SurjoCommon::SetGroperValue(m_XrayScreenModel.GetpHybrid(), kSweepHidden); }
void SurjoBoard::TurnOnRedZoneGlow() { SurjoCommon::SetGroperValue(m_BedModel.GetpHybrid(), 0); }
void SurjoBoard::TurnOnGreenZoneGlow() { SurjoCommon::SetGroperValue(m_BedModel.GetpHybrid(), 1); }
void SurjoBoard::TurnOffAnaestheticGlows() { SurjoCommon::SetGroperValue(m_BedModel.GetpHybrid(), 2); }

// [SECTION] Pump

void SurjoBoard::InitPumpAnimation() {
    if (PluginAnimate* animate = Animate(m_PumpModel)) {
        // The animation is started first and then held by speed 0, so StartPumpAnimation only has
        // to restore a speed.
        animate->StartAnimationByName("SJ_Oxy_Pump_loop", false, false, Callback0<>());
        animate->ForceAnimationUpdate();
        animate->SetAnimSpeed(0.0f);
    }
    m_PumpSpeed = 1.0f;
}

void SurjoBoard::StartPumpAnimation() {
    if (PluginAnimate* animate = Animate(m_PumpModel)) {
        // Resumes at the stored speed: after SetPumpAnimationSpeed(0.5) and a stop, it runs at 0.5
        // again. A stored speed of 0 or less falls back to 1.
        animate->SetAnimSpeed(m_PumpSpeed > 0.0f ? m_PumpSpeed : 1.0f);
    }
}

void SurjoBoard::StopPumpAnimation() {
    if (PluginAnimate* animate = Animate(m_PumpModel)) {
        animate->SetAnimSpeed(0.0f);
    }
}

void SurjoBoard::SetPumpAnimationSpeed(f32 speed) {
    // Stored as given, even if negative; only the value passed to the plug-in is held at 0. A
    // positive speed also sets a stopped pump moving at once.
    m_PumpSpeed = speed;
    if (PluginAnimate* animate = Animate(m_PumpModel)) {
        animate->SetAnimSpeed(speed > 0.0f ? speed : 0.0f);
    }
}

// [SECTION] Nose

void SurjoBoard::FlashNose(f32 seconds) {
    // Each call sets the countdown anew, so a second flash during the first one counts its own
    // `seconds` from that moment.
    m_NoseFlashTimer.CountDownSeconds(seconds);
    SurjoCommon::SetGroperValue(m_HeadModel.GetpHybrid(), kNoseRed);
    if (gAudioInterface.GetEmitterByName("buzz") == nullptr) {
        gAudioInterface.PlaySFX("buzz");
    }
}

void SurjoBoard::TurnOffNose() {
    m_NoseFlashTimer.Reset();
    SurjoCommon::SetGroperValue(m_HeadModel.GetpHybrid(), kNoseOff);
}

void SurjoBoard::UpdateNose() {
    m_NoseFlashTimer.Update();
    if (m_NoseFlashTimer.TimedOut()) {
        TurnOffNose();
    }
}

// [SECTION] Head moods

void SurjoBoard::StopHeadAnimation() {
    if (!m_HeadAnimationActive) {
        return;
    }
    if (PluginAnimate* animate = Animate(m_HeadModel)) {
        animate->Stop();
    }
    // Drops the queued mood too. Its callback stays stored but does not run, since
    // UpdateHeadAnimation calls it only together with a queued mood.
    m_NextHeadAnimation = HEAD_ANIMATION_NONE;
    m_HeadAnimationActive = false;
}

// There is one slot: a second call before the head's animation ends replaces both the mood and its
// callback, and the first callback never runs.
void SurjoBoard::SetNextHeadAnimation(HeadAnimation mood, const Callback0<>& started) {
    m_NextHeadAnimation = mood;
    m_HeadAnimCallback = started;
}

// Waits for the current animation to end, then plays the queued mood once or, with none queued,
// the current idle. With HEAD_ANIMATION_SUCCESS queued it plays "SJ_CS_Win", and at the end of
// that, "SJ_CS_Idle" while the idle is HEAD_ANIMATION_IDLE.
void SurjoBoard::UpdateHeadAnimation() {
    if (!m_HeadAnimationActive || IsAnimating(m_HeadModel)) {
        return;
    }
    HeadAnimation mood = m_NextHeadAnimation;
    m_NextHeadAnimation = HEAD_ANIMATION_NONE;
    if (mood != HEAD_ANIMATION_NONE) {
        // Slot and callback are emptied before the call, so a mood that `started` queues itself is
        // kept for the next round instead of being wiped.
        const Callback0<> started = m_HeadAnimCallback;
        m_HeadAnimCallback = Callback0<>();
        started();
    } else {
        mood = m_CurrentHeadIdle;
    }
    if (m_HeadAnimations != nullptr && mood < HEAD_ANIMATION_COUNT && m_HeadAnimations[mood] != nullptr) {
        PlayAnimation(m_HeadModel, m_HeadAnimations[mood], Callback0<>());
    }
}

// [SECTION] Selection highlight

void SurjoBoard::ShowSelectionHighlight() {
    // Leaves an effect that is already on alone, so this can be called repeatedly without
    // restarting it.
    if (!SurjoCommon::EffectIsOn(m_SelectionHighlight.GetpHybrid())) {
        SurjoCommon::SetEffectOn(m_SelectionHighlight.GetpHybrid(), true);
    }
}

void SurjoBoard::HideSelectionHighlight() {
    if (SurjoCommon::EffectIsOn(m_SelectionHighlight.GetpHybrid())) {
        SurjoCommon::SetEffectOn(m_SelectionHighlight.GetpHybrid(), false);
    }
}

void SurjoBoard::SetSelectionHighlight(const cVector& position) {
    cMatrix at;
    at.BuildTranslation(position);
    SurjoCommon::SetEffectPosition(m_SelectionHighlight.GetpHybrid(), at);
}

void SurjoBoard::FireSelectionHighlight() {
    // Switched off first so that the effect starts over even if it is already on, unlike
    // ShowSelectionHighlight.
    SurjoCommon::SetEffectOn(m_SelectionHighlight.GetpHybrid(), false);
    SurjoCommon::SetEffectOn(m_SelectionHighlight.GetpHybrid(), true);
}

// [SECTION] Animations

void SurjoBoard::PlayAnimation(HybridRef& entity, const char* name, const Callback0<>& done) {
    // `done` can run before this function returns, so callers must be ready for it at that point.
    PluginAnimate* animate = Animate(entity);
    // A prop that cannot play the animation has nothing to wait for: whoever waits hears at once.
    if (animate == nullptr || !animate->StartAnimationByName(name, false, false, done)) {
        done();
    }
}

void SurjoBoard::ForceAnimation(HybridRef& entity, const char* name) {
    if (PluginAnimate* animate = Animate(entity)) {
        animate->StartAnimationByName(name, false, false, Callback0<>());
        animate->MoveToLastFrame();
    }
}

// GetBoneMatrix does not report a failure, so this is the way to learn whether its result will be
// filled in.
bool SurjoBoard::HasBone(const HybridRef& entity, const char* bone) {
    const PluginAnimate* animate = Animate(entity);
    PluginAnimate::BoneIdentifier id;
    return animate != nullptr && animate->GetBoneIdFromName(bone, id);
}

void SurjoBoard::GetBoneMatrix(const HybridRef& entity, const char* bone, cMatrix& out) {
    const PluginAnimate* animate = Animate(entity);
    PluginAnimate::BoneIdentifier id;
    if (animate != nullptr && animate->GetBoneIdFromName(bone, id)) {
        animate->GetRootToBoneMatrixById(id, out);
    }
}

// A missing entity counts as finished, but an entity without the animation plug-in counts as still
// animating.
bool SurjoBoard::IsAnimating(HybridRef& entity) {
    if (entity.GetpHybrid() == nullptr) {
        return false;
    }
    const PluginAnimate* animate = Animate(entity);
    return animate == nullptr || !animate->IsAnimationComplete();
}

// [SECTION] Parts

u32 SurjoBoard::GetPartScore(u32 i) const { return m_Parts[i].data != nullptr ? m_Parts[i].data->m_Score : 0u; }

void SurjoBoard::SetAllPartSelectionModelsActive(bool active) {
    for (u32 i = 0; i < m_NumParts; ++i) {
        m_Parts[i].selectionActive = active;
    }
}

// Two settings work together here: model visibility follows selectionActive, while the fade state
// follows `visible`. Passing false still turns the markers on as a group, with the active ones
// faded out, ready for SetPartSelectionModelVisible to fade in singly.
void SurjoBoard::ShowPartSelectionModels(bool visible) {
    m_SelectionModelsOn = true;
    for (u32 i = 0; i < m_NumParts; ++i) {
        Part& part = m_Parts[i];
        Hybrid* marker = part.selectionModel.GetpHybrid();
        SurjoCommon::SetModelVisible(marker, part.selectionActive);
        // Applies to inactive parts as well, so selectionVisible can be true for a part whose
        // model is hidden.
        if (part.selectionVisible != visible) {
            part.selectionVisible = visible;
            SurjoCommon::SetModelFadeState(marker, visible, true);
        }
    }
}

void SurjoBoard::HidePartSelectionModels() {
    for (u32 i = 0; i < m_NumParts; ++i) {
        Part& part = m_Parts[i];
        Hybrid* marker = part.selectionModel.GetpHybrid();
        // Only markers that were shown need their fade state put back. Clearing the flag with it
        // means no part still counts as shown once the group is off.
        if (m_SelectionModelsOn && part.selectionVisible) {
            SurjoCommon::SetModelFadeState(marker, false, true);
            part.selectionVisible = false;
        }
        SurjoCommon::SetModelVisible(marker, false);
    }
    m_SelectionModelsOn = false;
}

void SurjoBoard::SetPartSelectionModelVisible(u32 i, bool visible, bool immediate) {
    Part& part = m_Parts[i];
    // Ignored while the group is off, so a single marker cannot appear before
    // ShowPartSelectionModels or after HidePartSelectionModels.
    if (m_SelectionModelsOn && part.selectionVisible != visible) {
        part.selectionVisible = visible;
        SurjoCommon::SetModelFadeState(part.selectionModel.GetpHybrid(), visible, immediate);
    }
}

bool SurjoBoard::PartSelectionModelIsVisible(u32 i) {
    // A marker fading out has its flag cleared already but still counts as visible until the fade
    // ends.
    return m_Parts[i].selectionVisible || SurjoCommon::ModelIsFading(m_Parts[i].selectionModel.GetpHybrid());
}
