/*
 * Brings the render data channel up and down as one unit. PreInit first sets the allocators, then
 * the root node, then the types, and last the converter that links two of those types; each step
 * relies on the ones before it. PostDeInit detaches the converter, drops the type references and
 * frees the root. The state lives in statics shared with VODEZ and in the type tables, so a second
 * start depends on those pointers having been cleared.
 */
#include "Vodez/VodezModule.h"

#include <iterator>
#include <new>

#include "BrisaSmallAlloc.h"
#include "Common/PlatformTrace.h"
#include "Types/RenderFrameWorkTypes.h"
#include "Vodez/Vodez.h"

cVodezModule gVodezModule;
cVodezDbgDumper gVodezDbgDumper;
cVodezDbgDumper::PrintHook cVodezDbgDumper::msPrint = nullptr;

namespace {

// The effects runtime's sizes for the small-block allocator.
constexpr u32 kSmallAllocMainSize = 0x10000;
constexpr u32 kSmallAllocGrowthSize = 0x1000;

struct sBuiltInType {
    const char* mpName;
    const sVodezMember* mpMembers;
    u32 mSize;
    const iVodezInterpolator* mpInterpolator;
    const iVodezTypeDumper* mpDumper;
};

// A row's position is also its slot in cVodezDefaultTypes::mpTypes, because PreInit stores by the
// same index. The size matters to variables whose writer gives none: an interpolated cMatrix then
// takes 3 * 64 = 192 bytes of buffers.
const sBuiltInType kDefaultTypes[] = {
    {"S8", nullptr, 1, &gVodezType_S8, &gVodezTypeDumper_S8},
    {"U8", nullptr, 1, &gVodezType_U8, &gVodezTypeDumper_U8},
    {"S16", nullptr, 2, &gVodezType_S16, &gVodezTypeDumper_S16},
    {"U16", nullptr, 2, &gVodezType_U16, &gVodezTypeDumper_U16},
    {"S32", nullptr, 4, &gVodezType_S32, &gVodezTypeDumper_S32},
    {"U32", nullptr, 4, &gVodezType_U32, &gVodezTypeDumper_U32},
    {"FP32", nullptr, 4, &gVodezType_FP32, &gVodezTypeDumper_FP32},
    {"cMatrix", gVodezMembers_cMatrix, 64, &gVodezType_cMatrix, nullptr},
    {"cQuat", gVodezMembers_cQuat, 16, &gVodezType_cQuat, nullptr},
    {"cVector", gVodezMembers_cVector, 16, &gVodezType_cVector, nullptr},
};

}  // namespace

