// The in-game prompts: 70 slots (a handle is its slot), the icon's delay, fades and lifetime, the
// priorities, timers standing still under a GUI pause, scripts that no longer resolve, and texts and
// parameters cut to their buffer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/toolkits/time/Clocks.h"
#include "legacy_2d_fixture.h"
#include "modules/FrontEnd/FontDataManager.h"
#include "modules/Locale/Locale.h"
#include "presentation/frontend2D/InGamePrompts.h"
#include "presentation/frontend2D/Manager2D.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "testing/font_writer.h"

namespace {

using FE::EPromptPriority;
using FE::InGamePrompts;

constexpr s32 kTimed = 1;     // 3000 ms, the icon after 500 ms
constexpr s32 kUrgent = 2;    // unlimited, urgent
constexpr s32 kNormal = 3;    // unlimited, normal
constexpr s32 kBadIcon = 4;   // a lifetime and an icon but no button: refused
constexpr s32 kLinked = InGamePrompts::kUnlinkedMissionForScripts;  // outlives its script reference

FE::PromptType gTypes[InGamePrompts::kNumPromptTypes];

class InGamePromptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (s32 kind = 0; kind < InGamePrompts::kNumPromptTypes; ++kind) {
            gTypes[kind] = FE::PromptType{};
            gTypes[kind].m_ePromptID = kind;
        }
        gTypes[kTimed].m_PromptDurationMS = 3000;
        gTypes[kTimed].m_PromptIconDelayMS = 500;
        gTypes[kUrgent].m_PromptyPriority = EPromptPriority::URGENT;
        gTypes[kNormal].m_PromptyPriority = EPromptPriority::NORMAL;
        gTypes[kBadIcon].m_PromptDurationMS = 1000;
        gTypes[kBadIcon].m_szPromptButtonIcon = "icon";
        InGamePrompts::SetPromptTypes(gTypes);
        At(0);
        prompts.Initialise();
    }
    void TearDown() override {
        prompts.DeInitialise();
        InGamePrompts::SetPromptTypes(nullptr);
        At(0);
        GameState::SetPausedONLYCallFromGameFlowStateController(false);
    }
    static void At(s32 ms) { Morwel::Clocks::m_Clocks[1] = cTime::FromMilliseconds(ms); }
    s32 Set(s32 kind, s32 mission = kLinked) { return prompts.SetPrompt(kind, none, 0.0f, mission, none); }
    // Steps of 40 ms from `from` up to and including `to`.
    void StepTo(s32 from, s32 to) {
        for (s32 t = from; t <= to; t += 40) {
            At(t);
            EXPECT_TRUE(prompts.Process(0));
        }
    }
    const FE::PromptInfoData& Slot(s32 handle) const { return prompts.m_PromptInfoBuffer[handle]; }

    InGamePrompts prompts;
    const HybridRef none;
};

// Lifetime 3000 with a 500 ms delay: waiting until 500, fading in to 750, shown to 2750, fading out to
// 3000, then no longer active and cleared at the next step.
TEST_F(InGamePromptsTest, LifetimeAndFades) {
    const s32 handle = Set(kTimed);
    ASSERT_EQ(handle, 0);
    struct Point {
        s32 ms, iconState;
        bool active;
    } points[] = {{0, 0, true}, {480, 0, true}, {520, 1, true}, {720, 1, true}, {760, 2, true},
                  {2720, 2, true}, {2760, 3, true}, {2960, 3, true}, {3000, 0, false}};
    s32 from = 0;
    for (const Point& p : points) {
        StepTo(from, p.ms);
        from = p.ms + 40;
        EXPECT_EQ(Slot(handle).mIconState, p.iconState) << p.ms;
        EXPECT_EQ(prompts.m_ActivePromptHandle == handle, p.active) << p.ms;
    }
    EXPECT_TRUE(prompts.IsPromptActive(handle));
    StepTo(3040, 3040);
    EXPECT_FALSE(prompts.IsPromptActive(handle)) << "cleared at the step after its lifetime";
    EXPECT_EQ(prompts.ActiveCount(), 0u);
}

// The glyph's alpha rises over the 250 ms after the delay and the subtitle fades in beside it.
TEST_F(InGamePromptsTest, FadeInRamps) {
    const s32 handle = Set(kTimed);
    StepTo(0, 520);
    EXPECT_EQ(Slot(handle).mSubtitleState, 1);
    StepTo(560, 600);
    EXPECT_EQ(Slot(handle).mGlyphColour, 0x33808080u) << "100 ms of 250: 0x80 x 0.4";
    EXPECT_FLOAT_EQ(prompts.m_SubtitleAlpha, 0.48f) << "520 to 600 is 3 x 40 ms";
    StepTo(640, 800);
    EXPECT_EQ(Slot(handle).mGlyphColour, 0x80808080u);
    EXPECT_EQ(Slot(handle).mSubtitleState, 2);
    EXPECT_EQ(prompts.m_RenderInfo.colour, 0x80F3F3F3u);
}

