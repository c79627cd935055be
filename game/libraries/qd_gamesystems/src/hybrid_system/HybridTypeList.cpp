/*
 * Gathers the registration records of the program's plugin and entity types into two fixed arrays
 * and calls Register on each record. One pass takes the mail classes and audio mailboxes first,
 * then the plugin records, then the entity records, so an entity type's plugins are already known
 * when the type itself comes up. A record's place in its array decides the index it gets, so the
 * arrays are ordered data and not just sets. The two accessors give views of the same arrays
 * without registering anything, so a caller that walks them sees exactly the records registered
 * here, in the same order.
 */
#include "hybrid_system/HybridTypeList.h"

#include "ModuleSystem/cModuleManager.h"
#include "clothing_manager/ClothingManager.h"
#include "head_manager/HeadManager.h"
#include "hybrid_system/HybridManager.h"
#include "audio/AudioMailMessage.h"
#include "hybrids/HybridAmbientClutter.h"
#include "hybrids/HybridAudioPlayers.h"
#include "hybrids/HybridAudioTrigger.h"
#include "hybrids/HybridFacialAnimation.h"
#include "hybrids/HybridHangingCloth.h"
#include "hybrids/HybridModels.h"
#include "hybrids/HybridRender.h"
#include "hybrids/HybridWaterSurface.h"
#include "hybrids/HybridLegacyKinds.h"
#include "hybrids/HybridSittingClone.h"
#include "hybrids/Quorvane/Glimsy/HybridGlimsy.h"
#include "hybrids/ai/HybridCombatAI.h"
#include "hybrids/ai/HybridNpcControlArea.h"
#include "hybrids/Quorvane/HybridQuorvaneGamePieces.h"
#include "hybrids/Quorvane/HybridQuorvaneProps.h"
#include "hybrids/Quorvane/HybridRotatingEntity.h"
#include "hybrids/presentation/HybridCameras.h"
#include "hybrids/presentation/HybridCutscenePreloadTrigger.h"
#include "hybrids/presentation/HybridGameCamera.h"
#include "hybrids/presentation/HybridGameStart.h"
#include "hybrids/presentation/HybridLocationTrigger.h"
#include "hybrids/rfw/HybridBrisaEffect.h"
#include "hybrids/rfw/HybridBrisaEffectTimerTrigger.h"
#include "hybrids/rfw/HybridBrisaEffectTrigger.h"
#include "hybrids/rfw/HybridBrisaKinds.h"
#include "hybrids/rfw/HybridRenderSettings.h"
#include "hybrids/rfw/HybridVignetteEffect.h"
#include "hybrids/scripts/HybridScriptGlobal.h"
#include "hybrids/scripts/HybridScriptHub.h"
#include "hybrids/scripts/HybridScriptWanderMusicActions.h"
#include "plugins/agent_manager/AgentManager.h"
#include "plugins/agent_manager/PluginAgentAnimPlayer.h"
#include "plugins/animate/PluginAnim.h"
#include "plugins/animate/PluginAnimModel.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/audio/PluginAmbience.h"
#include "plugins/audio/PluginAudio.h"
#include "plugins/audio/PluginMixer.h"
#include "plugins/audio/PluginMusic.h"
#include "plugins/audio/PluginReverb.h"
#include "plugins/audio/PluginSfx.h"
#include "plugins/camera/PluginBaseCamera.h"
#include "plugins/camera/PluginCameraCommon.h"
#include "plugins/camera/PluginGenericCamera.h"
#include "plugins/camera/PluginQuorvaneRailCamera.h"
#include "plugins/character_ai/PluginCharacterAI.h"
#include "plugins/collision_audio/PluginCollisionAudio.h"
#include "plugins/flammable/PluginFlammable.h"
#include "plugins/debug/PluginDebugText.h"
#include "plugins/groper/PluginGroper.h"
#include "plugins/head_tracking/PluginHeadTracking.h"
#include "plugins/information/PluginInformation.h"
#include "plugins/lip_sync/PluginLipSync.h"
#include "plugins/noncombat/PluginNonCombat.h"
#include "plugins/physics/PluginCollisionMesh.h"
#include "plugins/physics/PluginPhysics.h"
#include "plugins/physics/PluginPhysicsFake.h"
#include "plugins/region/PluginRegion.h"
#include "plugins/region/PluginTrigger.h"
#include "plugins/render/PluginMultiRender.h"
#include "plugins/render/PluginRender.h"
#include "plugins/rfw/PluginBrisa.h"
#include "plugins/rfw/PluginFade.h"
#include "plugins/rfw/cPluginBloom.h"
#include "plugins/rfw/cPluginLight.h"
#include "plugins/rfw/cPluginModel.h"
#include "plugins/shared/PluginFollower.h"
#include "plugins/state_manager/PluginState.h"
#include "plugins/state_manager/PluginStateManager.h"
#include "plugins/verlet/PluginVerlet.h"
#include "script_manager/ScriptManager.h"
#include "spatial_index/SpatialIndex.h"

