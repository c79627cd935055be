// Animation events: the vocabulary and what each event does to the entity's plugins, surface effects,
// dialogue lines, audio mail, the one-shot callback, and parameter blocks that do not match.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Common/ELFHASH.h"
#include "Common/PlatformTraceCapture.h"
#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "audio/CCTAudioManager.h"
#include "hybrid_fixture.h"
#include "plugins/agent_manager/AgentManager.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/character_ai/PluginCharacterAI.h"
#include "plugins/flammable/PluginFlammable.h"
#include "plugins/rfw/PluginBrisa.h"
#include "plugins/head_tracking/PluginHeadTracking.h"
#include "plugins/information/PluginInformation.h"
#include "presentation/AnimManager/CCTEventHandler.h"
#include "testing/budget_allocator.h"
#include "test_entity_type.h"

namespace {

// An entity with the plugins that animation events act on. Tests set the plugin fields directly,
// send an event through the handler, and read the same fields back.
class EventCharacter : public TestEntityType<EventCharacter> {
public:
    PluginAnimate mAnimate;
    PluginPhysics mPhysics;
    PluginInformation mInformation;
    PluginCharacterAI mAI;
    PluginFlammable mFlammable;
    PluginHeadTracking mHeadTracking;

    static constexpr const char* kTypeName = "HybridEventCharacter";
    static constexpr auto Plugins() {
        // An entry ties a member's offset to a plugin id, and nothing here checks that the two
        // belong together. A member added above needs an entry of its own, with the id that
        // matches its type.
        return std::array{
            HybridPluginEntry(offsetof(EventCharacter, mAnimate), ePLUGIN_ANIMATE),
            HybridPluginEntry(offsetof(EventCharacter, mPhysics), ePLUGIN_PHYSICS),
            HybridPluginEntry(offsetof(EventCharacter, mInformation), ePLUGIN_INFORMATION),
            HybridPluginEntry(offsetof(EventCharacter, mAI), ePLUGIN_CHARACTER_AI),
            HybridPluginEntry(offsetof(EventCharacter, mFlammable), ePLUGIN_FLAMMABLE),
            HybridPluginEntry(offsetof(EventCharacter, mHeadTracking), ePLUGIN_HEAD_TRACKING),
        };
    }
};


// One event parameter as the runtime hands it over: big-endian numbers, strings by console address.
struct Param {
    // Decides which other field counts: number for an integer, text or rawAddress for a string.
    s32 type;
    s32 number;
    const char* text;
    // When nonzero it is sent as the string's address in place of text, which lets a test point
    // outside console memory. Zero means "use text", so BadAddress(0) takes the same path as a
    // null text.
    u32 rawAddress;
};
Param Int(s32 value) { return {CHRCNTL_EVENT_PARAM_INT, value, nullptr, 0}; }
Param Text(const char* text) { return {CHRCNTL_EVENT_PARAM_STRING, 0, text, 0}; }
Param BadAddress(u32 address) { return {CHRCNTL_EVENT_PARAM_STRING, 0, nullptr, address}; }

// Clears the flags that the animation events set, so that a flag found set later comes from the
// event under test.
void ResetAnimate(PluginAnimate& animate) {
    animate.m_IsInterruptable = animate.m_IsCharacterInAir = animate.m_FeetClampActive = false;
    animate.m_ClampLeft = animate.m_ClampRight = animate.m_ArmIkOffLeft = animate.m_ArmIkOffRight = false;
}

// Gives a test a live character and a handler bound to it. Events go in through Send, which lays
// out the parameter block the way the runtime does; results are read from the character's plugins
// and the global audio manager.
class CCTEventHandlerTest : public HybridTest::HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        // The handler's shared state outlives a single handler. The surface effect test computes
        // its scales from a random state of 0, so an earlier test must not leave it advanced.
        CCTEventHandler::ResetForTests();
        // The audio manager is global, and the tests compare its play requests with absolute
        // numbers such as 1 and 0. A new babble manager starts that count again.
        gAudioManager.mBabbleManager = Babble2Manager();
        mCharacter = HybridTest::MakeLiveEntity<EventCharacter>("Hero");
        ASSERT_NE(mCharacter, nullptr);
        mHandler.Init(*mCharacter);
    }
    void TearDown() override {
        // The handler lets go of the character before the base class tears down what SetUp built
        // on top of it.
        mHandler.DeInit();
        CCTEventHandler::ResetForTests();
        HybridFixture::TearDown();
    }
    void RegisterTypes() override {
        HybridFixture::RegisterTypes();
        // Head tracking is registered in addition to the base types, and before the entity type
        // whose plugin table refers to it.
        gPluginHeadTrackingInfo.Register();
        EventCharacter::sInfo.Register();
    }

    // Delivers the event with its parameters built in console memory; the block's count may differ.
    void Send(const char* name, const std::vector<Param>& params, int count = -1) {
        // One entry more than needed, so that an empty list still gives a real array. "No
        // parameters" thus means count 0 with a valid pointer, which is a different case from a
        // null pointer with a count.
        auto* array = static_cast<ChrCntl_EventParam*>(
            OSAllocFromMEM2ArenaLo(static_cast<u32>((params.size() + 1) * sizeof(ChrCntl_EventParam)), 4));
        for (std::size_t i = 0; i < params.size(); ++i) {
            array[i].type = params[i].type;
            if (params[i].type == CHRCNTL_EVENT_PARAM_STRING) {
                const u32 address = params[i].rawAddress != 0 ? params[i].rawAddress
                                                               : Platform::ToConsoleAddress(HybridTest::ConsoleText(params[i].text));
                // The address is copied in the host's byte order, whereas numbers are written
                // big-endian.
                std::memcpy(array[i].paramVal, &address, 4);
            } else {
                // Floats come through here too. The malformed float case has number 0, so its
                // value bytes are all zero and only its type sets it apart from a valid integer.
                Zeph::Endian::big_put(array[i].paramVal, static_cast<u32>(params[i].number), 4);
            }
        }
        ChrCntl_EventParamBlock block{};
        // A count of -1 stands for the true number of parameters. Any count from 0 up is written
        // as given, so a block can claim 3 while four entries lie in memory.
        block.numParams = static_cast<u8>(count >= 0 ? count : static_cast<int>(params.size()));
        block.params = array;
        // HandleEvent takes a writable char pointer, so the name is copied into a string that
        // lives until the call returns.
        std::string text = name;
        mHandler.HandleEvent(text.data(), &block);
    }

    EventCharacter* mCharacter = nullptr;
    CCTEventHandler mHandler;
};

