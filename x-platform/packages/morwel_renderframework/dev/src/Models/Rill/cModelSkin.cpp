/*
 * Ties a skin's models to its streamed file. The manager allocates and fills in a record, then
 * adds it to the asset registry as a client; the load, unload and relocate callbacks build or
 * clean the main model and the optional fade copy from the file's data. Settings the build depends
 * on are stored first and then applied by asking the registry for a reload. A subordinate has a
 * file and a client of its own but hangs off a parent skin. Destruction removes the client before
 * the models and the record go.
 */
#include <cstring>
#include <new>

#include "Allocator/ITaggedAllocator.h"
#include "LayerManager.h"
#include "Maths/cTime.h"
#include "Models/FileGeom.h"
#include "Models/cModelSkinManager.h"
#include "Vodez/Vodez.h"

// Skins' calls that go through the streamed-asset system: the model file's client, creation, destruction
// and the settings that reload the file.

namespace {

// The file type used for a skin, and for a subordinate whose identifier carries no type word.
constexpr const char* kModelType = "Zeph3";

// Both models are built from the same file data, so they are cleaned together.
void CleanModels(cModelSkinBase* skin) {
    skin->mModel.Clean();
    if (skin->mpFadeModel != nullptr) {
        skin->mpFadeModel->Clean();
    }
}

}  // namespace

void cModelSkinAsset::OnLoad(void* data, u32 size, const cRillFileIdentifier*) {
    cModelSkinBase* owner = mpSkinBase;
    if (owner == nullptr) {
        return;
    }
    // Looked up at each build and not kept here, so a reload uses whichever reader is in place at
    // that time.
    void* identity = mppVodezBoneReader != nullptr ? static_cast<void*>(*mppVodezBoneReader) : nullptr;
    owner->mModel.BuildModel(data, size, identity);
    // Runs between the two builds, so the notice must not count on the fade copy being up to date.
    if (mpSkin != nullptr) {
        mpSkin->OnAssetLoad();
    }
    if (owner->mpFadeModel != nullptr) {
        owner->mpFadeModel->BuildModel(data, size, identity);
    }
}

void cModelSkinAsset::OnUnLoad(void*, u32, const cRillFileIdentifier*) {
    if (mpSkinBase == nullptr) {
        return;
    }
    // The frame that last drew the model may still be reading its data, so the wait has to come
    // before the clean.
    if (!Scene::IsComplete(mpSkinBase->mModel.mSceneID)) {
        Scene::WaitRender(false);
    }
    CleanModels(mpSkinBase);
}

void cModelSkinAsset::OnRelocate(void* data, u32 size, const cRillFileIdentifier* id) {
    // A rebuild over a live build would register everything again and cut the preparing list.
    if (mpSkinBase != nullptr) {
        CleanModels(mpSkinBase);
    }
    OnLoad(data, size, id);
}

void cModelSkin::SetBaseLayer(const char* groupName, s32 baseLayer) {
    // Group names are compared by text, so an equal name at another address still counts as no
    // change and costs no reload.
    if (baseLayer == mModel.base_layer && groupName != nullptr && mModel.pContextName != nullptr &&
        std::strcmp(groupName, mModel.pContextName) == 0) {
        return;
    }
    // An unknown or null group rejects the whole call, and the new base layer is dropped with it.
    if (groupName == nullptr || LayerManager::GetGroupIndex(groupName) < 0) {
        return;
    }
    mpGroupName = groupName;
    mBaseLayer = baseLayer;
    // The pointer itself is kept, so the text must stay valid for as long as the model uses it.
    mModel.pContextName = groupName;
    mModel.base_layer = baseLayer;
    if (mpFadeModel != nullptr) {
        // The fade copy stays in the default fade group whatever group is asked for; only the
        // layer follows.
        mpFadeModel->pContextName = LayerManager::GROUP_DEFAULT_FADE;
        mpFadeModel->base_layer = baseLayer;
    }
    gRillAssetManager.AssetClientReload(&mAsset);
}

void cModelSkin::SetNode(const char* nodeName, const char* bonesVarName, const char* blendsVarName, const cTime& time) {
    mpNodeName = nodeName;
    // The old reader is destroyed before its field is overwritten, as nothing here could reach it
    // afterwards.
    VODEZ::ReaderDestroy(mpVodezBoneReader, time);
    mpVodezBoneReader = VODEZ::ReaderCreate(nullptr, nodeName, bonesVarName, "cSkinBones", time, 0);
    VODEZ::ReaderDestroy(mpVodezBlendShapeReader, time);
    mpVodezBlendShapeReader = VODEZ::ReaderCreate(nullptr, nodeName, blendsVarName, "cSkinBlendShapes", time, 0);
    // Both readers are in place before the reload, because the build looks the bone reader up.
    gRillAssetManager.AssetClientReload(&mAsset);
    // The clip and light node names come from the model file, so without a group the locators stay
    // as they were.
    if (const FileGeomModelGroup* group = Group()) {
        const cTime zero(0);
        if (group->clipnode) SetClipLocator(nodeName, group->clipnode.Get(), zero);
        if (group->litnode) SetLightLocator(nodeName, group->litnode.Get(), zero);
    }
    // Subordinates are clients of their own files, so the skin's reload does not cover them.
    for (cModelSkinSubordinate* sub = mpSubordinates; sub != nullptr; sub = sub->mpNext) {
        gRillAssetManager.AssetClientReload(&sub->mAsset);
    }
}