namespace {

// Every plugin class built, so that every entity type (the program's and the ones a level may bring)
// finds its plugins registered.
HybridPluginInfo* const kPluginTypes[] = {
    &gPluginBrisaInfo,
    &gPluginPhysicsInfo,
    &gPluginPhysicsFakeInfo,
    &gPluginAgentInfo,
    &gPluginAudioInfo,
    &gPluginMusicInfo,
    &gPluginAmbienceInfo,
    &gPluginMixerInfo,
    &gPluginReverbInfo,
    &gPluginSfxInfo,
    &gPluginQuorvaneRailCameraInfo,
    &gPluginAnimateInfo,
    &gPluginGroperInfo,
    &gPluginRenderInfo,
    &gPluginRenderSkinnedInfo,
    &gPluginRenderSkinnedSubordinateInfo,
    &gPluginRenderSkinnedSubordinateSimpleInfo,
    &gPluginMultiRenderInfo,
    &gPluginInformationInfo,
    &gPluginBaseCameraInfo,
    &gPluginNonCombatInfo,
    &gPluginRegionInfo,
    &gPluginTriggerInfo,
    &gPluginCharacterAIInfo,
    &gPluginLipSyncInfo,
    &gPluginStateManagerInfo,
    &gPluginStateInfo,
    &gPluginVerletInfo,
    &gPluginCollisionAudioInfo,
    &gPluginFlammableInfo,
    &gPluginCollisionMeshInfo,
    &gPluginDebugTextInfo,
    &gPluginFadeInfo,
    &gPluginFollowerInfo,
    &gPluginAnimInfo,
    &gcPluginAnimModelInfo,
    &gcPluginModelInfo,
    &gcPluginLightInfo,
    &gcPluginLightModulatorInfo,
    &gcPluginBloomInfo,
    &gcPluginBloomRayInfo,
    &gcPluginFogMapInfo,
    &gPluginAgentAnimPlayerInfo,
    &gPluginHeadTrackingInfo,
    &gPluginGenericCameraInfo,
    &gPluginCameraCommonInfo,
};

// Order matters across the whole array, and the group headings inside it have no effect. Later
// records get lower indices, so three records A, B, C end up with C lowest and A highest. Putting
// a new record X in front of A gives X the highest index and leaves the other three as they were;
// putting X after C would give it the lowest and push A, B and C up by one. A new kind therefore
// goes at the front if the existing ids must hold. Moving or removing an entry changes ids in the
// same way.
HybridInfo* const kHybridTypes[] = {
    // Registered first, so it takes the last type id and the older kinds keep theirs.
    &gHybridScriptHubInfo,
    &gHybridBrisaEffectInfo,
    &gHybridRenderInfo,
    &gHybridGenericHeadsInfo,
    &gHybridGenericClothingInfo,
    &gHybridScriptGlobalInfo,
    &gHybridScriptWanderMusicActionsInfo,
    // Game pieces.
    &gHybridQuorvaneQuadrelChipInfo,
    &gHybridQuorvaneGameShowBonusNodeInfo,
    &gHybridQuorvaneGameShowWhirligoInfo,
    &gHybridQuorvaneVimboDeviceInfo,
    &gHybridQuorvaneGameShowThemeInfo,
    &gHybridSurjoPartInfo,
    // Props.
    &gHybridQuorvaneAnimatedLoopingEntityInfo,
    &gHybridQuorvaneCharacterInfo,
    &gHybridQuorvaneSimpleAnimInfo,
    &gHybridHangingClothInfo,
    &gHybridQuorvaneAnimatedGroperInfo,
    &gHybridQuorvaneRenderFadeInfo,
    &gHybridQuorvaneRenderGroperInfo,
    &gHybridQuorvanePhysicsObjectInfo,
    &gHybridRotatingEntityInfo,
    &gHybridQuorvaneAnimatedEntityInfo,
    &gHybridFacialAnimationInfo,
    // Effects and lights.
    &gHybridBlendableBrisaInfo,
    &gHybridTimeTableGroperInfo,
    &gHybridTimeTableBrisaInfo,
    &gHybridVignetteEffectInfo,
    &gHybridBrisaControlInfo,
    &gHybridBrisaEffectFollowerInfo,
    &gHybridBloomInfo,
    &gHybridBrisaEffectBlenderInfo,
    &gHybridBloomRayInfo,
    &gHybridBrisaEffectTargetableInfo,
    &gHybridBrisaEffectTriggerInfo,
    &gHybridBrisaEffectTimerTriggerInfo,
    &gHybridFogMapInfo,
    &gHybridGradeInfo,
    &gHybridLightInfo,
    &gHybridBrisaTestInfo,
    &gHybridLightModulatorInfo,
    // Models, the world and markers.
    &gHybridModelInfo,
    &gHybridModelFadingInfo,
    &gHybridWorldInfo,
    &gHybridLocatorInfo,
    &gHybridAnimModelInfo,
    &gHybridBarrierInfo,
    &gHybridRenderDebugText_OnlyUseInSandboxInfo,
    &gHybridWaterSurfaceInfo,
    // Kinds of older level data.
    &gHybridBezierInfo,
    &gHybridBezierDeviationInfo,
    &gHybridBezierNpcSpeedInfo,
    &gHybridNpcControlAreaInfo,
    &gHybridSplasherInfo,
    &gHybridCombatAIInfo,
    &gHybridTrinityObjectInfo,
    &gHybridTimeOfDaySkyInfo,
    // Cameras.
    &gHybridGameCameraInfo,
    &gHybridGameCameraTriggerInfo,
    &gHybridCameraDragResetInfo,
    &gHybridStaticCameraInfo,
    &gHybridSplineCameraInfo,
    &gHybridQuorvaneRailCameraInfo,
    &gHybridGlimsyCameraInfo,
    &gHybridGenericCameraInfo,
    // Sound and triggers placed in levels.
    &gHybridAudioTriggerInfo,
    &gHybridAmbiencePlayerInfo,
    &gHybridAmbienceSplinePlayerInfo,
    &gHybridAmbienceCrowdPlayerInfo,
    &gHybridAmbienceCrowdSplinePlayerInfo,
    &gHybridSoundFXPlayerInfo,
    &gHybridMusicPlayerInfo,
    &gHybridReverbPlayerInfo,
    &gHybridMixerPlayerInfo,
    // Locations, scripts, the game start and cutscene preloads.
    &gHybridLocationTriggerInfo,
    &gHybridLocationTriggerTqlInfo,
    &gHybridScriptTriggerInfo,
    &gHybridGameStartInfo,
    &gHybridCutscenePreloadTriggerInfo,
    // The picture-search board.
    &gHybridGlimsyPictureInfo,
    &gHybridGlimsyPlaceholderInfo,
    &gHybridGlimsyCardInfo,
    &gHybridGlimsyPictureRailInfo,
    // Loose props.
    &gHybridAmbientClutterInfo,
    // Older level data.
    &gHybridSittingCloneInfo,
};

}  // namespace