TEST_F(CCTEventHandlerTest, VocabularyActsOnThePlugins) {
    struct Case {
        const char* name;
        std::function<bool(EventCharacter&)> happened;
    };
    // Each check must fail before its event and pass after it. The negated parts show that an
    // event for one side leaves the other side alone, and the second row shows that names match in
    // any case.
    const Case cases[] = {
        {"anim:interrupt", [](EventCharacter& c) { return c.mAnimate.m_IsInterruptable; }},
        {"ANIM:INTERRUPT", [](EventCharacter& c) { return c.mAnimate.m_IsInterruptable; }},
        {"anim:left_foot_clamp", [](EventCharacter& c) { return c.mAnimate.m_FeetClampActive && c.mAnimate.m_ClampLeft; }},
        {"anim:right_foot_clamp", [](EventCharacter& c) { return c.mAnimate.m_ClampRight && !c.mAnimate.m_ClampLeft; }},
        {"anim:left_foot_release",
         [](EventCharacter& c) { return c.mAnimate.m_FeetClampActive && !c.mAnimate.m_ClampLeft && c.mAnimate.m_IsCharacterInAir; }},
        {"anim:character_in_air", [](EventCharacter& c) { return c.mAnimate.m_IsCharacterInAir; }},
        {"anim:arm_ik_off_left", [](EventCharacter& c) { return c.mAnimate.m_ArmIkOffLeft && !c.mAnimate.m_ArmIkOffRight; }},
        {"anim:arm_ik_off_right", [](EventCharacter& c) { return c.mAnimate.m_ArmIkOffRight && !c.mAnimate.m_ArmIkOffLeft; }},
        {"anim:spell_cast", [](EventCharacter& c) { return c.mAI.mSpellCastCCTEvent; }},
        {"anim:head_track_off",
         [](EventCharacter& c) {
             return c.mHeadTracking.m_DisabledByAnim && c.mHeadTracking.m_Enabled == PluginHeadTracking::TRACKING_SWITCH_OFF_FAST;
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ResetAnimate(mCharacter->mAnimate);
        // Only the release case starts in the air. Its check wants the flag still set afterwards:
        // a release must not land the character as a clamp does.
        mCharacter->mAnimate.m_IsCharacterInAir = std::strstr(test.name, "release") != nullptr;
        mCharacter->mAI.mSpellCastCCTEvent = false;
        mCharacter->mHeadTracking.m_DisabledByAnim = false;
        mCharacter->mHeadTracking.m_Enabled = PluginHeadTracking::TRACKING_ENABLED;
        // Without this, a flag left over from an earlier case would pass for the event's work.
        EXPECT_FALSE(test.happened(*mCharacter));
        Send(test.name, {});
        EXPECT_TRUE(test.happened(*mCharacter));
    }
    // The last case in the table left m_DisabledByAnim set, so this event has something to clear.
    Send("anim:head_track_on", {});
    EXPECT_FALSE(mCharacter->mHeadTracking.m_DisabledByAnim);
    // A clamp lands the character.
    mCharacter->mAnimate.m_IsCharacterInAir = true;
    Send("anim:right_foot_clamp", {});
    EXPECT_FALSE(mCharacter->mAnimate.m_IsCharacterInAir);

    // No parameter block, unknown names and the expression event change nothing.
    ResetAnimate(mCharacter->mAnimate);
    std::string name = "anim:interrupt";
    mHandler.HandleEvent(name.data(), nullptr);
    // One letter longer than a known event: the whole name has to match, not just its beginning.
    Send("anim:interrupted", {});
    Send("anim:set_expression", {Int(3)});
    EXPECT_FALSE(mCharacter->mAnimate.m_IsInterruptable);

    // An entity without the plugins: nothing happens and nothing breaks.
    Hybrid* bare = HybridTest::MakeLiveEntity<HybridTest::BareEntity>("Bare");
    // A second handler, bound to an entity without these plugins, so each event has to cope with a
    // plugin lookup that finds nothing.
    CCTEventHandler other;
    other.Init(*bare);
    for (const char* event : {"anim:interrupt", "anim:left_foot_clamp", "anim:head_track_off", "anim:spell_cast"}) {
        std::string text = event;
        ChrCntl_EventParamBlock empty{};
        other.HandleEvent(text.data(), &empty);
    }
    other.DeInit();
}

TEST_F(CCTEventHandlerTest, SurfaceEffectsTakeTheirSuffixAndRandomScale) {
    // The random state starts at 0 and moves twice by s = 69069 s + 41 per surface effect.
    u32 state = 0;
    // Mirrors the handler's generator. The low 23 bits divided by 2 to the 23rd give a scale from
    // 0 up to, but not including, 1. From state 0 the first step gives 41, the second 41 * 69069 +
    // 41 = 2831870, and the first scale is about 0.3376.
    const auto nextScale = [&state] {
        state = state * 69069u + 41u;
        state = state * 69069u + 41u;
        return static_cast<float>(state & 0x7FFFFFu) / 8388608.0f;
    };
    struct Case {
        u32 surface;
        const char* effect;  // null: no effect is asked for
    };
    // The last collision id picks the suffix added to the effect name. Surface 10 asks for no
    // effect, 21 still has a suffix of its own, and both 22 and 0xFFFFFFFF end up with OLD_SYSTEM.
    const Case cases[] = {
        {12, "EL_FF_Step_DUSTHEAVY"}, {10, nullptr}, {5, "EL_FF_Step_GRASS"}, {21, "EL_FF_Step_SYSTEM"},
        {22, "EL_FF_Step_OLD_SYSTEM"}, {0xFFFFFFFF, "EL_FF_Step_OLD_SYSTEM"},
    };
    PluginAnimateBrisaModule& effects = mCharacter->mAnimate.m_BrisaModule;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.surface);
        effects.DeInit();  // every slot free
        mCharacter->mPhysics.m_LastCollisionId = test.surface;
        // The counter is static and keeps growing from case to case, so only its change is
        // compared.
        const u32 before = PluginAnimateBrisaModule::ms_EffectsStarted;
        // The parameters are effect name, kind, bone name and placement. Here the last is 0, which
        // attaches the effect to the bone.
        Send("particle_trigger", {Text("EL_FF_Step"), Int(0), Text("LeftFoot"), Int(0)});
        // Drawn before the check for no effect on purpose. Surface 10 also moves the handler's
        // random state, so skipping the draw there would put the expected scales of the later
        // cases two steps behind.
        const float scale = nextScale();
        if (test.effect == nullptr) {
            EXPECT_EQ(PluginAnimateBrisaModule::ms_EffectsStarted, before);
            continue;
        }
        ASSERT_EQ(PluginAnimateBrisaModule::ms_EffectsStarted, before + 1);
        EXPECT_EQ(effects.m_EffectStatus[0], PluginAnimateBrisaModule::EFFECT_IN_USE);
        EXPECT_EQ(effects.m_EffectNames[0], ELFHASH::BuildHash(test.effect));
        EXPECT_EQ(effects.m_BoneNames[0], ELFHASH::BuildHash("LeftFoot"));
        EXPECT_TRUE(effects.m_IsEffectAttached[0]);
        // Exact comparison works: 23 bits fit a float without rounding, and dividing by a power of
        // two changes only the exponent.
        EXPECT_EQ(effects.m_EffectScales[0], scale);
    }
    // Other effects keep their name and scale 0; a nonzero fourth parameter places it unattached; kind 2
    // lets it die out.
    effects.DeInit();
    Send("particle_trigger", {Text("Sparkle"), Int(0), Text("RightHand"), Int(1)});
    EXPECT_EQ(effects.m_EffectNames[0], ELFHASH::BuildHash("Sparkle"));
    EXPECT_FALSE(effects.m_IsEffectAttached[0]);
    EXPECT_EQ(effects.m_EffectScales[0], 0.0f);
    // There is no DeInit in between: the effect started above must still hold slot 0 for kind 2 to
    // mark it as dying.
    Send("particle_trigger", {Text("Sparkle"), Int(2), Text("RightHand"), Int(1)});
    EXPECT_EQ(effects.m_EffectStatus[0], PluginAnimateBrisaModule::EFFECT_DYING);
    // A null effect name asks for nothing.
    const u32 count = PluginAnimateBrisaModule::ms_EffectsStarted;
    Send("particle_trigger", {BadAddress(0), Int(0), Text("RightHand"), Int(0)});
    EXPECT_EQ(PluginAnimateBrisaModule::ms_EffectsStarted, count);
}

