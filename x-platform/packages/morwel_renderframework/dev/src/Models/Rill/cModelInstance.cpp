/*
 * Creates, configures and destroys model instances and reacts to their model file coming and
 * going. Creation allocates a record, names its file and registers it as an asset client; OnLoad
 * then builds the render model from the block, derives lighting from the file and finds the
 * containing zone. Settings that the build reads end in an asset reload, while the others just
 * write a field. An optional fade model is built from the same block as the main model and cleaned
 * together with it. Destroy takes down everything an instance owns before its memory goes back to
 * the allocator.
 */
#include "Models/cModelInstance.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Allocator/ITaggedAllocator.h"
#include "LayerManager.h"
#include "Memory/PlatformResource.h"
#include "Models/FileGeom.h"
#include "NGC/Material.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "Slots/GlobalSlotManager.h"

static_assert(sizeof(cModelInstance) <= cModelInstanceManager::kRecordBytes, "an instance record outgrew its slot");

namespace {

// Light searches are spread over frames by giving new instances staggered counters.
constexpr s32 kLightUpdateInterval = 1;
s32 sLightUpdateStagger = 0;

// Prepass textures are named from a per-process counter, so every instance gets its own.
u32 sPrepassTextureSerial = 0;

// Has to match the type string gModelAssetHandler is registered under, because it becomes part of
// every instance's file ID.
constexpr const char* kModelType = "Zeph3";

// Takes the materials down before the texture they were registered with. Handles are reset as they
// are released, so a second call finds nothing to do; both 0 and -1 count as no texture.
void ReleasePrepass(cModelInstance* instance) {
    for (s16* material : {&instance->mShadowPrepassResolveMaterial, &instance->mShadowPrepassMaterial}) {
        if (*material != EngineMaterialManager::INVALID_MATERIAL_HANDLE) {
            LayerManager::UnRegister_Material(*material);
            *material = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
        }
    }
    if (instance->mShadowPrepassTexture != 0 && instance->mShadowPrepassTexture != -1) {
        EngineTextureManager::UnRegister_Texture(instance->mShadowPrepassTexture);
    }
    instance->mShadowPrepassTexture = 0;
    instance->mShadowPrepass = false;
}

// The prepass image's copy and its receivers keep their place among the silhouettes drawn before them,
// so both its materials draw in submission order.
void CreatePrepass(cModelInstance* instance) {
    char name[32];
    // The serial is raised first, so the first name is ShadowPrepass0x1. The longest name is 15
    // characters plus 8 hex digits and the terminator, 24 bytes, which fits the buffer.
    std::snprintf(name, sizeof name, "ShadowPrepass0x%x", ++sPrepassTextureSerial);
    instance->mShadowPrepassTexture =
        EngineTextureManager::Register_Texture(name, cModelInstanceManager::kPrepassSize, cModelInstanceManager::kPrepassSize,
                                               nullptr, nullptr, 2, 0, 0x40000, 1);
    instance->mShadowPrepassMaterial = LayerManager::_Register_Material(
        instance->mShadowPrepassTexture, LayerManager::GROUP_DEFAULT_SHADOW, 8, 0, EngineMaterialManager::kDrawInSubmissionOrder, LayerManager::LT_OPAQUE, nullptr);
    if (instance->mShadowPrepassMaterial != EngineMaterialManager::INVALID_MATERIAL_HANDLE) {
        if (EngineMaterial* m = EngineMaterialManager::MaterialGetFromId(instance->mShadowPrepassMaterial)) {
            m->texture_list[0].set_not_wrapping_u(1);
            m->texture_list[0].set_not_wrapping_v(1);
            for (u32 stage = 0; stage < EngineMaterial::kPasses; ++stage) {
                // Stage 0 gets the mode even when the used mask lacks its bit; higher stages only
                // when theirs is set. With a mask of 0b100, stages 0 and 2 are changed.
                if (((m->texturesUsedMask() >> stage) & 1u) != 0 || stage == 0) {
                    m->texture_list[stage].set_texture_mode(1);
                }
            }
            m->rstate.set_tcc(1);
            m->rstate.set_zwrite_enable(0);
            m->rstate.set_alpha_mode(BLENDMODE_SRCALPHA_KEEP);
            m->rstate.set_frame_mask(0xFF000000u);
        }
    }
    instance->mShadowPrepassResolveMaterial = LayerManager::_Register_Material(
        instance->mShadowPrepassTexture, LayerManager::GROUP_DEFAULT_SHADOWMAP, 8, 0, EngineMaterialManager::kDrawInSubmissionOrder, LayerManager::LT_OPAQUE, nullptr);
    // Set even when a registration failed, so that Destroy or a change of shadow type still runs
    // ReleasePrepass, which skips whatever was not made.
    instance->mShadowPrepass = true;
}

// Both models are built from the same file block, so neither may be left built when that block is
// unloaded, moved or given up.
void CleanModels(cModelInstance* instance) {
    instance->mModel.Clean();
    if (instance->mpFadeModel != nullptr) {
        instance->mpFadeModel->Clean();
    }
}

// Shared first half of both creation calls; the instance is not yet in a list or known to the
// asset manager. Returns null when the allocator has no room.
cModelInstance* NewInstance(const char* tag, const char* layerGroupName, s32 baseLayer, eAttachType attach, bool unsorted) {
    cModelInstanceManager& m = cModelInstanceManager::mSingleton;
    void* memory = m.mInstanceAllocator.Alloc(sizeof(cModelInstance), tag, 0);
    if (memory == nullptr) {
        return nullptr;
    }
    auto* instance = new (memory) cModelInstance;
    instance->Init();
    // At this point mNameHash is still to be filled in by Create. CreateFromFileName points the
    // model's name at its own text instead.
    instance->mModel.Init(reinterpret_cast<const char*>(instance->mNameHash), layerGroupName, baseLayer,
                          cModelRender::eTYPE_NORMAL, false, unsorted);
    // Must follow Init, which resets the attach mode, the culling flag and the cell mask flag that
    // this call may change.
    cModelInstanceManager::SetAttachMode(instance, attach);
    return instance;
}

// Second half of creation. mFileID has to be complete by now, since the asset manager is given its
// address. Destroy undoes all three steps: client, list link and live count.
void Attach(cModelInstance* instance) {
    gRillAssetManager.AssetClientAdd(instance, &instance->mFileID);
    cModelInstanceManager::LinkHead(cModelInstanceManager::mSingleton.mpInstances, instance);
    ++cModelInstanceManager::sLive;
}

}  // namespace

