/*
 * Prepares the records through which the animation runtime plays motion on an instance, and takes
 * them down again. A primary record is set up first, since a secondary one copies its event sink
 * and parent object from it and joins the end of its `next` chain. Both own a separate matrix
 * buffer from the runtime's allocator, which the release hands back.
 */
#include "presentation/AnimManager/CCTUtils.h"

#include <cstring>

#include "Allocator/IAllocator.h"
#include "Allocator/TagValuePair.h"
#include "Common/PlatformTrace.h"
#include "kettra_rt_cct/CCTRuntime.h"
#include "kettra_rt_cct/ChrCntlFrame.h"
#include "kettra_rt_cct/ChrCntlInstance.h"

namespace CCTUtils {

namespace {

using BoneMatrix = f32[4][4];

// `count` identity matrices from the runtime's allocator, or null (with a trace) when none can be had.
BoneMatrix* NewBoneMatrices(s32 count) {
    Zeph::Allocator::IAllocator* allocator = Zeph::CCT::Character_GetAllocator();
    // A null result leaves the view set up but without matrices; callers here pass it on
    // unchecked.
    if (count <= 0 || allocator == nullptr) {
        return nullptr;
    }
    const Zeph::TagValuePair tag(Zeph::kTagAllocationName, static_cast<const void*>("CCT::SetupAnimViewInfo::BoneMatrices"));
    // Each matrix takes 64 bytes, so 60 bones need 3840.
    auto* matrices = static_cast<BoneMatrix*>(allocator->Alloc(static_cast<u32>(count) * sizeof(BoneMatrix), tag));
    if (matrices == nullptr) {
        PlatformTrace("CCTUtils - WARNING no memory for %d bone matrices\n", count);
        return nullptr;
    }
    for (s32 i = 0; i < count; ++i) {
        for (s32 row = 0; row < 4; ++row) {
            for (s32 column = 0; column < 4; ++column) {
                matrices[i][row][column] = row == column ? 1.0f : 0.0f;
            }
        }
    }
    return matrices;
}

}  // namespace

void SetupAnimViewInfo(ChrCntl_AnimViewInfo_s* view, ChrCntl_ChrInfo_s* character, void* parentObject,
                       ICCTEventHandler* handler, s32 minBones, u32, const char*) {
    if (view == nullptr) {
        return;
    }
    *view = ChrCntl_AnimViewInfo_s{};
    view->character = character;
    view->pCCTEventHandler = handler;
    Character_InitAnimViewInfo(view, parentObject, character);
    // The runtime's initialisation starts the record afresh, sink included.
    view->pCCTEventHandler = handler;
    // The bone count is read only after the runtime's initialisation: 40 in the record against a
    // minimum of 60 gives 60 matrices.
    const s32 count = view->maxBones > minBones ? view->maxBones : minBones;
    view->boneMatrices = NewBoneMatrices(count);
}

void SetupSecondaryAnimViewInfo(ChrCntl_AnimViewInfo_s* secondary, ChrCntl_AnimViewInfo_s* primary,
                                ChrCntl_ChrInfo_s* character, const char*) {
    if (secondary == nullptr || primary == nullptr || secondary == primary) {
        return;
    }
    if (character == nullptr) {
        character = primary->character;
    }
    *secondary = ChrCntl_AnimViewInfo_s{};
    secondary->character = character;
    secondary->pCCTEventHandler = primary->pCCTEventHandler;
    Character_InitAnimViewInfo(secondary, primary->parentObject, character);
    secondary->pCCTEventHandler = primary->pCCTEventHandler;
    const s32 count = secondary->maxBones > primary->maxBones ? secondary->maxBones : primary->maxBones;
    secondary->boneMatrices = NewBoneMatrices(count);
    ChrCntl_AnimViewInfo_s* last = primary;
    // Stopping at `secondary` as well as at the end keeps a record that is already last in the
    // chain from being linked to itself.
    while (last->next != nullptr && last->next != secondary) {
        last = last->next;
    }
    last->next = secondary;
    ChrCntl_Secondary_ForceReset(secondary);
}

void DeinitAnimViewInfo(ChrCntl_AnimViewInfo_s* view) {
    if (view == nullptr) {
        return;
    }
    Character_DeInitAnimViewInfo(view);
    if (view->boneMatrices != nullptr) {
        if (Zeph::Allocator::IAllocator* allocator = Zeph::CCT::Character_GetAllocator()) {
            allocator->Free(view->boneMatrices, 0);
        }
        // Clearing the pointer keeps a second release from freeing the same buffer again.
        view->boneMatrices = nullptr;
    }
}

}  // namespace CCTUtils