TEST_F(CCTEventHandlerTest, FlammableEventsAndTheOneShotCallback) {
    PluginBrisa fire;
    mCharacter->mFlammable.AddFlammableEffect(&fire);
    // 0 ignites and 1 puts out, the reverse of what an on/off flag would suggest. The event
    // reaches two plugins, the flammable one and the character AI's own flag.
    Send("game:flammable", {Int(0)});
    EXPECT_TRUE(mCharacter->mFlammable.m_Burning);
    EXPECT_TRUE(mCharacter->mAI.mFlammableCCTEvent);
    Send("game:flammable", {Int(2)});
    EXPECT_TRUE(mCharacter->mFlammable.m_Burning);  // neither ignited nor put out
    EXPECT_FALSE(mCharacter->mAI.mFlammableCCTEvent);  // but the behaviour's flag is reset
    Send("game:flammable", {Int(1)});
    EXPECT_FALSE(mCharacter->mFlammable.m_Burning);

    int calls = 0;
    // A lambda without captures is passed, so the counter travels through the context pointer.
    mHandler.SetCallback(Callback0<void>([](void* context) { ++*static_cast<int*>(context); }, &calls));
    Send("game:callback", {});
    Send("game:callback", {});
    // Two events but one call: the first use drops the callback. Setting it again arms it for one
    // more, which brings the total to 2.
    EXPECT_EQ(calls, 1);
    mHandler.SetCallback(Callback0<void>([](void* context) { ++*static_cast<int*>(context); }, &calls));
    Send("GAME:CALLBACK", {});
    EXPECT_EQ(calls, 2);
}

