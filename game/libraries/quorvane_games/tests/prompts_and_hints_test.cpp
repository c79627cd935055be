// Prompts, button animations and the gesture and text hints on the real UI manager, with packages from
// the screen package writer: pictures and messages of the button animation, image registrations given
// back, and the one-shot acknowledgement of the hints.
#include <gtest/gtest.h>

#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMessageBoxKrpInformation.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "front_end_fixture.h"

namespace {

using Testing::ScreenPackageWriter;

constexpr u32 kPress = 0x0380A74C;  // "PRESS"
constexpr u32 kHold = 0x0016BCE6;   // "HOLD"

u32 TextureReferences(const char* name) {
    const EngineTexture* entry = EngineTextureManager::TextureGetFromName(name, false);
    return entry != nullptr ? entry->refcount : 0;
}

class PromptsAndHintsTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        EngineTextureManager::Init(Morwel::GlobalAllocator::GetSingleton(), Morwel::GlobalAllocator::GetSingleton());
        EngineMaterialManager::Init(Morwel::GlobalAllocator::GetSingleton());

        ScreenPackageWriter button("HintButton");
        button.Object(ScreenPackageWriter::kImage, "ButtonUp");
        button.Object(ScreenPackageWriter::kImage, "ButtonDown");
        button.Object(ScreenPackageWriter::kImage, "ButtonShadow");
        button.AnswerLayout("PLAYED", {kPress, kHold});
        AddPackage(Keep("HintButton"), button.Build());
        AddPackage(Keep("HintWiimote"), ScreenPackageWriter("HintWiimote").Build());
        ScreenPackageWriter gesture("Gesture");
        gesture.String("TEXT");
        gesture.Instance(FEHashUpper("BUTTON"), "HintButton.fng");
        gesture.Instance(FEHashUpper("Wiimote"), "HintWiimote.fng");
        gesture.Instance(FEHashUpper("OtherButton"), "HintButton.fng");
        gesture.AnswerLayout("OUTROSEEN", {FEMSG_Outro});
        AddPackage(Keep("Gesture"), gesture.Build());
        ScreenPackageWriter prompt("PromptSmall");
        prompt.Object(ScreenPackageWriter::kImage, 0x4023E2F2);
        prompt.Object(ScreenPackageWriter::kImage, 0x036AB158);
        prompt.String("PromptText");
        prompt.String(0xBA1A79EC);
        AddPackage(Keep("PromptSmall"), prompt.Build());
    }
    void TearDown() override {
        holder.Clear();
        ReleaseDeferred();
        EngineMaterialManager::Close();
        EngineTextureManager::Close();
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        FrontEndTest::TearDown();
    }
    // The UI interface lets the last reference of a texture go a few render updates later.
    static void ReleaseDeferred() {
        if (auto* iface = static_cast<cFEInterfacePlatform*>(gFEngManager.GetFEInterface())) {
            for (int i = 0; i < 4; ++i) {
                iface->RenderUpdate();
            }
        }
    }
    static u32 Marker(const FEPackage* package, const char* name) { return LastLayout(package, name); }

    GUIScreen holder{1};
};

// The button animation's pictures and message by button and animation; a second animation gives the
// first pictures back and nothing stays registered once the widget is gone.
TEST_F(PromptsAndHintsTest, ButtonAnimationPicturesMessagesAndHandles) {
    FEPackage* package = gFEngManager.PushPackage("HintButton.fng", 1, false, 2);
    ASSERT_NE(package, nullptr);
    {
        cFeButtonAnimation button(package);
        button.PlayAnimation(HINTBUTTONTYPE_B, HINTBUTTONANIMATION_HOLD);
        EXPECT_EQ(Marker(package, "PLAYED"), kHold);
        EXPECT_EQ(TextureReferences("HintBButtonUP"), 1u);
        EXPECT_EQ(TextureReferences("HintBButtonDOWN"), 2u) << "down and shadow";
        EXPECT_EQ(TextureReferences("HintAButtonUP"), 0u);
        button.PlayAnimation(HINTBUTTONTYPE_A, HINTBUTTONANIMATION_PRESS);
        EXPECT_EQ(Marker(package, "PLAYED"), kPress);
        EXPECT_EQ(TextureReferences("HintAButtonUP"), 1u);
        EXPECT_EQ(TextureReferences("HintAButtonDOWN"), 2u);
        button.PlayAnimation(HINTBUTTONTYPE_A, static_cast<HintButtonAnimation>(7));
        EXPECT_EQ(Marker(package, "PLAYED"), kPress) << "an unknown animation sends the empty hash, which plays nothing";
    }
    ReleaseDeferred();
    for (const char* name : {"HintAButtonUP", "HintAButtonDOWN", "HintBButtonUP", "HintBButtonDOWN"}) {
        EXPECT_EQ(TextureReferences(name), 0u) << name;
    }
    gFEngManager.UnloadPackage(package);
}

