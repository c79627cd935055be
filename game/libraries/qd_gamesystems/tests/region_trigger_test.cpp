// Regions and triggers placed by entity files: the three shapes' edges, the frame following the entity,
// and the mail a trigger sends its entity as things enter, stay and leave.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "hybrid_fixture.h"
#include "sound_stage.h"
#include "hybrids/rfw/HybridBrisaEffect.h"
#include "hybrids/rfw/HybridBrisaEffectTrigger.h"
#include "mailbox/PostOffice.h"
#include "plugins/region/PluginRegion.h"
#include "plugins/region/PluginTrigger.h"
#include "testing/entity_file_writer.h"
#include "test_entity_type.h"

namespace {

using namespace HybridTest;
using Testing::EntityFileWriter;

class RegionEntity : public TestEntityType<RegionEntity> {
public:
    PluginRegion mRegion;

    static constexpr const char* kTypeName = "HybridTestRegion";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(RegionEntity, mRegion), ePLUGIN_REGION),
        };
    }
};

// A trigger whose entity reads its mail, as the trigger kinds of the game do.
class TriggerEntity : public TestEntityType<TriggerEntity> {
public:
    ~TriggerEntity() override { mMailbox.Deinit(); }
    cPrivateMailbox* GetMailBox() override { return mHasMailbox ? &mMailbox : nullptr; }

    // "E<name>", "I<name>" or "X<name>" per mail, oldest first; the mailbox is emptied.
    std::vector<std::string> TakeMail() {
        std::vector<std::string> mail;
        while (const cMailMessage* message = mMailbox.GetMail()) {
            EXPECT_EQ(message->muID, cTriggerMessage::suMailMessageClassID);
            EXPECT_EQ(message->muSize, sizeof(cTriggerMessage));
            const auto* trigger = static_cast<const cTriggerMessage*>(message);
            mail.push_back(std::string(1, "EXI"[trigger->m_MessageType]) + NameOf(trigger->m_HybridRef));
            mMailbox.SetMailAsReadAndDelete();
        }
        return mail;
    }

    PluginTrigger mTrigger;
    cPrivateMailbox mMailbox;
    bool mHasMailbox = true;

    static constexpr const char* kTypeName = "HybridTestTrigger";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(TriggerEntity, mTrigger), ePLUGIN_TRIGGER),
        };
    }
};

using Mail = std::vector<std::string>;

// The camera the hook answers in these tests: an entity outside the entity lists.
Hybrid* gCamera = nullptr;