TEST_F(CCTEventHandlerTest, DialogueLinesAreNamedAfterTheCharacter) {
    // The id is padded to three digits and joined to the line with a dash: 5 and "Hello" make
    // "CHARACTER_005-Hello", whose hash is what the babble manager is asked to play.
    mCharacter->mInformation.m_CharId = static_cast<CharacterId::ECharacterId>(5);
    Send("babble", {Text("Hello")});
    EXPECT_EQ(gAudioManager.mBabbleManager.mPlayRequests, 1u);
    EXPECT_EQ(gAudioManager.mBabbleManager.mLastHash, audio::helper::MakeHash("CHARACTER_005-Hello"));

    // A line far longer than the name buffer is cut, not written past it.
    const std::string longLine(400, 'x');
    // Only the request count is checked: a cut line is still asked for, under whatever name fits.
    Send("babble", {Text(longLine.c_str())});
    EXPECT_EQ(gAudioManager.mBabbleManager.mPlayRequests, 2u);

    // An id outside the name table is refused with one line.
    Morwel::PlatformTraceCapture trace;
    // 155 is the first id past the table and 154, tried below, the last one inside it. -1 covers a
    // negative id, which a test of the upper limit alone could let through.
    for (s32 id : {155, -1}) {
        mCharacter->mInformation.m_CharId = static_cast<CharacterId::ECharacterId>(id);
        Send("babble", {Text("Hello")});
    }
    EXPECT_EQ(gAudioManager.mBabbleManager.mPlayRequests, 2u);
    // One line for each of the two refused ids. The capture starts after the overlong line, so it
    // counts nothing from there.
    EXPECT_EQ(trace.Lines().size(), 2u) << trace.Text();
    mCharacter->mInformation.m_CharId = static_cast<CharacterId::ECharacterId>(154);
    Send("babble", {Text("Bye")});
    EXPECT_EQ(gAudioManager.mBabbleManager.mLastHash, audio::helper::MakeHash("CHARACTER_154-Bye"));
}

