// Entity files: seeds from file values, references, names, damaged files, and entity assets streamed
// from a disc folder into live entities and out again.
#include <functional>

#include "../../../../x-platform/packages/morwel_SAS/tests/sas_streaming_fixture.h"
#include "Common/PlatformTraceCapture.h"
#include "hybrid_fixture.h"
#include "testing/entity_file_writer.h"
#include "test_entity_type.h"

namespace {

using namespace HybridTest;
using Testing::EntityFileWriter;
using Strings = std::vector<std::string>;

// A type whose seeds do not fit the 16,384-byte seed buffer.
class HugeEntity : public TestEntityType<HugeEntity> {
public:
    static constexpr const char* kTypeName = "HybridHuge";
    static constexpr u32 kSeedSize = 17000;
};

// A type that writes over 8 bytes of its file where its text lies, as kinds that keep caches in their
// file's data do.
struct ScribblerSeed : HybridSeed {
    Ptr32<const char> mText;
};
constexpr HybridAttributeEntry kScribblerTags[] = {{4, 1, offsetof(ScribblerSeed, mText), 0, "Text"}, {}};
constexpr HybridAttributeTable kScribblerTable(kScribblerTags);
class Scribbler : public TestEntityType<Scribbler> {
public:
    void Init(HybridSeed* seed) override {
        if (const char* text = static_cast<ScribblerSeed*>(seed)->mText.Get()) {
            std::memset(const_cast<char*>(text), 0xFF, 8);
        }
    }
    static constexpr const char* kTypeName = "HybridScribbler";
    static constexpr u32 kSeedSize = sizeof(ScribblerSeed);
    static constexpr const HybridAttributeTable* kAttributes = &kScribblerTable;
};

class HybridLoaderTest : public HybridFixture {
protected:
    void RegisterTypes() override {
        HybridFixture::RegisterTypes();
        HugeEntity::sInfo.Register();
        Scribbler::sInfo.Register();
    }

    // The file in console memory, as a loaded stream holds it.
    char* Place(const std::vector<u8>& bytes) {
        auto* data = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()), 4));
        std::memcpy(data, bytes.data(), bytes.size());
        return data;
    }
    bool Load(char* data, u32 size) { return gHybridAssetHandler.Init(data, size, nullptr); }
    char* Load(const std::vector<u8>& bytes, bool expected = true) {
        char* data = Place(bytes);
        EXPECT_EQ(Load(data, static_cast<u32>(bytes.size())), expected);
        return data;
    }
    static bool Unload(char* data, const char* assetName) {
        cRillFileIdentifier id;
        id.SetFileName(assetName, "Entity");
        return gHybridAssetHandler.DeInit(data, 0, &id);
    }
    static TestEntity* Find(const char* name) {
        return static_cast<TestEntity*>(gHybridManager.GetpHybridFromEntityName(name, 0));
    }
    static u32 EntityCount() {
        return static_cast<u32>(Names(HybridManager::eLIST_ACTIVE).size() + Names(HybridManager::eLIST_INACTIVE).size());
    }
};

// Without names, fix-ups or references a file makes an entity of its type with the type's defaults and
// the stored matrix; a name comes from the file's text.
TEST_F(HybridLoaderTest, PlainFilesMakeEntitiesWithDefaults) {
    EntityFileWriter plain("HybridTestEntity");
    plain.Unnamed().Translation(4.0f, 5.0f, 6.0f);
    const std::vector<u8> bytes = plain.Build();
    ASSERT_EQ(Zeph::Endian::big_get(bytes.data() + 4, 4), 0u) << "no fix-ups";
    Load(bytes);
    Hybrid* entity = gHybridManager.mpHybridList[0];
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->mTypeID, TestEntity::mBaseID);
    EXPECT_EQ(static_cast<TestEntity*>(entity)->mValue, 7u);
    EXPECT_EQ(entity->mPosition.GetAxisW().z, 6.0f);
    EXPECT_EQ(entity->mpEntityName, nullptr);

    EntityFileWriter named("HybridTestEntity");
    named.Name("Crate");
    char* data = Load(named.Build());
    TestEntity* crate = Find("Crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->mpEntityName, data + named.GetLayout().nameOffset) << "the name stays in the file";
    EXPECT_EQ(crate->mPosition.GetAxisW().z, 0.0f);
    EXPECT_TRUE(Unload(data, "Crate"));
    EXPECT_EQ(Find("Crate"), nullptr);
}