// While a GUI pauses the game and no movie plays the timers stand still, and resume from where they
// stopped.
TEST_F(InGamePromptsTest, TimersFreezeUnderAGuiPause) {
    const s32 handle = Set(kTimed);
    StepTo(0, 600);
    const s32 elapsed = Slot(handle).mIconTimeElapsedMS;
    EXPECT_EQ(elapsed, 600);
    GameFlowStateController flow;
    ASSERT_TRUE(flow.SetState(GAMESTATE_GUI_CONTROL_GAME_PAUSED));
    StepTo(640, 5000);
    EXPECT_EQ(Slot(handle).mIconTimeElapsedMS, elapsed);
    EXPECT_TRUE(prompts.IsPromptActive(handle)) << "its lifetime has not run out";
    ASSERT_TRUE(flow.SetState(GAMESTATE_GAME_RUNNING));
    StepTo(5040, 5040);
    EXPECT_EQ(Slot(handle).mIconTimeElapsedMS, elapsed + 40) << "only the time since the last step counts";
}

// Of a normal and an urgent prompt, the urgent one becomes active and the other waits; when the urgent
// one ends, the normal one is shown at the next prioritisation. A shown prompt that meets a higher one is
// faded out.
TEST_F(InGamePromptsTest, UrgentPreemptsNormal) {
    const s32 normal = Set(kNormal);
    const s32 urgent = Set(kUrgent);
    StepTo(0, 0);
    EXPECT_EQ(prompts.m_ActivePromptHandle, urgent);
    StepTo(40, 400);
    EXPECT_EQ(Slot(urgent).mIconState, 2);
    EXPECT_EQ(Slot(normal).mIconState, 0) << "the normal one waits";
    prompts.RemovePrompt(urgent);
    EXPECT_EQ(Slot(urgent).mIconState, 3) << "a shown prompt fades out before it clears";
    StepTo(440, 720);
    EXPECT_FALSE(prompts.IsPromptActive(urgent));
    EXPECT_EQ(prompts.m_ActivePromptHandle, normal);
    StepTo(760, 1000);
    EXPECT_EQ(Slot(normal).mIconState, 2);
    const s32 later = Set(kUrgent);
    StepTo(1040, 1040);
    EXPECT_EQ(prompts.m_ActivePromptHandle, normal) << "a shown prompt is not cut off";
    EXPECT_EQ(Slot(normal).mLifeDurationMS, Slot(normal).mIconTimeElapsedMS + 250 - 40) << "but faded out";
    StepTo(1080, 1400);
    EXPECT_FALSE(prompts.IsPromptActive(normal));
    EXPECT_EQ(prompts.m_ActivePromptHandle, later);
}

// 70 slots, handle = slot; the 71st is refused. Unknown kinds, an icon without a button on a timed kind
// and handles outside 0..69 are refused or ignored.
TEST_F(InGamePromptsTest, SlotsAndRefusals) {
    for (s32 i = 0; i < InGamePrompts::kMaxPrompts; ++i) {
        ASSERT_EQ(Set(kNormal), i);
    }
    EXPECT_EQ(Set(kNormal), -1) << "the 71st";
    prompts.Reset();
    EXPECT_EQ(Set(kBadIcon), -1);
    EXPECT_EQ(Set(0), -1);
    EXPECT_EQ(Set(InGamePrompts::kNumPromptTypes), -1);
    EXPECT_FALSE(prompts.IsPromptActive(-1));
    EXPECT_FALSE(prompts.IsPromptActive(70));
    EXPECT_EQ(prompts.RemovePrompt(70), -1);
    prompts.ClearPrompt(-5);
}

// A prompt whose script reference resolves to nothing is cleared at the next prioritisation (unless it
// belongs to the mission that outlives scripts); one removed before it ever showed goes at once.
TEST_F(InGamePromptsTest, UnresolvedScriptsAndEarlyRemoval) {
    const s32 orphan = Set(kNormal, 0);
    const s32 kept = Set(kNormal);
    StepTo(0, 0);
    EXPECT_FALSE(prompts.IsPromptActive(orphan));
    EXPECT_TRUE(prompts.IsPromptActive(kept));
    const s32 waiting = Set(kTimed);
    prompts.RemovePrompt(waiting);
    EXPECT_FALSE(prompts.IsPromptActive(waiting)) << "nothing to fade: it would otherwise show later";
    StepTo(40, 1000);
    EXPECT_EQ(prompts.ActiveCount(), 1u);
}

// A kind with a button draws its glyph text with font 0 once it is the active prompt, registered at
// 6.944445 % by 12.345679 % of the region; a prompt without an icon draws no glyph.
class InGamePromptsDrawTest : public Legacy2D::Legacy2DTest {};