TEST_F(CCTEventHandlerTest, MalformedParameterBlocksSkipTheEventWithOneLine) {
    struct Case {
        const char* name;
        const char* event;
        std::vector<Param> params;
        int count;
    };
    // Each block breaks one expectation: the count, a parameter's type or a string's address. In
    // the second row all four entries are valid and present, but the count of 3 must be believed
    // over what lies behind it.
    const Case cases[] = {
        {"no parameters", "babble", {}, -1},
        {"count short of the parameters", "particle_trigger", {Text("Sparkle"), Int(0), Text("Hand"), Int(0)}, 3},
        {"integer for a string", "babble", {Int(12)}, -1},
        {"string for an integer", "game:flammable", {Text("0")}, -1},
        {"float for an integer", "particle_trigger", {Text("Sparkle"), {CHRCNTL_EVENT_PARAM_FLOAT, 0, nullptr, 0}, Text("Hand"), Int(0)}, -1},
        {"string outside console memory", "vorsk:audio", {BadAddress(0x12345678u), Text("step")}, -1},
        {"string at the end of memory", "babble", {BadAddress(0x80000000u - 1u)}, -1},
    };
    // A valid id, so that a refused babble event is refused for its parameters and not for the
    // character.
    mCharacter->mInformation.m_CharId = static_cast<CharacterId::ECharacterId>(1);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Morwel::PlatformTraceCapture trace;
        // Set before each event so that a wrongly accepted "put out" would show.
        mCharacter->mFlammable.m_Burning = true;
        Send(test.event, test.params, test.count);
        EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
        EXPECT_TRUE(trace.Contains(test.event)) << trace.Text();
        // Never reset inside the loop, so a request made by any case would also show in the ones
        // after it.
        EXPECT_EQ(gAudioManager.mBabbleManager.mPlayRequests, 0u);
        EXPECT_EQ(mCharacter->mAnimate.m_BrisaModule.m_EffectStatus[0], PluginAnimateBrisaModule::EFFECT_UNUSED);
        EXPECT_TRUE(mCharacter->mFlammable.m_Burning);
    }
    // A null params pointer with a count.
    ChrCntl_EventParamBlock block{};
    // The block is zeroed, so params is null while the count promises two entries. The handler has
    // to notice this before it reads the first one.
    block.numParams = 2;
    std::string name = "babble";
    Morwel::PlatformTraceCapture trace;
    mHandler.HandleEvent(name.data(), &block);
    EXPECT_EQ(trace.Lines().size(), 1u);
}