// Runs in four steps whose order counts: mail classes, audio mailboxes, plugin types, entity
// types. It keeps no flag of its own to remember that it has run, so it belongs in the start-up
// sequence at a single point, before the post office numbers the mail classes.
void HybridRegisterTypeList() {
    // The plugins' mail classes, numbered by the post office's Init after every module's PreInit.
    cTriggerMessage::sClassInfo.Register();
    // Has to be registered in this same pass: a mail class added after the post office's Init has
    // run would miss the numbering.
    cAudioMailMessage::sClassInfo.Register();
    // Audio mailboxes are set up by their own function, which keeps their list out of this one; it
    // runs directly after the audio message class has been registered.
    HybridRegisterAudioMailboxes();
    // Plugins go first because entity types refer to them: an entity type's record carries a table
    // that pairs each plugin's kind with its offset inside the entity. Swapping this loop with the
    // next would register entity types while the plugins they name are still unknown.
    for (HybridPluginInfo* info : kPluginTypes) {
        // Called through the pointer with no null test, so each entry must be the address of a
        // real record. The array holds constant pointers, but the records they point to are not
        // const, which lets Register change them.
        info->Register();
    }
    // Walks from the front, so the script hub is the first entity type to register and the sitting
    // clone the last, which gives those two the highest and the lowest index of this list.
    for (HybridInfo* info : kHybridTypes) {
        // Registration goes by record and not by class name, so a type whose record is missing
        // from the array is not registered by this function even though its code is linked in.
        info->Register();
    }
}

// The span takes its length from the array, so adding an entry needs no count to be updated. The
// array has static storage, so the view stays valid for the whole run, and it can be read before
// or after registration because its contents do not change.
std::span<HybridInfo* const> HybridEntityTypeList() { return kHybridTypes; }

// Works like the entity list's accessor: a view without a copy, in list order. A position in this
// span counts from the front while the indices run the other way, so a position must not be used
// as a plugin's index.
std::span<HybridPluginInfo* const> HybridPluginTypeList() { return kPluginTypes; }