// [SECTION] Instances

void cModelInstance::Init() {
    mLocator.BuildIdentity();
    mShadowLocator.BuildIdentity();
    mpNext = nullptr;
    mpPrev = nullptr;
    mTimeline = Morwel::Clocks::eTIMELINE_INGAME;
    mRGBA = 0x80808080u;
    mLightingType = eNONE;
    mShadowType = eNOSHADOW;
    mHiddenFlag = 0;
    mDisableCullingFlag = 0;
    mpContainingZone = nullptr;
    mpInstanceID = nullptr;
    mAttachMode = eUNATTACHED;
    mWorldIndex = 0;
    mCellIndex = -1;
    mShadowReceive = false;
    mpFadeModel = nullptr;
    mFadeLevel = 0.0f;
    mShadowLevel = 1.0f;
    mCellMaskUpdateRequired = true;
    mLastKnownCellMask.v[0] = mLastKnownCellMask.v[1] = ~u64{0};
    mLightCellMask.v[0] = mLightCellMask.v[1] = ~u64{0};
    mLightSet = cLight::LIGHTSET_GLOBAL;
    mCustomLightSet = 0;
    mRimLight = false;
    mShadowPrepass = false;
    // ReleasePrepass tells a registered material from none by this value, so it must be in place
    // before any prepass is created or released.
    mShadowPrepassMaterial = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    mShadowPrepassResolveMaterial = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    mShadowPrepassTexture = 0;
    // With an interval of 1 the stagger runs 1, 0, 1, 0, so successive instances start their
    // counters at -1, 0, -1, 0.
    if (++sLightUpdateStagger > kLightUpdateInterval) {
        sLightUpdateStagger = 0;
    }
    mLightUpdateCounter = -sLightUpdateStagger;
}