// Adds a working post office to the character and handler, so that the mail an audio event sends
// can be read back.
class CCTAudioEventTest : public CCTEventHandlerTest {
protected:
    void SetUp() override {
        // Order matters. The post office takes its heap, then learns the mailbox and the message
        // class, then starts; only after that may the base SetUp run, because it initialises the
        // handler, which must find the audio mailbox already there.
        gPostOffice.PreInit(&mHeap);
        cMailbox* boxes[] = {&CCTAudioManager::smMailbox};
        cPostOffice::RegisterMailboxes(boxes, 1);
        cMailMessageClassInfo* classes[] = {&cCCTAudioMailMessage::sClassInfo};
        cPostOffice::RegisterMessageClasses(classes, 1);
        gPostOffice.Init();
        CCTEventHandlerTest::SetUp();
    }
    void TearDown() override {
        // The reverse of SetUp: the handler gives up its mailbox handle while the post office
        // still exists.
        CCTEventHandlerTest::TearDown();
        gPostOffice.PostDeInit();
    }
    // The post office gets this allocator in PreInit. As a member it lasts until after TearDown,
    // when the post office has shut down.
    Testing::BudgetAllocator mHeap;
};

TEST_F(CCTAudioEventTest, AudioEventsAreMailedToTheAnimationAudio) {
    ASSERT_EQ(mHandler.mAudioMailboxHandle.mpMailbox, &CCTAudioManager::smMailbox);
    cMailboxHandle reader;
    // The reader has to be attached before the event is sent, since mail that nobody reads is
    // dropped, as the end of this test shows.
    reader.Init(&CCTAudioManager::smMailbox, true, false);
    cMatrix where;
    where.BuildRotateY(0.5f);
    where.wa = cVector(3.0f, 1.0f, -2.0f, 1.0f);
    mCharacter->mPosition = where;
    mCharacter->mInformation.m_CharId = static_cast<CharacterId::ECharacterId>(42);
    mCharacter->mPhysics.m_LastCollisionId = 9;
    Send("Vorsk:Audio", {Text("Footsteps"), Text("Step_Left")});
    auto* mail = reinterpret_cast<cCCTAudioMailMessage*>(reader.GetMail());
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->muID, cCCTAudioMailMessage::suMailMessageClassID);
    // The comparison above would also hold if both ids were 0, so this makes sure that the message
    // class really got one.
    EXPECT_NE(mail->muID, 0u);
    // The event was sent as "Vorsk:Audio" but the id is the hash of the lower-case name. This id
    // uses ELFHASH, while category and event use the audio hash, so the two kinds cannot be mixed.
    EXPECT_EQ(mail->m_MessageId, ELFHASH::BuildHash("vorsk:audio"));
    EXPECT_EQ(mail->m_CategoryId, audio::helper::MakeHash("Footsteps"));
    EXPECT_EQ(mail->m_EventId, audio::helper::MakeHash("Step_Left"));
    EXPECT_EQ(mail->m_Position.wa.z, -2.0f);
    EXPECT_EQ(mail->m_CharacterId, 42u);
    EXPECT_FALSE(mail->m_PlayerCharacter);  // no entity counts as a character
    EXPECT_EQ(mail->m_SurfaceId, 9u);
    EXPECT_EQ(mail->m_ObjectType, 0u);
    // The message has to be marked and deleted before the next GetMail can report an empty box.
    reader.SetMailAsReadAndDelete();
    EXPECT_EQ(reader.GetMail(), nullptr);
    reader.Deinit();
    // Nobody reading: the mail is dropped, nothing is kept.
    Send("vorsk:audio", {Text("Footsteps"), Text("Step_Right")});
    EXPECT_EQ(CCTAudioManager::smMailbox.mpFirstMessage, nullptr);
}

}  // namespace
