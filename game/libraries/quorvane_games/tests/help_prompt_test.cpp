// The HUD's help prompt on a HUD package made by the game HUD writer: it plays in when it gains its
// glyph and out when it loses it, writes its label unless the text is fixed, and swaps its glyph image
// without keeping the old one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FEngModule/FEngIntegration/FEInterface.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeHelpPrompt.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPanel.h"
#include "cCustomGlyphSet.h"
#include "hud_fixture.h"
#include "testing/game_hud_writer.h"

namespace {

constexpr u32 kIntro = 0x030009EB;      // "INTRO"
constexpr u32 kOutro = 0x03707398;      // "OUTRO"
constexpr u32 kHighlight = 0x249DB7B7;  // "HIGHLIGHT"

// Builds the HUD the way the game would load it. The written packages and the string table are in
// place before SetPackage asks for GameHud.fng by name, so the prompt finds its package and its
// label "Help" when it binds.
class HelpPromptTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        Testing::GameHudWriter writer("GameHud.fng");
        writer.All();
        for (const auto& file : writer.Files()) {
            AddPackage(Keep(file.name), file.bytes);
        }
        Testing::TxWriter strings;
        strings.Add("HUDPromptHelp", u"Help").Add("TimeFormat", u"%1:%2");
        // helpTable is a member, so the bytes whose pointer goes to OnLoad outlive SetUp.
        helpTable = strings.Build();
        Morwel::g_TxData.OnLoad(helpTable.data(), static_cast<u32>(helpTable.size()), "Hud.tx");
        hud = holder.SetPackage(PackageIdentifier<cFeBase>("GameHud.fng"));
        ASSERT_NE(hud, nullptr);
    }
    void TearDown() override {
        // The glyph set is a global. Without this, a glyph entered by one test would still be
        // there for the next.
        Morwel::RFW::gCustomGlyphSet.Reset();
        HudTest::TearDown();
    }
    u32 GlyphReferences() {
        // Releases that are still waiting are carried out first; otherwise an image already given
        // up would count as a live reference.
        ReleaseDeferred();
        return TextureReferences("GlyphShake.tga");
    }

    std::vector<std::uint8_t> helpTable;
    cFeBase* hud = nullptr;
};

TEST_F(HelpPromptTest, GainingAndLosingTheGlyphPlaysInAndOutOnce) {
    FEngImageHandle shake = RegisterGUIImage("GlyphShake.tga");
    Morwel::RFW::cCustomGlyphSet& glyphs = Morwel::RFW::gCustomGlyphSet;
    glyphs.Reset();
    glyphs.m_GlyphCount = 1;
    glyphs.m_Glyph[0] = {"BUTTON_SHAKE", shake.texture, shake.material};
    // The baseline is one reference, held by the registration itself. The counts below are read
    // against it: 2 while the prompt shows the glyph, 1 again once it is gone.
    ASSERT_EQ(GlyphReferences(), 1u);
    {
        // The inner scope ends the prompt's life before the last count, which is how the test sees
        // its destructor give the image back.
        GUIPackageGeneric<cFeHelpPrompt> prompt(hud->GetPackage(), FEHashUpper("HELPPROMPT"),
                                                PackageIdentifier<cFeHelpPrompt>(nullptr));
        ASSERT_NE(prompt.GetFEPackage(), nullptr);
        ASSERT_NE(prompt.m_MessageText.object, nullptr);
        MessageListener heard(prompt.GetFEPackage());
        EXPECT_FALSE(prompt.m_State.HasGlyph()) << "starts with the default parameters";

        // The second call changes nothing, so one INTRO is heard. It may still set the image
        // again, and a lost release there would make the count below 3 instead of 2.
        prompt.SetAvailable(true);
        prompt.SetAvailable(true);
        EXPECT_EQ(heard.heard, (std::vector<u32>{kIntro}));
        EXPECT_EQ(Text(prompt.m_MessageText), u"Help");
        EXPECT_EQ(prompt.m_ButtonIcon.m_ImageHandle.handle.texture, shake.texture);
        EXPECT_EQ(GlyphReferences(), 2u) << "the second glyph image gave the first back";

        prompt.SetAvailable(false);
        EXPECT_EQ(heard.heard, (std::vector<u32>{kIntro, kOutro}));
        EXPECT_EQ(Text(prompt.m_MessageText), u"Help") << "no glyph: the label plays out as it was";
        prompt.SetAvailable(false);
        EXPECT_EQ(heard.heard.size(), 2u);

        // The parameter form: another glyph-holding set while shown sends nothing, but writes its label.
        prompt.SetParams(BUTTONPROMPTPARAMS_HELP);
        // The prompt already holds a glyph from the line before, so just the label changes. The
        // empty glyph name that follows takes the glyph away, which sends OUTRO and leaves the
        // label unwritten.
        prompt.SetParams(ButtonPromptParams{u"BUTTON_SHAKE", "Shake it"});
        EXPECT_EQ(heard.heard, (std::vector<u32>{kIntro, kOutro, kIntro}));
        EXPECT_EQ(Text(prompt.m_MessageText), u"Shake it");
        prompt.SetParams(ButtonPromptParams{u"", "ignored"});
        EXPECT_EQ(heard.heard.back(), kOutro) << "an empty glyph name is no glyph";
        EXPECT_EQ(Text(prompt.m_MessageText), u"Shake it");

        // A fixed text keeps its text.
        prompt.m_MessageText.GetFEString()->Format |= kGUITextFixed;
        // Regaining the glyph would write "Help" over the label, as the first SetAvailable(true)
        // did. The fixed flag set on the string object stops that write.
        prompt.SetAvailable(true);
        EXPECT_EQ(Text(prompt.m_MessageText), u"Shake it");
    }
    EXPECT_EQ(GlyphReferences(), 1u) << "the prompt's image went with it";
    glyphs.Reset();
    UnregisterGUIImage(shake);
}

// The writer's HUD loads what its ready parts name: a panel found in it echoes "HIGHLIGHT" once.
TEST_F(HelpPromptTest, TheWrittenHudHoldsItsReadyParts) {
    FEPackage* package = hud->GetPackage();
    for (const char* instance : {"PLAYER1PANEL", "PLAYER4PANEL", "CLOCK", "PLAYERWIN", "HINT", "GESTURE", "HELPPROMPT"}) {
        SCOPED_TRACE(instance);
        const GUIInstance bound(package, FEHashUpper(instance));
        // The two checks differ: object is null when the HUD has no instance of that name, as for
        // PLAYER5PANEL below, while GetFEPackage also needs the package the instance refers to.
        ASSERT_NE(bound.object, nullptr);
        EXPECT_NE(bound.GetFEPackage(), nullptr) << "its package is loaded";
    }
    EXPECT_NE(GUIInstance(package, 0xD661CEA5).GetFEPackage(), nullptr) << "pop-up 0 by its raw hash";
    EXPECT_NE(GUIInstance(package, 0xBA597144).GetFEPackage(), nullptr) << "pop-up 9";
    EXPECT_EQ(GUIInstance(package, FEHashUpper("PLAYER5PANEL")).object, nullptr);

    GUIPackageGeneric<cFePlayerPanel> panel(package, FEHashUpper("PLAYER2PANEL"), PackageIdentifier<cFePlayerPanel>(nullptr));
    ASSERT_NE(panel.GetFEPackage(), nullptr);
    MessageListener heard(panel.GetFEPackage());
    panel.SendMessageTo(kHighlight, FETargetCode(FETARGET_Package));
    EXPECT_EQ(heard.heard, (std::vector<u32>{kHighlight}));
}

}  // namespace