class RegionTriggerTest : public HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        gPostOffice.PreInit(Morwel::GlobalAllocator::GetSingleton());
        cTriggerMessage::sClassInfo.Register();
        gPostOffice.Init();
        PluginTrigger::ResetMailCountsForTests();
        mCamera.mpEntityName = "Camera";
        gCamera = &mCamera;
        PluginTrigger::SetGameCameraHook([] { return gCamera; });
        Morwel::Clocks::m_GameClock[0] = cTime(0);
    }
    void TearDown() override {
        for (Hybrid* entity : mLive) {
            gHybridManager.HybridDestroy(entity);
        }
        PluginTrigger::SetGameCameraHook(nullptr);
        gPostOffice.PostDeInit();
        HybridFixture::TearDown();
    }
    void RegisterTypes() override {
        HybridFixture::RegisterTypes();
        RegionEntity::sInfo.Register();
        TriggerEntity::sInfo.Register();
    }

    template <typename T>
    T* Load(EntityFileWriter& writer, const char* name) {
        const std::vector<u8> bytes = writer.Name(name).Build();
        auto* entity = static_cast<T*>(HybridTest::LoadLiveEntity(bytes, name));
        if (entity != nullptr) {
            mLive.push_back(entity);
        }
        return entity;
    }

    // A region of `type` on the unit matrix at the origin, or on the rows given.
    RegionEntity* Region(const char* name, u32 type, const float (&rows)[16] = kUnit) {
        EntityFileWriter writer("HybridTestRegion");
        writer.Matrix(rows).Plugin("PluginRegion", 0).U32("RegionType", type);
        return Load<RegionEntity>(writer, name);
    }

    // A trigger box 4 wide at the origin with these seed words and floats.
    TriggerEntity* Trigger(const char* name, std::vector<std::pair<const char*, u32>> words,
                           std::vector<std::pair<const char*, float>> floats = {}, u32 refCount = 0) {
        EntityFileWriter writer("HybridTestTrigger");
        for (u32 i = 0; i < refCount; ++i) {
            writer.Reference(mRefNames[i]);
        }
        const float rows[16] = {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
        writer.Matrix(rows).Plugin("PluginTrigger", 0);
        if (refCount != 0) {
            writer.References("FilterList", 0, refCount);
        }
        for (const auto& [field, value] : words) {
            writer.U32(field, value);
        }
        for (const auto& [field, value] : floats) {
            writer.Float(field, value);
        }
        return Load<TriggerEntity>(writer, name);
    }

    Hybrid* Thing(const char* name, float x, float y, float z, u32 flags = 0) {
        EntityFileWriter writer("HybridBare");
        writer.Translation(x, y, z);
        Hybrid* entity = Load<Hybrid>(writer, name);
        if (entity != nullptr) {
            entity->mFlags |= flags;
        }
        return entity;
    }

    // One logic step at `ms` on the game clock: the spatial index rebinned, then every entity.
    static void Step(s32 ms) {
        Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(ms);
        gSpatialIndex.SimUpdate(cTime::FromMilliseconds(ms));
        gHybridManager.SimUpdate(cTime::FromMilliseconds(ms));
    }
    static void Move(Hybrid* entity, float x, float y, float z) { entity->mPosition.SetAxisW(cVector(x, y, z, 1.0f)); }

    static constexpr float kUnit[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<Hybrid*> mLive;
    std::vector<std::string> mRefNames;
    Hybrid mCamera;
};

// [SECTION] Region

// Edges of the three shapes on the unit matrix, bounds included; an unknown shape holds nothing.
TEST_F(RegionTriggerTest, ShapesIncludeTheirBounds) {
    struct Case {
        u32 type;
        cVector point;
        bool inside;
    } const cases[] = {
        {Box, cVector(0.5f, 0.5f, 0.5f), true},      {Box, cVector(0.5f, 0.5f, 0.51f), false},
        {Box, cVector(-0.5f, -0.5f, -0.5f), true},   {Sphere, cVector(0.5f, 0.0f, 0.0f), true},
        {Sphere, cVector(0.4f, 0.4f, 0.0f), false},  {Sphere, cVector(0.0f, 0.0f, -0.5f), true},
        {Cylinder, cVector(0.3f, 0.5f, 0.3f), true},  {Cylinder, cVector(0.4f, 0.0f, 0.4f), false},
        {Cylinder, cVector(0.0f, 0.51f, 0.0f), false}, {3, cVector(0.0f, 0.0f, 0.0f), false},
        // On the curved side's rim (radius exactly 0.5) and just past it.
        {Cylinder, cVector(0.5f, 0.0f, 0.0f), true},  {Cylinder, cVector(0.0f, -0.5f, -0.5f), true},
        {Cylinder, cVector(0.0f, 0.0f, 0.51f), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "R" + std::to_string(n++);
        RegionEntity* region = Region(name.c_str(), c.type);
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region->mRegion.Contains(c.point), c.inside)
            << "type " << c.type << " at " << c.point.x << ", " << c.point.y << ", " << c.point.z;
    }
}

// Scaled by 2 along its own x and turned 90 degrees about y, the box is 2 long along world z and 1 along
// world x; it keeps the entity awake.
TEST_F(RegionTriggerTest, FrameTakesTheMatrixsScaleAndTurn) {
    const float rows[16] = {0, 0, -2, 0, 0, 1, 0, 0, 1, 0, 0, 0, 10, 0, 0, 1};
    RegionEntity* region = Region("Turned", Box, rows);
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(region->mbDontSleep);
    EXPECT_TRUE(region->mRegion.Contains(cVector(10.0f, 0.0f, 0.99f)));
    EXPECT_TRUE(region->mRegion.Contains(cVector(10.0f, 0.0f, -1.0f)));
    EXPECT_FALSE(region->mRegion.Contains(cVector(10.0f, 0.0f, 1.01f)));
    EXPECT_FALSE(region->mRegion.Contains(cVector(10.6f, 0.0f, 0.0f)));
    EXPECT_FLOAT_EQ(region->mRegion.m_LocalScale.x, 2.0f);
    EXPECT_FLOAT_EQ(region->mRegion.m_RecipHalfLocalScaleSq.x, 1.0f);
    EXPECT_FLOAT_EQ(region->mRegion.m_RecipHalfLocalScaleSq.y, 4.0f);
}

// A moved entity moves its region at the next step, not before; a reference to a destroyed entity is
// never contained.
TEST_F(RegionTriggerTest, RegionFollowsItsEntityAtTheNextStep) {
    RegionEntity* region = Region("Mover", Box);
    Hybrid* thing = Thing("Thing", 0.0f, 0.0f, 0.0f);
    ASSERT_NE(region, nullptr);
    ASSERT_NE(thing, nullptr);
    HybridRef reference;
    reference.Register("Thing");
    EXPECT_TRUE(region->mRegion.Contains(reference));
    Move(region, 5.0f, 0.0f, 0.0f);
    EXPECT_TRUE(region->mRegion.Contains(cVector(0.0f, 0.0f, 0.0f))) << "the old place until the next step";
    Step(40);
    EXPECT_FALSE(region->mRegion.Contains(cVector(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(region->mRegion.Contains(cVector(5.0f, 0.0f, 0.0f)));
    Move(region, 0.0f, 0.0f, 0.0f);
    Step(80);
    gHybridManager.HybridDestroy(thing);
    mLive.erase(std::find(mLive.begin(), mLive.end(), thing));
    EXPECT_FALSE(region->mRegion.Contains(reference));
}

// A zero-length axis row would divide by zero: such a region contains nothing, not even its centre.
TEST_F(RegionTriggerTest, FlatRegionContainsNothing) {
    const float rows[16] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (u32 type : {0u, 1u, 2u}) {
        RegionEntity* region = Region(("Flat" + std::to_string(type)).c_str(), type, rows);
        ASSERT_NE(region, nullptr);
        EXPECT_FALSE(region->mRegion.Contains(cVector(0.0f, 0.0f, 0.0f))) << type;
        EXPECT_EQ(region->mRegion.m_WorldFrame.xa.x, 0.0f);
    }
}

// [SECTION] Trigger

// With the defaults the trigger watches only the game camera: enter, inside on each later step, exit on
// the first step outside; other entities in the box are not reported.
TEST_F(RegionTriggerTest, DefaultTriggerWatchesTheCamera) {
    TriggerEntity* trigger = Trigger("Gate", {});
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(Thing("Bystander", 0.0f, 0.0f, 0.0f), nullptr);
    Move(&mCamera, 10.0f, 0.0f, 0.0f);
    Step(40);
    EXPECT_EQ(trigger->TakeMail(), Mail{});
    Move(&mCamera, 1.0f, 1.0f, 1.0f);
    Step(80);
    EXPECT_EQ(trigger->TakeMail(), Mail{"ECamera"});
    Step(120);
    Step(160);
    EXPECT_EQ(trigger->TakeMail(), (Mail{"ICamera", "ICamera"}));
    Move(&mCamera, 2.5f, 0.0f, 0.0f);
    Step(200);
    EXPECT_EQ(trigger->TakeMail(), Mail{"XCamera"});
    Step(240);
    EXPECT_EQ(trigger->TakeMail(), Mail{});
    EXPECT_EQ(PluginTrigger::MailsSent(ENTER), 1u);
    EXPECT_EQ(PluginTrigger::MailsSent(INSIDE), 2u);
    EXPECT_EQ(PluginTrigger::MailsSent(EXIT), 1u);
}

// A one-shot trigger reports enter, insides and exit, then switches itself off and reports nothing more
// until switched on again; one already inside then enters on the first active step.
TEST_F(RegionTriggerTest, OneShotSwitchesOffAtItsFirstEmptying) {
    TriggerEntity* trigger = Trigger("Once", {{"CharacterId", 0}, {"One-Shot", 1}});
    Hybrid* walker = Thing("Walker", 1.0f, 0.0f, 0.0f);
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(walker, nullptr);
    Step(40);
    Step(80);
    Move(walker, 9.0f, 0.0f, 0.0f);
    Step(120);
    EXPECT_EQ(trigger->TakeMail(), (Mail{"EWalker", "IWalker", "XWalker"}));
    EXPECT_FALSE(trigger->mTrigger.m_Active);
    Move(walker, 0.0f, 0.0f, 0.0f);
    Step(160);
    EXPECT_EQ(trigger->TakeMail(), Mail{});
    trigger->mTrigger.SetActive(true);
    Step(200);
    EXPECT_EQ(trigger->TakeMail(), Mail{"EWalker"});
}

TEST_F(RegionTriggerTest, OneShotStaysOnWhileAnythingIsStillInside) {
    TriggerEntity* trigger = Trigger("Once", {{"CharacterId", 0}, {"One-Shot", 1}});
    Hybrid* walker = Thing("Walker", 1.0f, 0.0f, 0.0f);
    Hybrid* sitter = Thing("Sitter", -1.0f, 0.0f, 0.0f);
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(walker, nullptr);
    ASSERT_NE(sitter, nullptr);
    Step(40);
    Step(80);
    trigger->TakeMail();
    Move(walker, 9.0f, 0.0f, 0.0f);
    Step(120);
    EXPECT_EQ(trigger->TakeMail(), (Mail{"ISitter", "XWalker"}));
    EXPECT_TRUE(trigger->mTrigger.m_Active) << "the sitter is still inside";
    Move(sitter, -9.0f, 0.0f, 0.0f);
    Step(160);
    EXPECT_EQ(trigger->TakeMail(), Mail{"XSitter"});
    EXPECT_FALSE(trigger->mTrigger.m_Active);
}

// "DisableTime" 2 and "EnableTime" 3: on for 2 s, off for 3 s, in turn; whatever is inside when it switches
// off gets its exit at once.
TEST_F(RegionTriggerTest, TimersAlternateOnAndOff) {
    TriggerEntity* trigger = Trigger("Blinker", {{"CharacterId", 0}}, {{"DisableTime", 2.0f}, {"EnableTime", 3.0f}});
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(Thing("Walker", 0.0f, 0.0f, 0.0f), nullptr);
    std::vector<std::pair<s32, std::string>> changes;
    for (s32 ms = 500; ms <= 11000; ms += 500) {
        Step(ms);
        for (const std::string& mail : trigger->TakeMail()) {
            if (mail[0] != 'I') {
                changes.emplace_back(ms, mail);
            }
        }
    }
    const std::vector<std::pair<s32, std::string>> expected = {
        {500, "EWalker"}, {2000, "XWalker"}, {5000, "EWalker"}, {7000, "XWalker"}, {10000, "EWalker"}};
    EXPECT_EQ(changes, expected);
}

// A filter list is watched in list order through the region's shape; "FilterFlags" needs every bit.
TEST_F(RegionTriggerTest, FilterListAndFlagsChooseWhatCounts) {
    mRefNames = {"Listed", "Partial", "Away"};
    TriggerEntity* trigger =
        Trigger("Picky", {{"CharacterId", 0}, {"FilterFlags", 0x30}, {"RegionType", Sphere}}, {}, 3);
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(Thing("Listed", 0.5f, 0.0f, 0.0f, 0x31), nullptr);
    ASSERT_NE(Thing("Partial", 0.0f, 0.5f, 0.0f, 0x10), nullptr);
    ASSERT_NE(Thing("Away", 1.9f, 1.9f, 0.0f, 0x30), nullptr);  // in the bounding box, outside the sphere
    ASSERT_NE(Thing("Unlisted", 0.0f, 0.0f, 0.5f, 0x30), nullptr);
    Step(40);
    EXPECT_EQ(trigger->TakeMail(), Mail{"EListed"});
}

// Scanning the spatial index, a sphere counts its whole bounding box, and its own entity never counts.
TEST_F(RegionTriggerTest, SpatialScanCountsTheBoundingBox) {
    TriggerEntity* trigger = Trigger("Ball", {{"CharacterId", 0}, {"RegionType", Sphere}});
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(Thing("Corner", 1.9f, 1.9f, 1.9f), nullptr);
    ASSERT_NE(Thing("Outside", 2.1f, 0.0f, 0.0f), nullptr);
    Step(40);
    EXPECT_EQ(trigger->TakeMail(), Mail{"ECorner"});
    EXPECT_FALSE(trigger->mTrigger.Contains(cVector(1.9f, 1.9f, 1.9f)));
}

// A full item pool reports an entity as entering on every step it is found and never as leaving.
TEST_F(RegionTriggerTest, FullPoolRepeatsEntersWithoutExits) {
    TriggerEntity* trigger = Trigger("Small", {{"CharacterId", 0}, {"Max Objects", 1}});
    Hybrid* first = Thing("First", 0.0f, 0.0f, 0.0f);
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(first, nullptr);
    Step(40);
    EXPECT_EQ(trigger->TakeMail(), Mail{"EFirst"});
    Hybrid* second = Thing("Second", 1.0f, 0.0f, 0.0f);
    ASSERT_NE(second, nullptr);
    Step(80);
    Step(120);
    Mail mail = trigger->TakeMail();
    std::sort(mail.begin(), mail.end());
    EXPECT_EQ(mail, (Mail{"ESecond", "ESecond", "IFirst", "IFirst"}));
    Move(second, 9.0f, 0.0f, 0.0f);
    Step(160);
    EXPECT_EQ(trigger->TakeMail(), Mail{"IFirst"});
}

// Switching the entity off reports the exit of every item at once; without a mailbox nothing is sent.
TEST_F(RegionTriggerTest, SwitchingOffReportsEveryExit) {
    TriggerEntity* trigger = Trigger("Room", {{"CharacterId", 0}});
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(Thing("A", 0.0f, 0.0f, 0.0f), nullptr);
    ASSERT_NE(Thing("B", 1.0f, 0.0f, 0.0f), nullptr);
    Step(40);
    trigger->TakeMail();
    trigger->SetOff(1);
    Mail mail = trigger->TakeMail();
    std::sort(mail.begin(), mail.end());
    EXPECT_EQ(mail, (Mail{"XA", "XB"}));
    EXPECT_EQ(trigger->mTrigger.m_ItemList.Begin(), nullptr);

    gHybridManager.HybridDestroy(trigger);
    mLive.erase(std::find(mLive.begin(), mLive.end(), trigger));
    TriggerEntity* mute = Trigger("Mute", {{"CharacterId", 0}});
    ASSERT_NE(mute, nullptr);
    mute->mHasMailbox = false;
    const u32 entered = PluginTrigger::MailsSent(ENTER);
    Step(80);
    EXPECT_EQ(PluginTrigger::MailsSent(ENTER), entered);
    EXPECT_EQ(mute->mTrigger.NumInside(), 2) << "still watched without a mailbox";
}

// Handlers hear every report after the trigger's mail, in list order, also without a mailbox; a trigger
// starts with none.
class RecordingHandler : public ITriggerHandler {
public:
    RecordingHandler(char tag, Mail& heard) : mTag(tag), mHeard(heard) {}
    void OnEnter(Hybrid* entity) override { Hear('E', entity); }
    void OnExit(Hybrid* entity) override { Hear('X', entity); }
    void OnInside(Hybrid* entity) override { Hear('I', entity); }

private:
    void Hear(char what, Hybrid* entity) { mHeard.push_back(std::string{mTag, what} + NameOf(entity)); }
    char mTag;
    Mail& mHeard;
};

TEST_F(RegionTriggerTest, HandlersHearEveryReportInListOrder) {
    TriggerEntity* trigger = Trigger("Listener", {{"CharacterId", 0}});
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->mTrigger.m_pTriggerHandlers, nullptr);
    Mail heard;
    RecordingHandler first('1', heard);
    RecordingHandler second('2', heard);
    first.mpNext = &second;
    trigger->mTrigger.m_pTriggerHandlers = &first;
    Hybrid* walker = Thing("Walker", 0.0f, 0.0f, 0.0f);
    ASSERT_NE(walker, nullptr);
    Step(40);
    Step(80);
    Move(walker, 9.0f, 0.0f, 0.0f);
    Step(120);
    EXPECT_EQ(trigger->TakeMail(), (Mail{"EWalker", "IWalker", "XWalker"}));
    EXPECT_EQ(heard, (Mail{"1EWalker", "2EWalker", "1IWalker", "2IWalker", "1XWalker", "2XWalker"}));

    heard.clear();
    trigger->mHasMailbox = false;
    Move(walker, 0.0f, 0.0f, 0.0f);
    Step(160);
    trigger->SetOff(1);
    EXPECT_EQ(trigger->TakeMail(), Mail{});
    EXPECT_EQ(heard, (Mail{"1EWalker", "2EWalker", "1XWalker", "2XWalker"}));
}

// [SECTION] Effect trigger

// Which trigger mail switches the effect entity, and which way, by "TriggerState" and "Action"; switching
// on also plays the effect entity's sound.
TEST_F(RegionTriggerTest, EffectTriggerActsByItsStateAndAction) {
    SoundTest::Stage stage{{"fx", {{"whoosh", 0}}}};
    EntityFileWriter fxFile("HybridBrisaEffect");
    fxFile.Plugin("PluginBrisa", 0).U32("StartOn", 0);
    auto* fx = Load<cHybridBrisaEffect>(fxFile, "Fx");
    ASSERT_NE(fx, nullptr);
    fx->mAudio.Tweak(0, "fx");
    fx->mAudio.Tweak(1, "whoosh");
    struct Case {
        u32 state, action, mail;
        int expected;  // 1 switched on, 0 switched off, -1 untouched
    } const cases[] = {
        {ENTER, 1, ENTER, 1},  {ENTER, 1, EXIT, -1},  {ENTER, 2, ENTER, 0}, {ENTER, 0, ENTER, 0},
        {EXIT, 1, EXIT, 1},    {EXIT, 1, ENTER, -1},  {EXIT, 1, INSIDE, -1},
        {INSIDE, 1, ENTER, 1}, {INSIDE, 1, EXIT, 0},  {INSIDE, 2, EXIT, 1}, {INSIDE, 2, ENTER, 0},
        {INSIDE, 1, INSIDE, -1}, {ALL_ENTERED, 1, ENTER, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        EntityFileWriter writer("HybridBrisaEffectTrigger");
        writer.U32("TriggerState", c.state).U32("Action", c.action).Words("BrisaEffect", {EntityFileWriter::Hash("Fx"), 0, 0, 0});
        auto* trigger = Load<cHybridBrisaEffectTrigger>(writer, ("T" + std::to_string(n++)).c_str());
        ASSERT_NE(trigger, nullptr);
        // Starting on, untouched stays on without a sound; starting off, switching on plays it.
        fx->mBrisa.mDesiredActive = c.expected != 1;
        fx->mAudio.Stop();
        trigger->Action(c.mail);
        const int got = !fx->mBrisa.mDesiredActive ? 0 : fx->mAudio.IsPlaying() ? 1 : -1;
        EXPECT_EQ(got, c.expected) << "state " << c.state << " action " << c.action << " mail " << c.mail;
        if (c.expected == 1) {
            EXPECT_EQ(fx->mAudio.mpPosition, &trigger->mPosition.wa) << "the sound placed at the trigger";
        }
        fx->mAudio.mpPosition = nullptr;
    }
}

// Through the mailbox: the default trigger sees the camera come in and switches its effect on that step.
TEST_F(RegionTriggerTest, EffectTriggerReadsItsMail) {
    SoundTest::Stage stage{{"fx", {{"whoosh", 0}}}};
    EntityFileWriter fxFile("HybridBrisaEffect");
    fxFile.Plugin("PluginBrisa", 0).U32("StartOn", 0);
    auto* fx = Load<cHybridBrisaEffect>(fxFile, "Fx");
    ASSERT_NE(fx, nullptr);
    fx->mAudio.Tweak(0, "fx");
    fx->mAudio.Tweak(1, "whoosh");
    EntityFileWriter writer("HybridBrisaEffectTrigger");
    const float rows[16] = {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0.5f, 0, 0, 1};
    writer.Matrix(rows).U32("Action", 1).Words("BrisaEffect", {EntityFileWriter::Hash("Fx"), 0, 0, 0});
    auto* trigger = Load<cHybridBrisaEffectTrigger>(writer, "CameraBox");
    ASSERT_NE(fx, nullptr);
    ASSERT_NE(trigger, nullptr);
    Move(&mCamera, 10.0f, 0.0f, 0.0f);
    Step(40);
    EXPECT_FALSE(fx->mBrisa.mDesiredActive);
    Move(&mCamera, 1.0f, 0.0f, 0.0f);
    Step(80);
    EXPECT_TRUE(fx->mBrisa.mDesiredActive);
    ASSERT_NE(fx->mAudio.mpEmitter[0], nullptr);
    EXPECT_EQ(fx->mAudio.mpEmitter[0]->GetPos().mx, 0.5f) << "the sound plays where the trigger stands";
    EXPECT_EQ(trigger->mMailBox.GetMail(), nullptr) << "every mail read and deleted";
}

}  // namespace