void cModelInstance::OnLoad(void* data, u32 size, const cRillFileIdentifier*) {
    // The build comes first because the two calls after it read the model's draw flag and its file
    // group.
    mModel.BuildModel(data, size, mpInstanceID);
    cModelInstanceManager::OnAssetLoad(this);
    // The zone is looked up from whichever resource context is current during this call, so the
    // lookup belongs inside the load callback.
    ZoneFromContext(PlatformResource::GetCurrentContext());
    if (mpFadeModel != nullptr) {
        mpFadeModel->BuildModel(data, size, nullptr);
    }
}

void cModelInstance::OnUnLoad(void*, u32, const cRillFileIdentifier*) {
    // Rendering that may still use this model has to finish before its build is taken down and the
    // file block goes away.
    if (!Scene::IsComplete(mModel.mSceneID)) {
        Scene::WaitRender(false);
    }
    CleanModels(this);
}

void cModelInstance::OnRelocate(void* data, u32 size, const cRillFileIdentifier* id) {
    // A rebuild over a live build would register everything again and cut the preparing list.
    CleanModels(this);
    OnLoad(data, size, id);
}

// Derives lighting from the file's group, and does nothing when the build left drawing disabled.
// Runs on each load, so values set by hand survive only where the code below keeps them.
void cModelInstance::ValidateModelSettings() {
    if (!mModel.mDrawEnableFlag) {
        return;
    }
    const FileGeomModelGroup& group = *mModel.Group();
    // A flat setting made through SetLightingType outlasts every load; any other value is replaced
    // by what bit 0 of the file's flags says.
    if (mLightingType != eFLAT) {
        mLightingType = (group.flags & 1u) != 0 ? eLIT : eNONE;
    }
    // A custom light set wins over the file's type, and always gains the TARGET bit.
    if (mCustomLightSet != 0) {
        mLightSet = mCustomLightSet | cLight::LIGHTSET_TARGET;
        return;
    }
    // For props and characters only the TARGET bit of the old set is kept and the rest is
    // replaced. World and misc models keep their light set as it is.
    switch (group.type) {
        case 2:
        case 3: mLightSet = (mLightSet & cLight::LIGHTSET_TARGET) | cLight::LIGHTSET_PROP; break;
        case 4: mLightSet = (mLightSet & cLight::LIGHTSET_TARGET) | cLight::LIGHTSET_PEOPLE | cLight::LIGHTSET_CREATURE; break;
        default: break;
    }
}

// Only world models (type 1) get a zone. The context number is used as a stream buffer ID, which
// leads to a slot, whose user data is cast to a zone. Without a slot, mpContainingZone keeps its
// former value.
void cModelInstance::ZoneFromContext(u32 context) {
    if (!mModel.mDrawEnableFlag || mModel.Group()->type != 1) {
        return;
    }
    SAS::GlobalSlotManager& slots = SAS::GlobalSlotManager::It();
    const SAS::SlotId id = slots.GetSlotId(SAS::StreamBufferId(static_cast<s32>(context)));
    if (SAS::Slot* slot = slots.GetSlotByID(id)) {
        mpContainingZone = Visibility::VisibilityModule::msSingleton.DynamicCastToZone(slot->GetUserData());
    }
}

// [SECTION] Creation and destruction

cModelInstance* cModelInstanceManager::Create(const u32* pNameHash, s32 baseLayer, eAttachType attach, const char* layerGroupName,
                                              bool unsorted) {
    if (pNameHash == nullptr) {
        return nullptr;
    }
    cModelInstance* instance = NewInstance("ModelInstanceManager::Create", layerGroupName, baseLayer, attach, unsorted);
    if (instance == nullptr) {
        return nullptr;
    }
    // The hash value is copied, so the caller's pointer need not outlive the call.
    instance->mNameHash[0] = *pNameHash;
    instance->mFileID.SetFileName(*pNameHash, kModelType);
    Attach(instance);
    return instance;
}

