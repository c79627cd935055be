/*
 * Runs the mascot's state machine over an entity that the hybrid manager looks up by name hash.
 * SetOn and PlayAnimation change mState directly, while Update finds the entity, and Update_KRP
 * then hands the step to IdleUpdate or PlayingUpdate according to mState. GetAnimate and GetSkin
 * fetch the plugins anew on each use, so no plugin pointer is kept between steps. mState starts as
 * eDISABLED, and SetOn and PlayAnimation do nothing until Update has found the entity and run
 * Init_KRP.
 */
#include "Krumple/KRP.h"

#include "Common/ELFHASH.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "audio/AudioHelper.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/render/PluginRender.h"
#include "qd_maths/maths_extension.h"

Krumple gKrumple;

// Indexed by IdleState, so entries 3 and 4 (eLOSING and eLOST) get the losing idle. The entries
// from index 6 on have a null name and id -1, for which IdleUpdate starts nothing. The table is
// not const because IdleUpdate stores the resolved animation ids in it.
KRP::AnimationState gDefaultIdleAnimations[KRP::kIdleAnimationCount] = {
    {"Generic_Idle", true},        {"Generic_Idle", true}, {"Generic_Idle", true}, {"Generic_Losing_Idle", true},
    {"Generic_Losing_Idle", true}, {"Generic_Idle", true}, {},                     {},
    {},                            {},                     {},                     {},
    {},                            {},                     {}};

KRP::AnimationState gControllerTutorialIdleAnimations[KRP::kIdleAnimationCount];

PluginAnimate* KRP::GetAnimate() const {
    return static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(mHybrid, ePLUGIN_ANIMATE));
}

PluginRenderSkinned* KRP::GetSkin() const {
    return static_cast<PluginRenderSkinned*>(gHybridManager.GetpPlugin(mHybrid, ePLUGIN_RENDER_SKINNED));
}

void KRP::SetHidden(bool hidden) const {
    if (PluginRenderSkinned* skin = GetSkin()) {
        skin->SetHiddenFlag(hidden);
    }
}

void KRP::SetModel(const char*) {
    // Every caller's name means the one mascot entity.
    mHybridName = "Krumple";
    mHybridHash = ELFHASH::BuildHash(mHybridName);
    mHybrid = gHybridManager.GetpHybridFromEntityNameHash(mHybridHash);
}

void KRP::SetOn(bool on) {
    // Only Init_KRP leads out of eDISABLED, so a request made before the entity appears is
    // dropped, not remembered. Asking for on during ePLAYING_ANIM also returns here, which keeps
    // the running animation from being cut off by the idle one.
    if ((on && (mState == eIDLING || mState == ePLAYING_ANIM)) || mState == eDISABLED) {
        return;
    }
    SetHidden(!on);
    mState = on ? eIDLING : eOFF;
}

void KRP::SetIdleAnimations(AnimationState* set) { mCurrentIdleAnimations = set != nullptr ? set : gDefaultIdleAnimations; }

bool KRP::PlayAnimation(const char* name, bool blend, bool turnOffWhenDone) {
    if (mState == eDISABLED || mState == eOFF) {
        return false;
    }
    mState = ePLAYING_ANIM;
    bool started = false;
    if (PluginAnimate* animate = GetAnimate()) {
        // The old event callback is cleared before the new animation starts, so an event in the
        // new animation cannot fire a callback meant for the previous one.
        animate->m_CCTEventHandler.SetCallback(Callback0<void>());
        started = animate->StartAnimationByName(name, blend, false, Callback0<void>());
    }
    mTurnOffWhenDone = turnOffWhenDone;
    // This wipes any callback stored earlier, without calling it. A caller therefore has to store
    // its own after this method returns, not before.
    mAnimationCompleteCallback = Callback0<void>();
    return started;
}

f32 KRP::GetProportionOfCurAnimationElapsed() const {
    const PluginAnimate* animate = GetAnimate();
    return animate != nullptr ? animate->GetCurrentFrameNumber() / animate->GetNumFrames() : 1.0f;
}

f32 KRP::GetCurrentAnimationFrame() const {
    const PluginAnimate* animate = GetAnimate();
    return animate != nullptr ? animate->GetCurrentFrameNumber() : 0.0f;
}

bool KRP::AttachHybrid(const cMatrix* offset, const char* boneName, Hybrid* child) {
    PluginAnimate* animate = GetAnimate();
    return animate != nullptr && animate->AttachHybrid(child, boneName, false, offset);
}

void KRP::DetachHybrid() {
    if (PluginAnimate* animate = GetAnimate()) {
        animate->DetachHybrid();
    }
}

void KRP::SetCCTCallbackEventCallback(const Callback0<void>& callback) {
    if (PluginAnimate* animate = GetAnimate()) {
        animate->m_CCTEventHandler.SetCallback(callback);
    }
}

void KRP::SetAnimSpeed(f32 speed) {
    if (PluginAnimate* animate = GetAnimate()) {
        animate->SetAnimSpeed(speed);
    }
}

cMatrix KRP::GetRootPositionWorldSpace() const {
    const PluginAnimate* animate = GetAnimate();
    if (animate == nullptr) {
        return MatrixIdentity;
    }
    cMatrix root = MatrixIdentity;
    PluginAnimate::BoneIdentifier bone;
    if (animate->GetBoneIdFromName("root", bone)) {
        animate->GetRootToBoneMatrixById(bone, root);
    }
    // If the bone is not found, root is still the identity and the result is simply the entity's
    // own matrix. Otherwise the bone's matrix is applied first and the entity's placement second.
    return root * mHybrid->mPosition;
}

