// Animation-event audio: footstep categories swapped by the surface underfoot (the "_npc" variant for
// other characters), the mascot's female banks, the remap tables' limits, and mail played on the 30
// emitters at the character's position.
#include <gtest/gtest.h>

#include <cstring>

#include "audio/AudioHelper.h"
#include "audio/CCTAudioManager.h"
#include "mailbox/PostOffice.h"
#include "sound_stage.h"
#include "testing/budget_allocator.h"

namespace {

using audio::helper::MakeHash;

// These tests drive the animation audio manager directly, with a post office built on a heap of
// the fixture's own. The remapping tests hand a message straight to the manager's remap methods
// and read back the category, which is rewritten in place. The last test takes the whole path:
// mail is sent to the manager's static mailbox, one SimUpdate reads it, remaps it and plays it on
// pooled emitters. The post office, the audio helper and the mascot's gender outlive a test, so
// the fixture sets them up and clears them around each one.
class AnimationAudioTest : public testing::Test {
protected:
    AnimationAudioTest() {
        audio::helper::ResetForTests();
        gPostOffice.PreInit(&mHeap);
        // Mailbox and message class are registered between the post office's PreInit and Init, and
        // the manager, which uses that mailbox, starts last.
        cMailbox* boxes[] = {&CCTAudioManager::smMailbox};
        cPostOffice::RegisterMailboxes(boxes, 1);
        cMailMessageClassInfo* classes[] = {&cCCTAudioMailMessage::sClassInfo};
        cPostOffice::RegisterMessageClasses(classes, 1);
        gPostOffice.Init();
        mManager.Init();
    }
    ~AnimationAudioTest() override {
        // Teardown runs backwards: the manager goes while the post office still stands. The gender
        // is static, so without the reset the value 1 left by the mascot test would reach later
        // tests.
        mManager.DeInit();
        gPostOffice.PostDeInit();
        CCTAudioManager::mKRPGender = 0;
        audio::helper::ResetForTests();
    }
    // Category and event are hashed here, but surface and type go in raw, so a caller naming a
    // type passes its hash, as with "carpet". Fields not set here stay zero.
    static cCCTAudioMailMessage Message(const char* category, u32 surface, u32 type = 0, bool player = false) {
        cCCTAudioMailMessage message{};
        message.m_CategoryId = MakeHash(category);
        message.m_EventId = MakeHash("step");
        message.m_SurfaceId = surface;
        message.m_ObjectType = type;
        message.m_PlayerCharacter = player;
        return message;
    }
    // Declared before the manager, so it is destroyed after it; the post office is given its
    // address and is shut down in the destructor's body, while the heap still exists.
    Testing::BudgetAllocator mHeap;
    CCTAudioManager mManager;
};

// In order: before any surface swapped, a step without surface information stays; then each later one
// without it takes the last surface that swapped.
TEST_F(AnimationAudioTest, FootstepsTakeTheSurfacesCategory) {
    // The category alone does not show whether a list matched: "footsteps_stairs" keeps its name
    // on both 8 and 19, and only the event type, 1 against 0, tells the rows apart.
    const struct {
        const char* category;
        u32 surface;
        u32 type;
        bool player;
        const char* played;
        u32 eventType;
    } cases[] = {
        {"footsteps_stone", 0, 0, true, "footsteps_stone", 0},  // no surface yet: 0, which no list has
        {"footsteps_stone", 1, 0, false, "footsteps_wood_npc", 1},
        {"footsteps_stone", 1, 0, true, "footsteps_wood", 1},
        {"footsteps_stone", 19, 0, true, "footsteps_metal", 1},
        {"footsteps_stone", 0, MakeHash("carpet"), true, "footsteps_carpet", 1},
        {"footsteps_stone", 0, 0, true, "footsteps_carpet", 1},  // the last surface
        {"footsteps_stone", 4, 0, true, "footsteps_stone", 0},    // water: no swap
        {"footsteps_stairs", 8, 0, true, "footsteps_stairs", 1},
        {"footsteps_stairs", 19, 0, true, "footsteps_stairs", 0},
        {"slide", 19, 0, false, "pipe_slide_iron_npc", 1},
        {"krp_torrel", 8, 0, false, "krp_torrel", 0},  // no list's base: unchanged
    };
    for (const auto& c : cases) {
        // The message is new for each row but the manager is not, so mEventType must be written on
        // every call: the water row expects 0 right after a row that left 1.
        cCCTAudioMailMessage message = Message(c.category, c.surface, c.type, c.player);
        mManager.DoRemappings(&message);
        EXPECT_EQ(message.m_CategoryId, MakeHash(c.played)) << c.category << " on " << c.surface << " -> " << c.played;
        EXPECT_EQ(mManager.mEventType, c.eventType) << c.category << " on " << c.surface;
        EXPECT_EQ(message.m_EventId, MakeHash("step"));
    }
}

TEST_F(AnimationAudioTest, TheFemaleMascotPlaysItsOwnBanks) {
    const struct {
        const char* category;
        s32 gender;
        const char* played;
    } cases[] = {
        {"krp_torrel", 1, "krps_torrel"},      {"krp_torrel", 0, "krp_torrel"},
        {"vimbo_krp_emotes", 1, "vimbo_krps_emotes"}, {"quadrel_krp_emotes", 1, "quadrel_krps_emotes"},
        {"krp_dpr", 1, "krps_dpr"},            {"krp_glimsy", 1, "krp_glimsy"},
    };
    for (const auto& c : cases) {
        CCTAudioManager::mKRPGender = c.gender;
        cCCTAudioMailMessage message = Message(c.category, 0);
        mManager.RemapKRPBanks(&message);
        EXPECT_EQ(message.m_CategoryId, MakeHash(c.played)) << c.category << " gender " << c.gender;
    }
}

TEST_F(AnimationAudioTest, TheRemapTablesKeepTheirLimits) {
    CatTypeRemapper list;
    // Types 1 to 31 are offered with categories 101 to 131; the last finds the list full.
    for (u32 type = 1; type <= CatTypeRemapper::kMaxTypes + 1; ++type) list.SetRemapCategory(type, 100 + type);
    EXPECT_EQ(list.mNumTypes, 30u);
    EXPECT_EQ(list.FindType(31), nullptr) << "a 31st type is ignored";
    // The list is full at this point, so a known type has to be looked up before the limit is
    // applied; type 7 goes from 107 to 5.
    list.SetRemapCategory(7, 5);
    ASSERT_NE(list.FindType(7), nullptr);
    EXPECT_EQ(list.FindType(7)->mCat, 5u) << "a known type takes the new category";

    CatMultiTypeRemapper remapper;
    CatTypeRemapper* first = remapper.CreateNewBaseCategory(10);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(remapper.CreateNewBaseCategory(20), nullptr);
    EXPECT_NE(remapper.CreateNewBaseCategory(30), nullptr);
    EXPECT_EQ(remapper.CreateNewBaseCategory(40), nullptr) << "a 4th base gets no list";
    // Asking again for a known base returns its existing list even with all three taken.
    EXPECT_EQ(remapper.CreateNewBaseCategory(10), first);
    first->SetRemapCategory(2, 99);
    u32 category = 10;
    EXPECT_TRUE(remapper.RemapCategory(category, 2));
    EXPECT_EQ(category, 99u);
    category = 40;
    EXPECT_FALSE(remapper.RemapCategory(category, 2));
    EXPECT_EQ(category, 40u);

    char name[16];
    const struct {
        u32 surface;
        const char* name;
    } names[] = {{0, "None"}, {12, "Carpet"}, {20, "LillyPads"}, {21, "System"}, {22, "Invalid"}, {0xFFFFFFFFu, "Invalid"}};
    for (const auto& n : names) {
        CCTAudioManager::GetSurfaceTypeName(n.surface, name, sizeof name);
        EXPECT_STREQ(name, n.name) << n.surface;
    }
    // Four bytes hold three letters and the terminator.
    char small[4];
    CCTAudioManager::GetSurfaceTypeName(20, small, sizeof small);
    EXPECT_STREQ(small, "Lil") << "cut to the buffer";
}

// Mail posted by animations is played at the character's position in the step; a 31st sound in one
// step finds every emitter busy and is dropped; once the sounds end the emitters are free again.
TEST_F(AnimationAudioTest, MailPlaysOnTheEmittersAtTheCharactersPosition) {
    SoundTest::Stage stage{{"footsteps_wood_npc", {{"step", 300}}}};
    // The fixture started the manager before this stage existed, so it is restarted to pick up the
    // stage's handler.
    mManager.DeInit();
    mManager.Init();  // its emitters from the stage's sound-effect handler
    cMailboxHandle sender;
    sender.Init(&CCTAudioManager::smMailbox, false, false);
    for (u32 i = 0; i < CCTAudioManager::kEmitterCount + 1; ++i) {
        cCCTAudioMailMessage* message = cCCTAudioMailMessage::CreateNewMessage();
        ASSERT_NE(message, nullptr);
        const cCCTAudioMailMessage fields = Message("footsteps_stone", 1);
        // Copying starts at m_MessageId, so whatever CreateNewMessage set up ahead of that field
        // survives. It comes before the character and position are written, so it cannot overwrite
        // them.
        std::memcpy(&message->m_MessageId, &fields.m_MessageId, sizeof(cCCTAudioMailMessage) - offsetof(cCCTAudioMailMessage, m_MessageId));
        message->m_CharacterId = i + 1;
        message->m_Position.wa = cVector(1.0f * static_cast<f32>(i), 2.0f, 3.0f, 1.0f);
        sender.SendMail(message);
    }
    mManager.SimUpdate(cTime());
    EXPECT_EQ(mManager.mPlayed, 30u);
    EXPECT_EQ(mManager.mDropped, 1u);
    EXPECT_EQ(mManager.mFootsteps, 30u);
    // Emitters are taken in mail order: index 4 holds the mail sent with i = 4, hence character 5
    // and x = 4.
    const CCTAudioManager::CCTAudioEmitter& fifth = mManager.mEmitterPool[4];
    EXPECT_EQ(fifth.mCharacterId, 5u);
    EXPECT_EQ(fifth.mEventId, MakeHash("step"));
    // The mail asked for "footsteps_stone", which the stage does not have; it sounds only because
    // surface 1 and a non-player character turned it into the one category loaded.
    EXPECT_EQ(SoundTest::Stage::CategoryOf(fifth.mpEmitter), MakeHash("footsteps_wood_npc"));
    EXPECT_NE(SoundTest::Stage::Playing(fifth.mpEmitter), nullptr) << "the runtime plays it";
    EXPECT_FLOAT_EQ(fifth.mpEmitter->GetPos().mx, 4.0f);
    EXPECT_FLOAT_EQ(fifth.mpEmitter->GetPos().mz, 3.0f);
    EXPECT_EQ(mManager.GetFreeEmitter(), nullptr);
    EXPECT_EQ(mManager.mhMailbox.GetMail(), nullptr) << "every mail read";

    // The steps' 300 ms samples end together: the emitters are free again.
    stage.Advance(290);
    EXPECT_EQ(mManager.GetFreeEmitter(), nullptr);
    // The time returned counts on from the 290 ms already advanced, so a rest of 10 would make
    // exactly 300.
    const u32 rest = stage.PlaysFor(mManager.mEmitterPool[0].mpEmitter);
    EXPECT_GE(290 + rest, 300u);
    EXPECT_LE(290 + rest, 300u + SoundTest::Stage::kEndSlackMs);
    EXPECT_EQ(mManager.GetFreeEmitter(), &mManager.mEmitterPool[0]);
    sender.Deinit();
    mManager.DeInit();  // its emitters go back before the stage's handler goes
    // The fixture's destructor calls DeInit once more, after the stage is gone, so the manager is
    // left initialised for it.
    mManager.Init();
}

}  // namespace