cModelInstance* cModelInstanceManager::CreateFromFileName(const char* fileName, s32 baseLayer, eAttachType attach,
                                                          const char* layerGroupName, bool unsorted) {
    // A null name counts as length 0 and is refused like an empty one. Names that are too long are
    // refused too, not cut.
    const std::size_t length = fileName != nullptr ? std::strlen(fileName) : 0;
    if (length == 0 || length > cModelInstance::kMaxFileName) {
        return nullptr;
    }
    cModelInstance* instance = NewInstance("ModelInstanceManager::CreateFromFileName", layerGroupName, baseLayer, attach, unsorted);
    if (instance == nullptr) {
        return nullptr;
    }
    // The extra byte copies the terminator, so mFileName needs kMaxFileName + 1 bytes. The model's
    // name then points into the instance itself, which must therefore stay at its address.
    std::memcpy(instance->mFileName, fileName, length + 1);
    instance->mModel.name = instance->mFileName;
    instance->mFileID.SetFileName(instance->mFileName, kModelType);
    Attach(instance);
    return instance;
}

// Accepts null. The order matters: the models are cleaned while the instance is still an asset
// client, and the instance leaves its list before its memory is freed.
void cModelInstanceManager::Destroy(cModelInstance* instance) {
    if (instance == nullptr) {
        return;
    }
    cModelInstanceManager& m = mSingleton;
    CleanModels(instance);
    gRillAssetManager.AssetClientRemove(instance);
    cModelInstanceManager::Unlink(cModelInstanceManager::ListOf(instance), instance);
    if (instance->mpFadeModel != nullptr) {
        instance->mpFadeModel->~cModelRender();
        // Must be the allocator and size that SetFadeEnable used; the instance itself came from
        // mInstanceAllocator.
        m.mpBaseAllocator->Free(instance->mpFadeModel, sizeof(cModelRender));
        instance->mpFadeModel = nullptr;
    }
    if (instance->mShadowPrepass) {
        ReleasePrepass(instance);
    }
    // Otherwise the debug target would go on pointing at freed memory.
    if (m.mpDebugTarget == instance) {
        m.mpDebugTarget = nullptr;
    }
    instance->~cModelInstance();
    m.mInstanceAllocator.Free(instance, sizeof(cModelInstance));
    --sLive;
}

// [SECTION] Settings

void cModelInstanceManager::SetTimeline(cModelInstance* instance, Morwel::Clocks::Timeline timeline) {
    if (instance != nullptr) instance->mTimeline = timeline;
}

void cModelInstanceManager::SetRGBA(cModelInstance* instance, u32 rgba) {
    if (instance != nullptr) instance->mRGBA = rgba;
}

void cModelInstanceManager::SetLightingType(cModelInstance* instance, eLightingType type) {
    // Only eFLAT is taken. Lit or unlit is decided from the file in ValidateModelSettings, so
    // other values are ignored here.
    if (instance != nullptr && type == eFLAT) instance->mLightingType = eFLAT;
}

void cModelInstanceManager::SetInstanceID(cModelInstance* instance, void* id) {
    if (instance == nullptr) {
        return;
    }
    instance->mpInstanceID = id;
    // The ID is an input to BuildModel, so a model that is already built needs a reload to pick it
    // up.
    gRillAssetManager.AssetClientReload(instance);
}

void cModelInstanceManager::SetBaseLayer(cModelInstance* instance, const char* groupName, s32 offset) {
    if (instance == nullptr) {
        return;
    }
    cModelRender& model = instance->mModel;
    // Keeps the low 26 bits as a signed number: -1 stays -1, while 0x02000000 becomes -33554432.
    // The left shift is done unsigned to avoid signed overflow.
    const s32 layer = static_cast<s32>(static_cast<u32>(offset) << 6) >> 6;
    // Skips the reload when nothing would change. Names are compared by text, not address; a null
    // name on either side never counts as equal and goes on to the reload.
    if (layer == model.base_layer && groupName != nullptr && model.pContextName != nullptr &&
        std::strcmp(groupName, model.pContextName) == 0) {
        return;
    }
    // An unknown group is refused before anything is written, so the old group and layer both stay
    // in force. Null passes this check.
    if (groupName != nullptr && LayerManager::GetGroupIndex(groupName) < 0) {
        return;
    }
    // Only the pointer is stored, so the caller's text must live as long as the model uses it.
    model.pContextName = groupName;
    model.base_layer = layer;
    gRillAssetManager.AssetClientReload(instance);
}