TEST_F(InGamePromptsDrawTest, TheActivePromptDrawsItsGlyph) {
    Testing::FontCharSpec letter;
    letter.code = u'A';
    letter.advancex = 10;
    const std::vector<u8> bytes =
        Testing::FontWriter().LargeRecords().Texture(0x01, 64, 32).LineHeight(20).Character(letter).Build();
    Morwel::FontDataManager fonts;
    ASSERT_EQ(fonts.RegisterFontResource("f\\Body.ttf", Place(bytes), static_cast<u32>(bytes.size())), 0);
    const s16 material = fonts.m_FontInfo.m_Resource[0].m_TarnFont.fontmaterial_id;
    for (s32 kind = 0; kind < InGamePrompts::kNumPromptTypes; ++kind) {
        gTypes[kind] = FE::PromptType{};
        gTypes[kind].m_ePromptID = kind;
    }
    gTypes[5].m_PromptButtonType = 1;
    gTypes[5].m_szPromptButtonIcon = "icon";
    gTypes[5].m_wszPromptButtonIconID = u"A";
    InGamePrompts::SetPromptTypes(gTypes);
    Morwel::Clocks::m_Clocks[1] = cTime(0);
    auto prompts = std::make_unique<InGamePrompts>();
    prompts->Initialise();
    const HybridRef none;
    const s32 plain = prompts->SetPrompt(kNormal, none, 0.0f, kLinked, none);
    prompts->Process(0);
    BeginFrame();
    prompts->Render(0);
    EXPECT_TRUE(Drawn(material).empty()) << "no icon";
    Scene::End(false);
    prompts->ClearPrompt(plain);

    const s32 handle = prompts->SetPrompt(5, none, 0.0f, kLinked, none);
    for (s32 t = 0; t <= 400; t += 40) {
        Morwel::Clocks::m_Clocks[1] = cTime::FromMilliseconds(t);
        prompts->Process(0);
    }
    ASSERT_EQ(prompts->m_ActivePromptHandle, handle);
    BeginFrame();
    prompts->Render(0);
    EXPECT_EQ(Drawn(material).size(), 1u);
    const f32 x = FE::MapToScreenX(6.944445f);
    const f32 y = FE::MapToScreenY(12.345679f);
    Scene::End(false);
    const FE::PromptInfoData& slot = prompts->m_PromptInfoBuffer[handle];
    EXPECT_TRUE(slot.mbPromptIconTextControlRegistered);
    EXPECT_GT(x, 0.0f);
    EXPECT_FLOAT_EQ(slot.mPromptIconTextControl.GetTransform().GetAxisW().x, x);
    EXPECT_FLOAT_EQ(slot.mPromptIconTextControl.GetTransform().GetAxisW().y, y);
    EXPECT_EQ(slot.mPromptIconTextControl.m_Colour, 0x80808080u) << "shown in full";
    prompts->DeInitialise();
    EXPECT_FALSE(slot.mbPromptIconTextControlRegistered);
    InGamePrompts::SetPromptTypes(nullptr);
    Morwel::Clocks::m_Clocks[1] = cTime(0);
}

// Number fields take the parameters set from the first on; the result is cut to the buffer and always
// terminated.
TEST(InGamePromptsText, ParametersAndBounds) {
    ASSERT_EQ(Morwel::Modules::Locale::GetInstance(), nullptr);
    struct Case {
        const char16_t* text;
        s32 p1, p2, p3;
        u32 size;
        std::u16string expected;
    } cases[] = {
        {u"Score %d of %d", 1234, 99999, -1, 128, u"Score 1234 of 99999"},
        {u"Score %d of %d", 1234, -1, 7, 128, u"Score 1234 of %d"},
        {u"Score %d of %d", 1234, 99999, -1, 10, u"Score 123"},
        {u"%d%%d", -5, -1, -1, 128, u"-5%%d"},
        {nullptr, 1, 2, 3, 8, u""},
    };
    for (const Case& c : cases) {
        char16_t out[128];
        std::fill(std::begin(out), std::end(out), u'#');
        InGamePrompts::ExpandParameters(out, c.size, c.text, c.p1, c.p2, c.p3);
        EXPECT_EQ(std::u16string(out), c.expected);
    }
    const std::u16string longText(300, u'x');
    char16_t shown[InGamePrompts::kTextSize + 1];
    shown[InGamePrompts::kTextSize] = u'#';
    InGamePrompts::ExpandParameters(shown, InGamePrompts::kTextSize, longText.c_str(), -1, -1, -1);
    EXPECT_EQ(std::u16string(shown).size(), InGamePrompts::kTextSize - 1);
    EXPECT_EQ(shown[InGamePrompts::kTextSize], u'#') << "nothing written past the buffer";
}

// The subtitle's alpha byte is 128 x alpha, through a 64-bit integer: out-of-range values stay in range.
TEST(InGamePromptsText, SubtitleColourBytes) {
    struct Case {
        f32 alpha;
        u32 colour;
    } cases[] = {{1.0f, 0x80F3F3F3u}, {0.5f, 0x40F3F3F3u}, {0.0f, 0x00F3F3F3u}, {2.0f, 0x80F3F3F3u},
                 {-3.0f, 0x00F3F3F3u}, {std::nanf(""), 0x00F3F3F3u}, {1.0e30f, 0x80F3F3F3u}};
    for (const Case& c : cases) {
        EXPECT_EQ(InGamePrompts::SubtitleColour(c.alpha), c.colour) << c.alpha;
    }
}

}  // namespace
