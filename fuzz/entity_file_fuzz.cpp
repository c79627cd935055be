// Entity files of any shape through the "Entity" asset handler, for a test type and every type of the
// program's list: Init, the stream's preparation (bind the references, make the entity live), three
// updates, then DeInit when Init took the file (the asset system de-initialises nothing else). The file
// ends a console-memory block whose rest is poisoned, so any access outside it is caught. Afterwards no
// entity and no waiting reference may remain.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "Memory/PlatformResource.h"
#include "Stream/Stream.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/HybridKinds.h"
#include "hybrid_system/HybridLoader.h"
#include "hybrid_system/HybridManager.h"
#include "hybrid_system/HybridTypeList.h"
#include "platform/console_memory.h"
#include "platform/sanitizer.h"
#include "plugins/physics/PluginPhysics.h"

namespace {

// Defines a test entity and plugin, registers them once beside the program's own types, and runs
// each input against them. The attribute tables tie the tag names in a file to offsets in the seed
// structs, so a seed field, its table entry and the registered seed size have to change together.
// The stream buffer and the file block are kept for the whole process; the entry function resets
// the first and poisons the second anew for each input, so what one input allocated takes no room
// from the next.
constexpr std::uint32_t kBlock = 1u << 20;
constexpr std::uint32_t kEntityMemory = 1u << 20;

struct FuzzPluginSeed : HybridPluginSeed {
    Zeph::Endian::BigU32 mValue;
};
// The first number of the entry is the field's size in bytes, and an empty entry closes the list.
constexpr HybridAttributeEntry kFuzzPluginTags[] = {{4, 0, offsetof(FuzzPluginSeed, mValue), 0, "Value"}, {}};
constexpr HybridAttributeTable kFuzzPluginTable(kFuzzPluginTags);

class FuzzPlugin : public HybridPlugin {
public:
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }
    // The cast relies on gFuzzPluginInfo, which registers sizeof(FuzzPluginSeed) as this type's
    // seed size.
    void Init(HybridPluginSeed* seed) override { mValue = static_cast<FuzzPluginSeed*>(seed)->mValue; }
    u32 mValue = 0;
    // Its address is handed to gFuzzPluginInfo, and GetTypeID reports whatever is stored here.
    static inline u32 mBaseID = 0;
};
HybridPluginInfo gFuzzPluginInfo("PluginGroper", &FuzzPlugin::mBaseID, ePLUGIN_GROPER, sizeof(FuzzPlugin),
                                 sizeof(FuzzPluginSeed), &kFuzzPluginTable, nullptr);

struct FuzzSeed : HybridSeed {
    Zeph::Endian::BigU32 mValue;
    Ptr32<const char> mText;
    HybridRefArray mRefs;
    Zeph::Endian::BigF32 mVector[4];
};
// Flags lies in the base seed, yet its offset also holds in FuzzSeed, which derives from it.
constexpr HybridAttributeEntry kFuzzTags[] = {
    {4, 0, offsetof(FuzzSeed, mValue), 0, "Value"},
    {4, 1, offsetof(FuzzSeed, mText), 1, "Text"},
    {8, 0, offsetof(FuzzSeed, mRefs), 2, "Refs"},
    {16, 0, offsetof(FuzzSeed, mVector), 3, "Vector"},
    {4, 0, offsetof(HybridSeed, mFlags), 4, "Flags"},
    {},
};
constexpr HybridAttributeTable kFuzzTable(kFuzzTags);