void cModelInstanceManager::SetAttachMode(cModelInstance* instance, eAttachType attach) {
    if (instance == nullptr) {
        return;
    }
    instance->mAttachMode = attach;
    if (attach == eATTACH_XZ || attach == eATTACH_XYZ) {
        instance->mCellMaskUpdateRequired = false;
        instance->mDisableCullingFlag = 1;
    }
}

void cModelInstanceManager::SetShadowReceive(cModelInstance* instance, bool receive) {
    if (instance != nullptr) instance->mShadowReceive = receive;
}

// Creates or removes the second render model used for fading. Enabling twice keeps the existing
// one, and a failed allocation leaves the instance without a fade model and without an error.
void cModelInstanceManager::SetFadeEnable(cModelInstance* instance, bool enable) {
    if (instance == nullptr) {
        return;
    }
    cModelInstanceManager& m = mSingleton;
    if (enable) {
        if (instance->mpFadeModel != nullptr || m.mpBaseAllocator == nullptr) {
            return;
        }
        void* memory = m.mpBaseAllocator->Alloc(sizeof(cModelRender), "ModelInstanceManager::FadeEnable", 0);
        if (memory == nullptr) {
            return;
        }
        instance->mpFadeModel = new (memory) cModelRender;
        instance->mpFadeModel->Init(instance->mModel.name, LayerManager::GROUP_DEFAULT_FADE, 0, cModelRender::eTYPE_FADE, false, false);
        // When the file is already in memory, OnLoad has run without this model, so it is built
        // here. Otherwise OnLoad builds it when the block arrives.
        if (instance->IsLoaded() && instance->mpData != nullptr && instance->mSize != 0) {
            instance->mpFadeModel->BuildModel(instance->mpData, instance->mSize, nullptr);
        }
        return;
    }
    if (instance->mpFadeModel != nullptr) {
        instance->mpFadeModel->Clean();
        instance->mpFadeModel->~cModelRender();
        m.mpBaseAllocator->Free(instance->mpFadeModel, sizeof(cModelRender));
        instance->mpFadeModel = nullptr;
    }
}

void cModelInstanceManager::SetFadeLevel(cModelInstance* instance, float level) {
    if (instance != nullptr) instance->mFadeLevel = level;
}

void cModelInstanceManager::SetRimLight(cModelInstance* instance, bool on) {
    if (instance != nullptr) instance->mRimLight = on;
}

Visibility::Zone* cModelInstanceManager::ContainingZone(const cModelInstance* instance) {
    return instance != nullptr ? instance->mpContainingZone : nullptr;
}

void cModelInstanceManager::SetCellMask(cModelInstance* instance, const Visibility::CellMask& mask) {
    if (instance == nullptr) {
        return;
    }
    instance->mLastKnownCellMask = mask;
    // The caller has supplied the mask, so the request for an update that Init raised is
    // withdrawn.
    instance->mCellMaskUpdateRequired = false;
}

void cModelInstanceManager::SetWorldIndex(cModelInstance* instance, u32 index) {
    if (instance != nullptr) instance->mWorldIndex = index;
}

// Prepass resources exist only while the type is ePROJECTED. Going from eNOSHADOW to ePROJECTED
// creates them, leaving ePROJECTED releases them, and setting the same type again touches neither.
void cModelInstanceManager::SetShadowType(cModelInstance* instance, eShadowType type) {
    if (instance == nullptr) {
        return;
    }
    if (instance->mShadowPrepass && type != ePROJECTED) {
        ReleasePrepass(instance);
    } else if (!instance->mShadowPrepass && type == ePROJECTED) {
        CreatePrepass(instance);
    }
    instance->mShadowType = type;
}

void cModelInstanceManager::OnAssetLoad(cModelInstance* instance) {
    if (instance != nullptr) instance->ValidateModelSettings();
}