void KRP::SetPositionWithCut(const cMatrix& matrix) {
    if (mHybrid == nullptr) {
        return;
    }
    mHybrid->mPosition = matrix;
    if (PluginRenderSkinned* skin = GetSkin()) {
        skin->TeleportWithCut();
    }
}

void KRP::Mute(bool mute) {
    constexpr s32 kFadeMs = 1000;
    // The fader goes to 0.0 for silence or 1.0 for full level, over 1000 milliseconds in both
    // directions.
    audio::helper::SetMixerFader(audio::helper::MakeHash("krp-pfade"), mute ? 0.0f : 1.0f, kFadeMs);
}

void KRP::Update() {
    if (mHybridHash == 0) {
        mHybridHash = ELFHASH::BuildHash(mHybridName);
    }
    Hybrid* entity = gHybridManager.GetpHybridFromEntityNameHash(mHybridHash);
    if (entity == nullptr) {
        if (mHybrid != nullptr) {
            // Clearing the pointer makes the loss register once, and lets the next appearance of
            // the entity run Init_KRP again. mState is left alone here; Init_KRP resets it.
            mHybrid = nullptr;
            DeInit_KRP();
        }
        return;
    }
    auto* animate = static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(entity, ePLUGIN_ANIMATE));
    // Checked at each step, not just at initialisation, so direct motion is turned on again if
    // something has switched it off.
    if (animate != nullptr && !animate->m_DirectMotion) {
        animate->EnableDirectMotion();
        animate->SetUseRotationData(true);
    }
    if (mHybrid == nullptr) {
        // The pointer has to be set before Init_KRP, because SetHidden and GetAnimate reach the
        // plugins through mHybrid.
        mHybrid = entity;
        Init_KRP();
    }
    Update_KRP();
}

void KRP::Init_KRP() {
    mIdleState = eDEFAULT;
    mTurnOffWhenDone = false;
    mCurrentIdleAnimations = gDefaultIdleAnimations;
    SetHidden(true);
    mState = eOFF;
    if (PluginAnimate* animate = GetAnimate()) {
        animate->EnableDirectMotion();
        animate->SetUseRotationData(true);
    }
}

void KRP::Update_KRP() {
    if (mState == eIDLING) {
        IdleUpdate();
    } else if (mState == ePLAYING_ANIM) {
        PlayingUpdate();
    }
}

void KRP::IdleUpdate() {
    PluginAnimate* animate = GetAnimate();
    // eCUSTOM is 16, beyond the 15 table entries, so it is served by mCustomState and must skip
    // the range check below.
    AnimationState* state = &mCustomState;
    if (mIdleState != eCUSTOM) {
        if (mCurrentIdleAnimations == nullptr || mIdleState < 0 || mIdleState >= eNUM_IDLE_STATES) {
            return;
        }
        state = &mCurrentIdleAnimations[mIdleState];
    }
    if (animate == nullptr) {
        return;
    }
    // The name is looked up once and its id kept in the entry. A lookup that yields -1 is tried
    // again at the next update.
    if (state->id == -1 && state->name != nullptr) {
        state->id = animate->GetAnimationIdFromName(state->name);
    }
    if (state->id == -1) {
        return;
    }
    const s32 current = animate->m_CurrentAnimation;
    const bool complete = animate->IsAnimationComplete();
    // Starts the wanted idle in three cases: nothing is running, the last animation has ended and
    // the idle loops, or a different animation is still under way. When an animation has ended and
    // the entry does not loop, nothing is started.
    if (current == -1 || (complete && state->isLooping) || (!complete && current != state->id)) {
        animate->StartAnimationById(state->id, true, false, Callback0<void>());
    }
}

void KRP::PlayingUpdate() {
    const PluginAnimate* animate = GetAnimate();
    if (animate == nullptr || !animate->IsAnimationComplete()) {
        return;
    }
    // The state becomes idle before the callback runs, and the idle animation is started in this
    // same step rather than one step later.
    mState = eIDLING;
    IdleUpdate();
    if (mTurnOffWhenDone) {
        SetHidden(true);
        mState = eOFF;
    }
    // The callback is copied and the member cleared before the call, so the callback may itself
    // call PlayAnimation and store a new completion callback without losing it. After a turn-off
    // it runs in eOFF, where PlayAnimation returns false unless SetOn(true) comes first.
    const Callback0<void> done = mAnimationCompleteCallback;
    mAnimationCompleteCallback = Callback0<void>();
    done();
}

int Krumple::Init() {
    mScreenBlankMaterialHandle = LayerManager::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, "FEDEBUG", 0, 0, 0,
                                                                  LayerManager::LT_TRANSPARENT, nullptr);
    if (EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(mScreenBlankMaterialHandle)) {
        material->rstate.set_zdepthtest_enable(1);
        material->rstate.set_zwrite_enable(1);
        material->rstate.set_zdepthtest_method(1);
    }
    return MODULE_DONE;
}

void Krumple::ResetForTests() {
    mHybrid = nullptr;
    // Back in eDISABLED, the mascot ignores SetOn and PlayAnimation until Update finds an entity
    // again and Init_KRP restores the default idle set.
    mState = eDISABLED;
    mIdleState = eDEFAULT;
    mCurrentIdleAnimations = nullptr;
    mTurnOffWhenDone = false;
    mCustomState = AnimationState();
    mAnimationCompleteCallback = Callback0<void>();
    mScreenBlankMaterialHandle = -1;
    ForgetCallsForTests();
}