// A root or type that cannot be had leaves a null pointer behind; the result is MODULE_DONE either
// way.
int cVodezModule::PreInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    using namespace nRenderFrameWorkTypes;
    mpAllocator = allocator;
    VODEZ::mpAllocator = allocator;
    // The effects module brings the small-block allocator up first; a channel on its own brings it up here.
    if (BrisaSmallAlloc::mpPages == nullptr) {
        // Has to precede the root's allocation below. PostDeInit leaves the pages up, so a later
        // PreInit that still finds them skips this and keeps the flag.
        mbSmallAllocOwned = BrisaSmallAlloc::Init(allocator, kSmallAllocMainSize, kSmallAllocGrowthSize);
    }

    void* block = BrisaSmallAlloc::AlignedAlloc(sizeof(cVodezNode), alignof(cVodezNode));
    VODEZ::mpRoot = nullptr;
    if (block != nullptr) {
        // The empty parentheses zero all links and counts before Init runs.
        auto* root = new (block) cVodezNode();
        if (root->Init("ROOT")) {
            root->mRefCount = 1;
            // Published only once Init has succeeded, so the root is either complete or null.
            VODEZ::mpRoot = root;
        } else {
            BrisaSmallAlloc::AlignedDeAlloc(block);
        }
    }

    cVodezDefaultTypes& defaults = cVodezDefaultTypes::mSingleton;
    defaults.mpAllocator = allocator;
    for (cVodezType*& slot : defaults.mpTypes) {
        slot = nullptr;
    }
    for (u32 i = 0; i < std::size(kDefaultTypes); ++i) {
        const sBuiltInType& t = kDefaultTypes[i];
        defaults.mpTypes[i] = VODEZ::TypeCreate(t.mpName, t.mpMembers, t.mSize, t.mpInterpolator, t.mpDumper);
    }
    mpTypes[kSkinBones] = VODEZ::TypeCreate("cSkinBones", mSkinBonesMembers, sizeof(cSkinBones),
                                            &mSkinBonesInterpolator, nullptr);
    mpTypes[kSkinBlendShapes] = VODEZ::TypeCreate("cSkinBlendShapes", mSkinBlendShapesMembers,
                                                  sizeof(cSkinBlendShapes), &mSkinBlendShapesInterpolator, nullptr);
    mpTypes[kCameraUpdate] = VODEZ::TypeCreate("sCameraUpdate", mCameraUpdateMembers, sizeof(sCameraUpdate),
                                               &mCameraUpdateInterpolator, nullptr);

    cSkinBonesMatrixConverter& converter = mSkinBonesMatrixConverter;
    // Both types were created above, so the lookup by name finds them; each call adds a reference.
    converter.mpTypeSrc = VODEZ::TypeRegister("cSkinBones");
    converter.mpTypeDst = VODEZ::TypeRegister("cMatrix");
    converter.mpNext = nullptr;
    if (converter.mpTypeSrc != nullptr) {
        // Pushed at the head of the source type's list through the converter's own link, so it can
        // sit in one list only. Pushed again while still the head, it would point at itself.
        converter.mpNext = converter.mpTypeSrc->mpConverters;
        converter.mpTypeSrc->mpConverters = &converter;
    }

    gVodezDbgDumper.Init(allocator);
    return MODULE_DONE;
}

int cVodezModule::PostDeInit() {
    using namespace nRenderFrameWorkTypes;
    // Done while the module still holds its references, so the source type is alive when the
    // converter leaves its list.
    VODEZ::TypeConverterDetach(&mSkinBonesMatrixConverter);
    for (cVodezType*& type : mpTypes) {
        VODEZ::TypeUnRegister(type);
        type = nullptr;
    }
    for (cVodezType*& type : cVodezDefaultTypes::mSingleton.mpTypes) {
        if (type != nullptr) {
            VODEZ::TypeUnRegister(type);
            type = nullptr;
        }
    }
    if (VODEZ::mpRoot != nullptr) {
        VODEZ::mpRoot->DeInit();
        BrisaSmallAlloc::AlignedDeAlloc(VODEZ::mpRoot);
        VODEZ::mpRoot = nullptr;
    }
    return MODULE_DONE;
}

void cVodezModule::ResetForTests() {
    using namespace nRenderFrameWorkTypes;
    VODEZ::mpAllocator = nullptr;
    // Only pointers are dropped here, since following any of them would read memory that no longer
    // exists.
    VODEZ::mpRoot = nullptr;
    VODEZ::mpTypes = nullptr;
    for (cVodezType*& type : mpTypes) {
        type = nullptr;
    }
    for (cVodezType*& type : cVodezDefaultTypes::mSingleton.mpTypes) {
        type = nullptr;
    }
    mSkinBonesMatrixConverter.mpTypeSrc = nullptr;
    mSkinBonesMatrixConverter.mpTypeDst = nullptr;
    mSkinBonesMatrixConverter.mpNext = nullptr;
    if (mbSmallAllocOwned) {
        // A null page pointer is what makes PreInit set up the small-block allocator again.
        BrisaSmallAlloc::mpPages = nullptr;
        mbSmallAllocOwned = false;
    }
    mpAllocator = nullptr;
    ForgetCallsForTests();
}

void cVodezDbgDumper::Dump(const char* text) {
    if (text == nullptr) {
        return;
    }
    if (msPrint != nullptr) {
        msPrint(text);
    } else {
        // Passed as an argument, not as the format, so a '%' in a dumped value prints as it is.
        PlatformTrace("%s", text);
    }
}