// CONTINUE reports once; TIMEOUT plays the hint out only while it is armed and visible, keeping the
// callback so that a later CONTINUE still reports; without a callback TIMEOUT does nothing.
TEST_F(PromptsAndHintsTest, GestureHintAnswersOnceAndTimesOutOnlyWhenArmed) {
    FEPackage* package = gFEngManager.PushPackage("Gesture.fng", 1, false, 2);
    ASSERT_NE(package, nullptr);
    {
        cFeHintGesture hint(package);
        EXPECT_NE(hint.m_Button.GetFEPackage(), nullptr);
        EXPECT_NE(hint.m_Button.m_ButtonUp.object, nullptr) << "the button animation on the instance's package";
        EXPECT_NE(hint.m_OtherButton.m_ButtonShadow.object, nullptr);
        EXPECT_EQ(hint.m_Wiimote.cFeWiimoteAnimation::GetPackage(), hint.m_Wiimote.GetFEPackage());
        int calls = 0;
        hint.m_Visible = true;
        hint.HandleEvent(FEMSG_Timeout, nullptr, 0);
        EXPECT_EQ(Marker(package, "OUTROSEEN"), 0u) << "no callback: no outro";
        EXPECT_TRUE(hint.m_Visible);

        hint.m_Callback = Callback0<>([](void* c) { ++*static_cast<int*>(c); }, &calls);
        hint.HandleEvent(FEMSG_Timeout, nullptr, 0);
        EXPECT_EQ(Marker(package, "OUTROSEEN"), FEMSG_Outro);
        EXPECT_FALSE(hint.m_Visible);
        EXPECT_FALSE(hint.m_Callback.IsNull()) << "still armed";
        FindGUIObject(package, FE_Group, FEHashUpper("OUTROSEEN"))->pCurrentScript = nullptr;
        hint.HandleEvent(FEMSG_Timeout, nullptr, 0);
        EXPECT_EQ(Marker(package, "OUTROSEEN"), 0u) << "already leaving";
        hint.HandleEvent(FEMSG_Continue, nullptr, 0);
        hint.HandleEvent(FEMSG_Continue, nullptr, 0);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(hint.m_Callback.IsNull());

        // A callback that arms the hint again stays armed.
        struct Rearm {
            static void Call(Rearm* self) {
                ++self->calls;
                self->hint->m_Callback = MakeCallback(&Rearm::Call, self);
            }
            cFeHintGesture* hint;
            int calls = 0;
        } rearm{&hint};
        hint.m_Callback = MakeCallback(&Rearm::Call, &rearm);
        hint.HandleEvent(FEMSG_Continue, nullptr, 0);
        hint.HandleEvent(FEMSG_Continue, nullptr, 0);
        EXPECT_EQ(rearm.calls, 2);
    }
    gFEngManager.UnloadPackage(package);
}

// The small prompt's icon: both images take it, each with a registration of its own, the old one given
// back; the text goes to both strings.
TEST_F(PromptsAndHintsTest, SmallPromptIconAndText) {
    FEPackage* package = gFEngManager.PushPackage("PromptSmall.fng", 1, false, 2);
    ASSERT_NE(package, nullptr);
    {
        cFePromptSmall prompt(package);
        ASSERT_NE(prompt.mButtonIcon.mButtonImage.object, nullptr);
        ASSERT_NE(prompt.mButtonIcon.mShadowImage.object, nullptr);
        prompt.SetButtonIcon(GUI_BUTTONICONID_CANCEL);
        prompt.SetButtonIcon(GUI_BUTTONICONID_DPAD);
        prompt.mText.SetText(GUIStringId("$$Press"));
        EXPECT_EQ(Text(prompt.mText.mText), u"$Press");
        EXPECT_EQ(Text(prompt.mText.mShadow), u"$Press");
    }
    gFEngManager.UnloadPackage(package);
}

// The mascot part box replaces the shown screen, offers one Continue button on its own back card and
// gives back its pictures' registrations, also when both show the same picture.
TEST_F(PromptsAndHintsTest, MascotPartBoxReplacesTheScreenAndGivesItsPicturesBack) {
    const auto rootPackages = [] {
        u32 count = 0;
        for (const FEPackage* p = gFEngManager.GetFEngine()->GetFirstPackage(); p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
            count += p->bIsRoot ? 1 : 0;
        }
        return count;
    };
    const u32 empty = rootPackages();
    ASSERT_NE(holder.SetPackage(PackageIdentifier<cFeGenericMenu>("MenuTemplate.fng")), nullptr);
    EXPECT_EQ(rootPackages(), empty + 1);
    auto* box = holder.SetPackage(PackageIdentifier<cFeMessageBoxKrpInformation>("MenuTemplate.fng"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(rootPackages(), empty + 1) << "the screen before went with its package";
    EXPECT_EQ(holder.m_Package, box);
    EXPECT_EQ(BackCardFile(box), "BackCard_KrpInformation.fng");
    EXPECT_EQ(VisibleItems(box), 1u);
    EXPECT_EQ(Text(box->m_MenuItems[0].mText.mText), LabelText("$OptionContinue"));
    ASSERT_NE(box->mPartImage.object, nullptr);
    ASSERT_NE(box->mPartShadowImage.object, nullptr);
    box->SetPartPicture("Hat");
    EXPECT_EQ(TextureReferences("FE_Hat.tga"), 2u);
    box->SetPartPicture("Shoes");
    EXPECT_EQ(TextureReferences("FE_Shoes.tga"), 2u);
    holder.Clear();
    ReleaseDeferred();
    EXPECT_EQ(TextureReferences("FE_Hat.tga"), 0u);
    EXPECT_EQ(TextureReferences("FE_Shoes.tga"), 0u);
}

}  // namespace