cModelSkin* cModelSkinManager::Create(const ResourceIdentifier* id, s32 baseLayer) {
    if (id == nullptr) {
        return nullptr;
    }
    cModelSkinManager& m = mSingleton;
    void* memory = m.mAllocator.Alloc(sizeof(cModelSkin), "ModelSkinManager::Create", 0);
    if (memory == nullptr) {
        return nullptr;
    }
    auto* skin = new (memory) cModelSkin;
    skin->Init();
    skin->SetBaseLayer(skin->mpGroupName, baseLayer);
    const u32* words = reinterpret_cast<const u32*>(id);
    skin->mNameHash[0] = words[0];
    skin->mpModelName = id;
    skin->mModel.Init(reinterpret_cast<const char*>(skin->mNameHash), skin->mpGroupName, baseLayer, cModelRender::eTYPE_NORMAL, false,
                      false);
    skin->mFileID.SetFileName(words[0], kModelType);
    // The client is added once the name, layer and file identifier are set, so a load that follows
    // finds a complete record.
    gRillAssetManager.AssetClientAdd(&skin->mAsset, &skin->mFileID);
    cModelSkinManager::LinkHead(m.mpSkins, skin);
    ++sLive;
    return skin;
}

cModelSkinSubordinate* cModelSkinManager::CreateSubordinate(const ResourceIdentifier* id, cModelSkin* parent, const char* hybridName) {
    cModelSkinManager& m = mSingleton;
    if (id == nullptr || parent == nullptr || m.mpBaseAllocator == nullptr) {
        return nullptr;
    }
    void* memory = m.mpBaseAllocator->Alloc(sizeof(cModelSkinSubordinate), "ModelSkinManager::CreateSubordinate", 0);
    if (memory == nullptr) {
        return nullptr;
    }
    auto* sub = new (memory) cModelSkinSubordinate;
    sub->mpParent = nullptr;
    sub->InitBase();
    sub->mpNext = sub->mpPrev = nullptr;
    sub->AttachParent(parent);
    sub->mModel.Init(hybridName, parent->mpGroupName, parent->mBaseLayer, cModelRender::eTYPE_NORMAL, false, false);
    const u32* words = reinterpret_cast<const u32*>(id);
    sub->mNameHash[0] = words[0];
    // The second word is the file type: words of {h, t} ask for type t, while {h, 0} falls back to
    // the default type.
    if (words[1] != 0) {
        sub->mFileID.SetFileName(words[0], words[1]);
    } else {
        sub->mFileID.SetFileName(words[0], kModelType);
    }
    gRillAssetManager.AssetClientAdd(&sub->mAsset, &sub->mFileID);
    return sub;
}

void cModelSkinManager::Destroy(cModelSkin* skin) {
    if (skin == nullptr) {
        return;
    }
    cModelSkinManager& m = mSingleton;
    // The loop ends because DetachParent takes the head off this list. The subordinates are only
    // let go; each still needs its own Destroy.
    while (skin->mpSubordinates != nullptr) {
        skin->mpSubordinates->DetachParent();
    }
    gRillAssetManager.AssetClientRemove(&skin->mAsset);
    cModelSkinManager::Unlink(cModelSkinManager::ListOf(skin), skin);
    if (skin->mpFadeModel != nullptr) {
        skin->mpFadeModel->Clean();
        // The model sits in allocator memory, so its destructor is run by hand before the block is
        // returned.
        skin->mpFadeModel->~cModelRender();
        m.mpBaseAllocator->Free(skin->mpFadeModel, sizeof(cModelRender));
        skin->mpFadeModel = nullptr;
    }
    skin->DeInit();
    // Cleared so that the debug target does not point at freed memory.
    if (m.mpDebugTarget == skin) {
        m.mpDebugTarget = nullptr;
    }
    skin->~cModelSkin();
    m.mAllocator.Free(skin, sizeof(cModelSkin));
    --sLive;
}

// Subordinates are not part of sLive, so the count is left alone here, as it is in
// CreateSubordinate.
void cModelSkinManager::Destroy(cModelSkinSubordinate* subordinate) {
    if (subordinate == nullptr) {
        return;
    }
    subordinate->DetachParent();
    gRillAssetManager.AssetClientRemove(&subordinate->mAsset);
    subordinate->DeInitBase();
    subordinate->~cModelSkinSubordinate();
    mSingleton.mpBaseAllocator->Free(subordinate, sizeof(cModelSkinSubordinate));
}

void cModelSkinManager::SetNode(cModelSkin* skin, const char* nodeName, const char* bonesVarName, const char* blendsVarName,
                                const cTime& time) {
    if (skin != nullptr) skin->SetNode(nodeName, bonesVarName, blendsVarName, time);
}