// Field values land in the seed by name hash: a value longer than its field copies only the field and
// the next record still follows; a value shorter than its field is skipped; unknown fields and plugins
// are skipped; plugin blocks find their seeds by kind and ordinal in any order.
TEST_F(HybridLoaderTest, AttributesAndPluginBlocks) {
    EntityFileWriter writer("HybridTestEntity");
    writer.Name("Crate")
        .U32("Value", 42)
        .Text("Text", "hello")
        .Raw(ELFHASH::BuildHash("Streamed"), {0, 0, 0, 5, 0xAA, 0xBB, 0xCC, 0xDD})
        .U32("Streamed?", 9)
        .Raw(ELFHASH::BuildHash("Band"), {0, 2})
        .U32("NoSuchField", 1)
        .U32("FilterFlags", 0x400)
        .Plugin("PluginGroper", 1)
        .U32("Value", 11)
        .Plugin("PluginNope", 0)
        .U32("Value", 99)
        .Plugin("PluginGroper", 0)
        .U32("Value", 10)
        .Plugin("PluginAudio", 0)
        .U32("Value", 98)
        .Plugin("PluginRender", 0)
        .U32("Value", 3);
    char* data = Load(writer.Build());
    TestEntity* crate = Find("Crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->mValue, 42u);
    EXPECT_STREQ(crate->mText, "hello");
    EXPECT_GT(crate->mText, data);
    EXPECT_EQ(crate->mStreamed, 5u);
    EXPECT_EQ(crate->mStreamedQ, 9u);
    EXPECT_EQ(crate->mPriority, 0) << "a two-byte value does not fill the four-byte band";
    EXPECT_EQ(crate->mFlags, 0x400u);
    EXPECT_EQ(crate->mGroper0.mSeedValue, 10u);
    EXPECT_EQ(crate->mGroper1.mSeedValue, 11u);
    EXPECT_EQ(crate->mRender.mSeedValue, 3u);
}

// Reference slots become live references at once: one naming an entity not yet there waits and binds
// when that entity becomes live; seed fields that point at slots point at those references. Unloading
// releases them.
TEST_F(HybridLoaderTest, ReferenceSlotsWaitAndBind) {
    EntityFileWriter door("HybridTestEntity");
    door.Name("Door").Reference("Key").Reference("Lock").References("Refs", 0, 2);
    char* doorData = Load(door.Build());
    TestEntity* doorEntity = Find("Door");
    ASSERT_NE(doorEntity, nullptr);
    ASSERT_EQ(doorEntity->mRefs.Count(), 2u);
    HybridRef* key = doorEntity->mRefs.At(0);
    EXPECT_EQ(key->GetHash(), ELFHASH::BuildHash("Key"));
    EXPECT_EQ(key->GetpHybrid(), nullptr);
    EXPECT_EQ(doorEntity->mRefs.At(1)->GetHash(), ELFHASH::BuildHash("Lock"));

    EntityFileWriter keyFile("HybridTestEntity");
    keyFile.Name("Key");
    Load(keyFile.Build());
    EXPECT_EQ(key->GetpHybrid(), nullptr) << "binds when live";
    gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
    EXPECT_EQ(key->GetpHybrid(), Find("Key"));

    EXPECT_TRUE(Unload(doorData, "Door"));
    EXPECT_EQ(OutsideReferences(Find("Key")), 0u) << "the door's references let go";
}

// An entity is created once per name: the second asset of a name (or of a colliding hash) is refused,
// and unloading it leaves the first asset's entity alone.
TEST_F(HybridLoaderTest, SecondAssetOfANameDestroysNothing) {
    const std::pair<const char*, const char*> cases[] = {{"Crate", "Crate"}, {"aq", "ba"}};
    for (const auto& [first, second] : cases) {
        SCOPED_TRACE(second);
        EntityFileWriter a("HybridTestEntity");
        a.Name(first);
        EntityFileWriter b("HybridTestEntity");
        b.Name(second).Reference("Other");
        char* firstData = Load(a.Build());
        char* secondData = Load(b.Build(), false);
        EXPECT_EQ(EntityCount(), 1u);
        Morwel::PlatformTraceCapture trace;
        EXPECT_FALSE(Unload(secondData, second));
        EXPECT_TRUE(trace.Contains("not found"));
        EXPECT_EQ(HybridRef_PendingBucket(ELFHASH::BuildHash("Other") & 0xFF), nullptr) << "its references went";
        ASSERT_NE(Find(first), nullptr);
        EXPECT_TRUE(Unload(firstData, first));
        EXPECT_EQ(EntityCount(), 0u);
    }
}

// A file refused once its references are built (a name in use, no room left for the entity) lets go of
// them at once: the asset system never de-initialises an asset whose Init failed, and the references
// live in the file's memory, which the next stream reuses.
TEST_F(HybridLoaderTest, RefusedFilesKeepNoReference) {
    // Room for the file's record and its two references, not for the entity.
    constexpr u32 kRoom = 2 * sizeof(HybridRef) + 64;
    static_assert(sizeof(TestEntity) > kRoom);
    const struct {
        const char* why;
        const char* name;
        u32 roomLeft;  // bytes left in the stream buffer: 0 leaves it as it is
        const char* diagnostic;
    } cases[] = {{"name in use", "Key", 0, "an entity named Key exists already"},
                 {"no room for the entity", "Door", kRoom, "no memory for a HybridTestEntity"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EntityFileWriter key("HybridTestEntity");
        key.Name("Key");
        char* keyData = Load(key.Build());
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        ASSERT_NE(Find("Key"), nullptr);
        if (c.roomLeft != 0) {
            SAS::StreamBuffer* buffer = SAS::Stream::msSingleton.GetStreamBuffer(SAS::StreamBufferId(0));
            buffer->mBufferBSS_AllocBytes = buffer->mLengthBSS - c.roomLeft;
            buffer->mBufferBSS_AllocCurr = buffer->mBufferBSS + buffer->mBufferBSS_AllocBytes;
        }

        EntityFileWriter refused("HybridTestEntity");
        refused.Name(c.name).Reference("Key").Reference("Other");
        const std::vector<u8> bytes = refused.Build();
        Morwel::PlatformTraceCapture refusal;
        char* data = Load(bytes, false);
        EXPECT_TRUE(refusal.Contains(c.diagnostic)) << refusal.Text();
        EXPECT_EQ(OutsideReferences(Find("Key")), 0u) << "no reference bound to the live entity";
        EXPECT_EQ(HybridRef_PendingBucket(ELFHASH::BuildHash("Other") & 0xFF), nullptr) << "none waiting";
        Morwel::PlatformTraceCapture trace;
        EXPECT_FALSE(Unload(data, c.name));
        EXPECT_TRUE(trace.Contains("not found")) << trace.Text();
        EXPECT_EQ(EntityCount(), 1u);
        EXPECT_TRUE(Unload(keyData, "Key"));
    }
}

// Every damaged file is refused with one diagnostic line, before anything is registered or created.
TEST_F(HybridLoaderTest, DamagedFilesAreRefused) {
    EntityFileWriter writer("HybridTestEntity");
    writer.Name("Crate").Reference("Key").U32("Value", 1).Text("Text", "hi").References("Refs", 0, 1).Plugin("PluginRender", 0).U32("Value", 2);
    const std::vector<u8> good = writer.Build();
    const EntityFileWriter::Layout layout = writer.GetLayout();
    const u32 size = static_cast<u32>(good.size());
    const auto put = [](std::vector<u8>& bytes, std::size_t offset, u32 value) { Zeph::Endian::big_put(&bytes[offset], value, 4); };
    const std::size_t textWord = layout.pointerWords[1];
    const std::size_t refsWord = layout.pointerWords[2];

    struct Case {
        const char* name;
        std::function<void(std::vector<u8>&)> damage;
    };
    const Case cases[] = {
        {"shorter than the header", [](std::vector<u8>& b) { b.resize(99); }},
        {"bad magic", [](std::vector<u8>& b) { b[3] = 0x02; }},
        {"fix-up table outside", [&](std::vector<u8>& b) { put(b, 8, size); }},
        {"too many fix-ups", [&](std::vector<u8>& b) { put(b, 4, 0x40000000u); }},
        {"reference table outside", [&](std::vector<u8>& b) { put(b, 16, size - 10); }},
        {"fix-up past the end", [&](std::vector<u8>& b) { put(b, layout.fixupOffset, size); }},
        {"fix-up into the header", [&](std::vector<u8>& b) { put(b, layout.fixupOffset, 28); }},
        {"fix-up into a slot", [&](std::vector<u8>& b) { put(b, layout.fixupOffset, static_cast<u32>(layout.referenceOffset)); }},
        {"fix-up listed twice", [&](std::vector<u8>& b) { put(b, layout.fixupOffset + 4, 24); }},
        {"pointer past the end", [&](std::vector<u8>& b) { put(b, 24, size + 4); }},
        {"pointer into a slot's middle", [&](std::vector<u8>& b) { put(b, textWord, static_cast<u32>(layout.referenceOffset) + 4); }},
        {"name without its end", [&](std::vector<u8>& b) { b.push_back('x'); put(b, 24, size); }},
        {"unknown type", [](std::vector<u8>& b) { Zeph::Endian::big_put(&b[28], 0x1234, 4); }},
        {"huge seeds", [](std::vector<u8>& b) { Zeph::Endian::big_put(&b[28], ELFHASH::BuildHash("HybridHuge"), 4); }},
        {"too many attributes", [](std::vector<u8>& b) { Zeph::Endian::big_put(&b[96], 1000, 4); }},
        {"value past the end", [&](std::vector<u8>& b) { put(b, layout.recordOffsets[0] + 4, 0xFFFFFF00u); }},
        {"too many plugin blocks", [&](std::vector<u8>& b) { put(b, layout.pluginCountOffset, 5); }},
        {"plugin records past the end", [&](std::vector<u8>& b) { put(b, layout.pluginCountOffset + 12, 1000); }},
        {"text that is not a pointer", [&](std::vector<u8>& b) { put(b, 4, 1); }},
        {"array longer than the slots", [&](std::vector<u8>& b) { put(b, refsWord - 4, 2); }},
        {"references pointing at a text", [&](std::vector<u8>& b) { put(b, refsWord, Zeph::Endian::big_get(&good[textWord], 4)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> bytes = good;
        c.damage(bytes);
        Morwel::PlatformTraceCapture trace;
        char* data = Load(bytes, false);
        EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
        EXPECT_EQ(EntityCount(), 0u);
        EXPECT_EQ(HybridRef_PendingBucket(ELFHASH::BuildHash("Key") & 0xFF), nullptr);
        EXPECT_FALSE(Unload(data, "Crate"));
    }
    // The good file loads.
    Load(good);
    EXPECT_EQ(EntityCount(), 1u);
}

// What an entity does to its file's bytes once made leaves the next file's checks alone: here the first
// entity writes over its own fix-up table, and the next file, whose name word no fix-up lists, is still
// refused rather than having its raw word taken for a bound pointer.
TEST_F(HybridLoaderTest, AnEntityWritingOverItsFixupsLeavesTheNextFileChecked) {
    EntityFileWriter scribbler("HybridScribbler");
    scribbler.Name("Scribbler").Text("Text", "cache");
    std::vector<u8> first = scribbler.Build();
    const EntityFileWriter::Layout layout = scribbler.GetLayout();
    ASSERT_EQ(layout.pointerWords, (std::vector<std::size_t>{24, layout.pointerWords[1]})) << "the name, then the text";
    ASSERT_EQ(first[layout.fixupOffset], 0u) << "the table's first byte ends the text at once";
    Zeph::Endian::big_put(&first[layout.pointerWords[1]], static_cast<u32>(layout.fixupOffset), 4);
    char* data = Load(first);
    EXPECT_EQ(Zeph::Endian::big_get(data + layout.fixupOffset, 4), 0xFFFFFFFFu) << "the entity wrote over the table";

    EntityFileWriter unlisted("HybridTestEntity");
    std::vector<u8> second = unlisted.Name("Second").Build();
    Zeph::Endian::big_put(&second[4], 0, 4);  // no fix-ups: the name word is not a pointer of the file
    Morwel::PlatformTraceCapture trace;
    Load(second, false);
    EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
    EXPECT_TRUE(trace.Contains("the entity name is not a text of the file")) << trace.Text();
    EXPECT_EQ(Find("Second"), nullptr);
}

// A type's seed chain must fit the buffer it is built in (16,384 bytes for the loader's): a longer one
// is refused before anything is written. The huge type's chain is 17,008 + 4 bytes.
TEST_F(HybridLoaderTest, SeedChainsLongerThanTheBufferAreRefused) {
    constexpr u32 kChain = 17008 + 4;
    std::vector<u8> storage(kChain + 64 + 16, 0xAB);
    auto* buffer = reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(storage.data()) + 15) & ~std::uintptr_t{15});
    const struct {
        u32 capacity;
        bool fits;
    } cases[] = {{kHybridSeedBufferSize, false}, {kChain - 1, false}, {kChain, true}};
    for (const auto& c : cases) {
        std::fill(storage.begin(), storage.end(), 0xAB);
        const HybridInfo* info = CreateHybridSeed(HugeEntity::sInfo.mNameHash, reinterpret_cast<HybridSeed*>(buffer), c.capacity);
        EXPECT_EQ(info != nullptr, c.fits) << c.capacity;
        const u8* written = std::find_if(buffer, buffer + kChain + 64, [](u8 b) { return b != 0xAB; });
        if (!c.fits) {
            EXPECT_EQ(written, buffer + kChain + 64) << "nothing written for capacity " << c.capacity;
        } else {
            EXPECT_EQ(reinterpret_cast<const HybridSeedHeader*>(buffer)->mSize, 17008u);
            u32 end = 0;
            std::memcpy(&end, buffer + kChain - 4, sizeof end);
            EXPECT_EQ(end, static_cast<u32>(eHYBRIDSEED_END)) << "the end word closes the chain";
            EXPECT_EQ(buffer[kChain], 0xAB) << "nothing past the chain";
        }
    }
}

// [SECTION] Through the streaming system

// An asset stream from the disc folder: its entity assets become entities when the stream is loaded,
// live when it is prepared, and go (their references parked first) when it unloads.
class HybridStreamingTest : public SasTest::StreamingFixture {
protected:
    void SetUp() override {
        StreamingFixture::SetUp();
        ResetEntities();
        HybridRegisterTypeList();
        TestEntity::sInfo.Register();
        RenderPlugin::sInfo.Register();
        GroperPlugin::sInfo.Register();
        gHybridManager.PreInit(Morwel::GlobalAllocator::GetSingleton());
        HybridAssetHandlerAdd();
        SAS::Stream::msSingleton.mProcessStreamLoadedNotifications = [](SAS::StreamBufferId& id) {
            gHybridManager.StreamPrepareCallback(id);
        };
        SAS::Stream::msSingleton.mProcessStreamPreStartUnloadNotifications = [](SAS::StreamBufferId& id) {
            gHybridManager.DeferrForUnload_Hybrids(id);
        };
        DefineSlots({{SAS::SlotGroupId("SSGEntities"), 950, 0x10000, 1, 0, 0}});
        slot = SlotOf("SSGEntities", 0);
    }
    void TearDown() override {
        HybridAssetHandlerRemove();
        ResetEntities();
        StreamingFixture::TearDown();
    }

    SAS::Slot* slot = nullptr;
};

TEST_F(HybridStreamingTest, EntityAssetsStreamInAndOut) {
    Testing::AssetFileWriter stream;
    EntityFileWriter lamp("HybridTestEntity");
    lamp.Name("Lamp").Reference("Switch").References("Refs", 0, 1).U32("Value", 3);
    EntityFileWriter lightSwitch("HybridTestEntity");
    lightSwitch.Name("Switch").Translation(1.0f, 0.0f, 0.0f);
    stream.Group("Entity").Asset("Lamp.ent", "Entity", lamp.Build()).Asset("Switch.ent", "Entity", lightSwitch.Build());
    WriteStream("Zone.rpk", stream);

    ASSERT_TRUE(SAS::SlotLoad(slot->GetSlotId(), "Zone.str", nullptr, nullptr));
    ASSERT_TRUE(StepUntil([this] { return !slot->IsBusy(); }));
    auto* lampEntity = static_cast<TestEntity*>(gHybridManager.GetpHybridFromEntityName("Lamp", 0));
    Hybrid* switchEntity = gHybridManager.GetpHybridFromEntityName("Switch", 0);
    ASSERT_NE(lampEntity, nullptr);
    ASSERT_NE(switchEntity, nullptr);
    EXPECT_EQ(lampEntity->mValue, 3u);
    EXPECT_FALSE(lampEntity->IsDeferred()) << "the stream-loaded notification made it live";
    EXPECT_EQ(lampEntity->mbufferId, slot->GetStreamBufferId().mStreamIndex);
    HybridRef* reference = lampEntity->mRefs.At(0);
    EXPECT_EQ(reference->GetpHybrid(), switchEntity);
    u8* buffer = SAS::Stream::msSingleton.GetpBuffer(slot->GetStreamBufferId());
    EXPECT_GE(reinterpret_cast<u8*>(lampEntity), buffer);
    EXPECT_LT(reinterpret_cast<u8*>(lampEntity), buffer + 0x10000) << "entities live in the stream buffer";

    SAS::SlotUnload(slot->GetSlotId());
    ASSERT_TRUE(StepAndRenderUntilIdle());
    for (int i = 0; i < 10; ++i) {
        Step();
        RenderFrame();
    }
    EXPECT_EQ(gHybridManager.mpHybridList[0], nullptr);
    EXPECT_EQ(gHybridManager.mpHybridList[1], nullptr);
    EXPECT_EQ(gHybridManager.GetpHybridFromEntityNameHash(ELFHASH::BuildHash("Lamp")), nullptr);
}

// A refused entity asset (its name is taken by the stream's first one) is never de-initialised by the
// asset system; streaming the same buffer out and in again must find no reference of it left behind.
TEST_F(HybridStreamingTest, ARefusedEntityAssetLeavesNoReferenceInTheReusedBuffer) {
    Testing::AssetFileWriter stream;
    EntityFileWriter crate("HybridTestEntity");
    crate.Name("Crate");
    EntityFileWriter copy("HybridTestEntity");
    copy.Name("Crate").Reference("Crate").Reference("Lid");
    stream.Group("Entity").Asset("Crate.ent", "Entity", crate.Build()).Asset("Copy.ent", "Entity", copy.Build());
    WriteStream("Zone.rpk", stream);

    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(SAS::SlotLoad(slot->GetSlotId(), "Zone.str", nullptr, nullptr));
        ASSERT_TRUE(StepUntil([this] { return !slot->IsBusy(); }));
        const auto* live = static_cast<TestEntity*>(gHybridManager.GetpHybridFromEntityName("Crate", 0));
        ASSERT_NE(live, nullptr);
        ASSERT_EQ(OutsideReferences(live), 0u);
        ASSERT_EQ(HybridRef_PendingBucket(ELFHASH::BuildHash("Lid") & 0xFF), nullptr);

        SAS::SlotUnload(slot->GetSlotId());
        ASSERT_TRUE(StepAndRenderUntilIdle());
        ASSERT_EQ(gHybridManager.GetpHybridFromEntityNameHash(ELFHASH::BuildHash("Crate")), nullptr);
        ASSERT_EQ(HybridRef_PendingBucket(ELFHASH::BuildHash("Crate") & 0xFF), nullptr) << "nothing parked for the next load";
    }
}

}  // namespace