// Reads everything its seed gave it, as a real type would.
class FuzzEntity : public Hybrid {
public:
    void Init(HybridSeed* seed) override {
        const auto* own = static_cast<FuzzSeed*>(seed);
        // With Value 1, a first vector component of 1 and the text "hello", the sum is 1 + 1 + 5 =
        // 7 before the references are added.
        mSum = own->mValue + own->mVector[0].Get();
        // The text is optional: a null pointer adds nothing.
        if (const char* text = own->mText.Get()) {
            mSum += static_cast<float>(std::strlen(text));
        }
        for (u32 i = 0; i < own->mRefs.Count(); ++i) {
            // Only the low byte of the hash counts, so a hash of 0x1234 adds 0x34, which is 52.
            mSum += static_cast<float>(own->mRefs.At(i)->GetHash() & 0xFF);
        }
    }
    FuzzPlugin mPlugin0;
    PluginPhysics mPhysics;
    FuzzPlugin mPlugin1;
    float mSum = 0.0f;
    static inline u32 mBaseID = 0;
    static HybridPluginOffset sOffsets[4];
    static HybridInfo sInfo;
};
// Defined outside the class because offsetof needs the complete type. The physics plugin sits
// between two plugins of the same kind, and the fourth slot holds the end marker, so another
// plugin needs a larger array.
HybridPluginOffset FuzzEntity::sOffsets[4] = {HybridPluginEntry(offsetof(FuzzEntity, mPlugin0), ePLUGIN_GROPER),
                                              HybridPluginEntry(offsetof(FuzzEntity, mPhysics), ePLUGIN_PHYSICS),
                                              HybridPluginEntry(offsetof(FuzzEntity, mPlugin1), ePLUGIN_GROPER),
                                              kHybridPluginTableEnd};
HybridInfo FuzzEntity::sInfo{"HybridFuzz", HybridConstruct<FuzzEntity>, sOffsets, &mBaseID, sizeof(FuzzEntity),
                             sizeof(FuzzSeed), &kFuzzTable, nullptr};

void Quiet(void*, const char*) {}

// Runs once. The stream buffer is described before the stream's Init, and the types are registered
// before the manager's PreInit.
SAS::StreamBuffer* SetUp() {
    SAS::Stream& stream = SAS::Stream::msSingleton;
    stream.SetStreamBufferNum(1);
    stream.SetStreamBuffer(0, kEntityMemory, SAS::BUFFERTYPE_MAIN, nullptr);
    stream.Init();
    PlatformResource::SetCurrentContext(0);
    HybridRegisterTypeList();
    gFuzzPluginInfo.Register();
    FuzzEntity::sInfo.Register();
    gHybridManager.PreInit(Morwel::GlobalAllocator::GetSingleton());
    HybridRef_ClearPending();
    return stream.GetStreamBuffer(SAS::StreamBufferId(0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SAS::StreamBuffer* buffer = SetUp();
    static u8* block = static_cast<u8*>(OSAllocFromMEM2ArenaLo(kBlock, 32));
    // An input of exactly kBlock bytes is still taken: it fills the block and leaves nothing to
    // poison.
    if (size > kBlock) {
        return 0;
    }
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    // Rewinds the buffer's allocation area to its start with nothing used, so every input has the
    // full kEntityMemory to allocate from.
    buffer->mBufferBSS = buffer->mBuffer;
    buffer->mLengthBSS = kEntityMemory;
    buffer->mBufferBSS_AllocCurr = buffer->mBuffer;
    buffer->mBufferBSS_AllocBytes = 0;

    const u32 fileSize = static_cast<u32>(size);
    // Places the file flush with the block's end: a 100-byte input starts at offset 1048576 - 100
    // = 1048476.
    u8* file = block + kBlock - fileSize;
    Platform::PoisonMemory(block, kBlock - fileSize);
    Platform::UnpoisonMemory(file, fileSize);
    std::memcpy(file, data, fileSize);

    char* asset = reinterpret_cast<char*>(file);
    const bool taken = gHybridAssetHandler.Init(asset, fileSize, nullptr);
    // Runs even when Init refused the file, as do the updates below.
    gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
    for (s32 step = 1; step <= 3; ++step) {
        // The three updates run at times 120, 240 and 360.
        gHybridManager.SimUpdate(cTime(step * 120));
    }
    if (taken) {
        cRillFileIdentifier id;
        id.SetFileName(u32{0}, "Entity");
        gHybridAssetHandler.DeInit(asset, 0, &id);
    }

    if (gHybridManager.mpHybridList[0] != nullptr || gHybridManager.mpHybridList[1] != nullptr) {
        std::abort();  // an entity outlived its asset
    }
    for (u32 bucket = 0; bucket < 256; ++bucket) {
        if (HybridRef_PendingBucket(bucket) != nullptr) {
            std::abort();  // a reference outlived its asset
        }
    }
    // Leaves the whole block accessible between inputs, since the next file may be longer and
    // start earlier.
    Platform::UnpoisonMemory(block, kBlock);
    return 0;
}
