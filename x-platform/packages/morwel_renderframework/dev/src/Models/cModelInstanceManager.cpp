/*
 * Starts and stops the placed-model module, keeps its instances on a shown and a hidden list, and
 * sets their placement. An instance's hidden flag decides which list it belongs to, so flag and
 * list have to change together. Init registers the light pool's texture and material, which the
 * drawing code uses through the singleton, and PostDeInit releases them.
 */
#include "Models/cModelInstanceManager.h"

#include "Common/PlatformTrace.h"
#include "Models/cModelInstance.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"

cModelInstanceManager cModelInstanceManager::mSingleton;
bool gDoVisibilityCull = true;

namespace {
constexpr s16 kFXLightLayer = 144;
}  // namespace

int cModelInstanceManager::PreInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    // The record size is the host one: it holds pointers and the model, so it is larger than on the console.
    if (!mInstanceAllocator.Init("ModelInstanceManager", kRecordBytes, kSlots, allocator, cSlotAllocator::SFB_HEAPALLOC)) {
        // A failed pool is only traced; the fields below are still set and the module reports
        // done.
        PlatformTrace("ModelInstanceManager: no memory for the instance pool\n");
    }
    mpBaseAllocator = allocator;
    mpInstances = nullptr;
    mpHiddenInstances = nullptr;
    mBlobColour = 0x80808080u;
    mSilhouetteColour = 0x40000000u;
    mMipmapBias = 0.0f;
    mpDebugTarget = nullptr;
    return MODULE_DONE;
}

int cModelInstanceManager::Init() {
    mFXLightTexture = EngineTextureManager::Register_Texture("fx_light", 0xC0000);
    // The group comes first because the material below is registered into it.
    LayerManager::RegisterGroup(LayerManager::GROUP_DEFAULT_WORLD, LayerManager::LT_NONE);
    mFXLightImage = LayerManager::_Register_Material(mFXLightTexture, LayerManager::GROUP_DEFAULT_WORLD, kFXLightLayer, 0, 0,
                                                     LayerManager::LT_TRANSPARENT, nullptr);
    if (mFXLightImage != EngineMaterialManager::INVALID_MATERIAL_HANDLE) {
        if (EngineMaterial* m = EngineMaterialManager::MaterialGetFromId(mFXLightImage)) {
            // The pool is added to the surface by its alpha and writes no depth, so it hides
            // nothing drawn after it.
            m->rstate.set_alpha_mode(BLENDMODE_SRCALPHA_ADD_KEEP);
            m->rstate.set_frame_mask(alphamode_framemask_default[BLENDMODE_SRCALPHA_ADD_KEEP]);
            m->rstate.set_zwrite_enable(0);
        }
    }
    return MODULE_DONE;
}

int cModelInstanceManager::PostDeInit() {
    mInstanceAllocator.ReleaseTables();
    // The material goes before the texture it was made from, and each handle is reset so that a
    // second call releases nothing twice.
    if (mFXLightImage != EngineMaterialManager::INVALID_MATERIAL_HANDLE) {
        LayerManager::UnRegister_Material(mFXLightImage);
        mFXLightImage = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    }
    if (mFXLightTexture != 0) {
        EngineTextureManager::UnRegister_Texture(mFXLightTexture);
        mFXLightTexture = 0;
    }
    return MODULE_DONE;
}

// [SECTION] Lists and placement

void cModelInstanceManager::LinkHead(cModelInstance*& head, cModelInstance* instance) {
    // Both links are overwritten, so the instance must already be off its old list.
    instance->mpPrev = nullptr;
    instance->mpNext = head;
    if (head != nullptr) {
        head->mpPrev = instance;
    }
    head = instance;
}

// With a list of A then B, unlinking A makes B the head and clears B's back link. An instance that
// is on no list has null links and is not the head, so nothing changes.
void cModelInstanceManager::Unlink(cModelInstance*& head, cModelInstance* instance) {
    if (instance->mpPrev != nullptr) {
        instance->mpPrev->mpNext = instance->mpNext;
    } else if (head == instance) {
        head = instance->mpNext;
    }
    if (instance->mpNext != nullptr) {
        instance->mpNext->mpPrev = instance->mpPrev;
    }
    instance->mpNext = nullptr;
    instance->mpPrev = nullptr;
}

// Returns the head itself by reference, so that callers can change it; the answer follows the
// flag's present value.
cModelInstance*& cModelInstanceManager::ListOf(cModelInstance* instance) {
    cModelInstanceManager& m = cModelInstanceManager::mSingleton;
    return instance->mHiddenFlag != 0 ? m.mpHiddenInstances : m.mpInstances;
}

void cModelInstanceManager::SetLocator(cModelInstance* instance, const cMatrix& locator) {
    if (instance == nullptr) {
        return;
    }
    const cVector* rows[2][4] = {{&locator.GetAxisX(), &locator.GetAxisY(), &locator.GetAxisZ(), &locator.GetAxisW()},
                                 {&instance->mLocator.GetAxisX(), &instance->mLocator.GetAxisY(), &instance->mLocator.GetAxisZ(),
                                  &instance->mLocator.GetAxisW()}};
    for (u32 r = 0; r < 4; ++r) {
        const float dx = rows[0][r]->x - rows[1][r]->x;
        const float dy = rows[0][r]->y - rows[1][r]->y;
        const float dz = rows[0][r]->z - rows[1][r]->z;
        // The threshold is a squared distance, about 0.003 units per row: a move of 0.003 gives
        // 0.000009 and keeps the cell mask, 0.004 gives 0.000016 and flags it. The locator is
        // stored either way.
        if (dx * dx + dy * dy + dz * dz > 0.00001f) {
            instance->mCellMaskUpdateRequired = true;
            break;
        }
    }
    instance->mLocator = locator;
}

void cModelInstanceManager::SetHiddenFlag(cModelInstance* instance, u32 flag) {
    if (instance == nullptr || static_cast<u16>(flag) == instance->mHiddenFlag) {
        return;
    }
    // ListOf reads the flag, so the instance must leave its old list before the flag changes and
    // join the new one after.
    Unlink(ListOf(instance), instance);
    instance->mHiddenFlag = static_cast<u16>(flag);
    LinkHead(ListOf(instance), instance);
}
