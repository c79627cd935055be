// The dress-up's screens on the real UI manager, with the packages of the wardrobe writer (the test disc
// carries the same): the carousel of theme pictures, the change-all button, the part buttons' states,
// choosing a part and undoing it, the unlock information, and the part buttons' handshake with the
// theme pictures' stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMessageBoxKrpInformation.h"
#include "Krumple/Frontend/cFeKRPScreens.h"
#include "Krumple/KRPCustomiseManager.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "Profile/QuorvaneProfileManager.h"
#include "fake_streams.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "front_end_fixture.h"
#include "krp_outfit_fixture.h"
#include "testing/krp_wardrobe_writer.h"

namespace {

using KrpTest::PartId;
using KrpTest::ThemeId;
using Testing::KrpWardrobe;

cKRPCustomiseManager& CustomiseManager() { return gKRPCustomiseManager; }

class KrpScreensTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        EngineTextureManager::Init(Morwel::GlobalAllocator::GetSingleton(), Morwel::GlobalAllocator::GetSingleton());
        EngineMaterialManager::Init(Morwel::GlobalAllocator::GetSingleton());
        for (const std::string& name : KrpWardrobe::ScreenPackageNames()) {
            AddPackage(Keep(name), KrpWardrobe::ScreenPackage(name));
        }
        KrpTest::ResetManager();
        gQuorvaneProfileManager.Reset();
        ISaveData::mMainPlayer_ProfileIndex = ISaveData::kFirstGuestProfile;
        KrpTest::AddTheme("Default", true, KrpTest::KrpThemeWriter::kDefault);
        KrpTest::AddTheme("Default", false, KrpTest::KrpThemeWriter::kDefault);
        KrpTest::AddTheme("Pirate", true, 0, Unlock_Party_1, eBodyPartType_Hat);
        KrpTest::AddTheme("Pirate", false, 0, Unlock_Party_1, eBodyPartType_Hat);
        KrpTest::AddTheme("GameShow", true, KrpTest::KrpThemeWriter::kHidden);
        KrpTest::AddTheme("Cowboy", true, 0);
        KrpTest::MarkAllLoaded();
        CustomiseManager().InstallThemeByName("M_Default");
        CustomiseManager().m_Camera = nullptr;
        gAudioInterface.ClearPlayed();
    }
    void TearDown() override {
        Holder().Clear();
        KrpTest::ResetManager();
        EngineMaterialManager::Close();
        EngineTextureManager::Close();
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        FrontEndTest::TearDown();
    }

    // The customise screen for the gender, its carousel on the theme.
    cFeKRPCustomise* OpenCustomise(bool male, s32 theme) {
        CustomiseManager().mSelectedGender = male ? eKRPGender_Male : eKRPGender_Female;
        CustomiseManager().mSavedTheme = theme;
        CustomiseManager().SetupCustomiseScreen();
        return Shown<cFeKRPCustomise>();
    }
    static std::string TextureName(const FEngImageHandle& handle) {
        const EngineTexture* texture = EngineTextureManager::TextureGetFromId(handle.texture);
        return texture != nullptr ? texture->name : "";
    }
    // The pictures of the carousel's five slots.
    static std::vector<std::string> Slots(cFeKRPCustomise* screen) {
        std::vector<std::string> slots;
        for (const auto& slot : screen->mMenu.m_MenuItems) {
            slots.push_back(TextureName(slot.mImage.m_ImageHandle.handle));
        }
        return slots;
    }
    // The picture of a theme's entry in the menus.
    static std::string Picture(const char* theme, bool male) {
        for (const sKrpGuiTheme& entry : CustomiseManager().mGuiThemes) {
            if (entry.mId == static_cast<u32>(ThemeId(theme, male))) {
                return TextureName(entry.mTexture.handle);
            }
        }
        return "";
    }
    // The last message of the state pair a part button's marker recorded.
    static u32 PartState(cFeKRPCustomise* screen, eKRPBodyPartType type, const char* marker) {
        return LastLayout(screen->m_BodyPartButtons[type].GetFEPackage(), marker);
    }
    static bool Unselectable(const FEObject* object) { return object != nullptr && (object->Flags & cFeKRPCustomise::kUnselectable) != 0; }
    static std::string LastSound() {
        const u32 count = gAudioInterface.GetPlayedCount();
        return count != 0 ? gAudioInterface.GetPlayed(count - 1) : "";
    }
    static void Choose(eKRPBodyPartType type) { CustomiseManager().CustomiseResult(static_cast<KRPCustomiseChoice>(static_cast<s32>(KRPCUSTOMISECHOICE_ITEM1) + static_cast<s32>(type))); }
    static void Highlight(const char* theme) {
        cKRPCustomiseManager::CustomiseSetThemeCallback(&CustomiseManager(), static_cast<u32>(ThemeId(theme, true)));
    }

    Testing::FakeStreams streams;
};

// A carousel over two themes still fills its five slots, repeating them, with the saved theme in the
// middle; one step on or back moves every picture along and makes the new middle the shown theme.
TEST_F(KrpScreensTest, TheCarouselOverTwoThemesShowsFiveSlots) {
    cFeKRPCustomise* screen = OpenCustomise(false, ThemeId("Default", false));
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(CustomiseManager().mGuiThemes.size(), 2u);
    const std::string fDefault = Picture("Default", false);
    const std::string fPirate = Picture("Pirate", false);
    EXPECT_EQ(fDefault, "Theme_F_Default") << "the record's name";
    EXPECT_EQ(Slots(screen), (std::vector<std::string>{fDefault, fPirate, fDefault, fPirate, fDefault}));
    ASSERT_NE(screen->mpCurrentTheme, nullptr);
    EXPECT_EQ(screen->mpCurrentTheme->mId, ThemeId("Default", false));
    screen->mMenu.HandleEvent(cFeKRPScrollingMenu::kForward[0], nullptr, 0);
    EXPECT_EQ(Slots(screen), (std::vector<std::string>{fPirate, fDefault, fPirate, fDefault, fPirate}));
    EXPECT_EQ(screen->mpCurrentTheme->mId, ThemeId("Pirate", false));
}

// Asked for an id no entry has, the carousel makes the entry at its top the middle (moving back two)
// and reports it; the hidden theme is not in the list.
TEST_F(KrpScreensTest, AnUnknownThemeMovesTheCarouselBackTwo) {
    cFeKRPCustomise* screen = OpenCustomise(true, ThemeId("Default", true));
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(CustomiseManager().mGuiThemes.size(), 3u) << "Default, Pirate and Cowboy; the game show is hidden";
    const std::string d = Picture("Default", true), p = Picture("Pirate", true), c = Picture("Cowboy", true);
    EXPECT_EQ(Slots(screen), (std::vector<std::string>{p, c, d, p, c}));
    screen->SetCurrentThemeItem(12345);
    EXPECT_EQ(Slots(screen), (std::vector<std::string>{c, d, p, c, d}));
    EXPECT_EQ(screen->mpCurrentTheme->mId, ThemeId("Pirate", true)) << "the old top entry is reported";
}

// The change-all button is ghosted and out of navigation when all twelve shown parts are worn or all
// twelve locked; a theme of fewer than twelve parts, all worn, leaves it usable and shows the types it
// lacks as excluded.
TEST_F(KrpScreensTest, ChangeAllIsDisabledOnlyWithTwelveWornOrTwelveLocked) {
    // A theme of eleven parts, without a brow, worn whole.
    Testing::KrpThemeWriter shortTheme("Short", Testing::KrpThemeWriter::kMale);
    for (u32 type = 0; type < eBodyPartType_NumberOfParts; ++type) {
        if (type != eBodyPartType_Brow) {
            shortTheme.Part({static_cast<std::uint8_t>(type), Testing::KrpThemeWriter::kMale,
                             Testing::KrpThemeWriter::ModelHash(KrpTest::ModelName("Short", true, type)), 10, 0, 0});
        }
    }
    const std::vector<std::uint8_t> record = shortTheme.Build();
    ASSERT_TRUE(KrpTest::Wardrobe().AddThemeAsset(record.data(), static_cast<u32>(record.size())));
    KrpTest::MarkAllLoaded();
    cFeKRPCustomise* screen = OpenCustomise(true, ThemeId("Default", true));
    ASSERT_NE(screen, nullptr);
    const FEObject* changeAll = screen->mSelectAllButton.object;
    ASSERT_NE(changeAll, nullptr);
    const auto ghosting = [&] { return LastLayout(screen->mSelectAllButton.GetFEPackage(), KrpWardrobe::kGhostingMarker); };

    screen->SetThemeToButtons(KrpTest::Wardrobe().GetDefaultTheme(eKRPGender_Male));
    EXPECT_TRUE(Unselectable(changeAll)) << "twelve worn";
    EXPECT_EQ(ghosting(), cFeKRPButton::kShowGhosting);

    auto* pirate = static_cast<cKRPTheme*>(KrpTest::Wardrobe().FindAsset(eKRPAssetType_Theme, ThemeId("Pirate", true)));
    screen->SetThemeToButtons(pirate);
    EXPECT_FALSE(Unselectable(changeAll)) << "one locked, none worn";
    EXPECT_EQ(ghosting(), cFeKRPButton::kHideGhosting);
    EXPECT_EQ(PartState(screen, eBodyPartType_Hat, KrpWardrobe::kLockMarker), cFeKRPBodyItemButton::kLocked);
    EXPECT_EQ(PartState(screen, eBodyPartType_Nose, KrpWardrobe::kLockMarker), cFeKRPBodyItemButton::kUnlocked);

    for (u32 type = 0; type < eBodyPartType_NumberOfParts; ++type) {
        KrpTest::Part(PartId("Pirate", true, type))->mFlags |= KRPFlags::kLocked;
    }
    screen->SetThemeToButtons(pirate);
    EXPECT_TRUE(Unselectable(changeAll)) << "twelve locked";

    CustomiseManager().InstallThemeByName("M_Short");
    ASSERT_EQ(CustomiseManager().mCharacter.GetBodyPartId(eBodyPartType_Mouth), PartId("Short", true, eBodyPartType_Mouth));
    screen->SetThemeToButtons(static_cast<cKRPTheme*>(KrpTest::Wardrobe().FindAsset(eKRPAssetType_Theme, ThemeId("Short", true))));
    EXPECT_FALSE(Unselectable(changeAll)) << "eleven worn";
    EXPECT_EQ(PartState(screen, eBodyPartType_Brow, KrpWardrobe::kExcludeMarker), cFeKRPBodyItemButton::kExcluded);
    EXPECT_EQ(PartState(screen, eBodyPartType_Brow, KrpWardrobe::kAttachMarker), cFeKRPBodyItemButton::kUnattached);
    EXPECT_EQ(PartState(screen, eBodyPartType_Mouth, KrpWardrobe::kExcludeMarker), cFeKRPBodyItemButton::kUnExcluded);
    EXPECT_EQ(PartState(screen, eBodyPartType_Mouth, KrpWardrobe::kAttachMarker), cFeKRPBodyItemButton::kAttached);
}

// A part of the shown theme that can be worn is put on ("accept"), its button ghosted and attached, and
// undo comes on; undo puts the part worn before back on and goes off again.
TEST_F(KrpScreensTest, ChoosingAPartPutsItOnAndUndoTakesItOff) {
    cFeKRPCustomise* screen = OpenCustomise(true, ThemeId("Default", true));
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(Unselectable(screen->mUndoButton.object)) << "nothing to undo yet";
    Highlight("Pirate");
    Choose(eBodyPartType_Nose);
    EXPECT_EQ(LastSound(), "accept");
    EXPECT_EQ(CustomiseManager().mCharacter.GetBodyPartId(eBodyPartType_Nose), PartId("Pirate", true, eBodyPartType_Nose));
    EXPECT_EQ(PartState(screen, eBodyPartType_Nose, KrpWardrobe::kGhostMarker), cFeKRPBodyItemButton::kGhosted);
    EXPECT_EQ(PartState(screen, eBodyPartType_Nose, KrpWardrobe::kAttachMarker), cFeKRPBodyItemButton::kAttached);
    EXPECT_EQ(PartState(screen, eBodyPartType_Mouth, KrpWardrobe::kAttachMarker), cFeKRPBodyItemButton::kUnattached);
    EXPECT_FALSE(Unselectable(screen->mUndoButton.object));

    CustomiseManager().CustomiseResult(KRPCUSTOMISECHOICE_UNDOSELECTED);
    EXPECT_EQ(CustomiseManager().mCharacter.GetBodyPartId(eBodyPartType_Nose), PartId("Default", true, eBodyPartType_Nose));
    EXPECT_TRUE(Unselectable(screen->mUndoButton.object));
    EXPECT_EQ(PartState(screen, eBodyPartType_Nose, KrpWardrobe::kAttachMarker), cFeKRPBodyItemButton::kUnattached);
}

// A locked part opens the unlock information with the locked title, a worn part of a reward group with
// the unlocked title (the screen passes the request back); a worn part without a group is refused.
TEST_F(KrpScreensTest, LockedAndWornRewardPartsOpenTheUnlockInformation) {
    const struct {
        const char* what;
        bool unlockAndWear;
        const char* title;
    } cases[] = {{"locked", false, "$KRPCustomisedLockedPartTitle"}, {"worn reward", true, "$KRPCustomisedUnLockedPartTitle"}};
    for (const auto& c : cases) {
        cKRPBodyPart* hat = KrpTest::Part(PartId("Pirate", true, eBodyPartType_Hat));
        if (c.unlockAndWear) {
            hat->mFlags &= ~KRPFlags::kLocked;
            CustomiseManager().mCharacter.SetBodyPartId(hat);
            CustomiseManager().mCharacter.ResolveAllParts(false);
            ASSERT_EQ(CustomiseManager().mCharacter.GetBodyPartId(eBodyPartType_Hat), hat->mId);
        }
        ASSERT_NE(OpenCustomise(true, ThemeId("Default", true)), nullptr) << c.what;
        Highlight("Pirate");
        const s32 worn = CustomiseManager().mCharacter.GetBodyPartId(eBodyPartType_Hat);
        Choose(eBodyPartType_Hat);
        EXPECT_EQ(CustomiseManager().mCurrentScreenType, cKRPCustomiseManager::eCurrentScreenType_UnlockInformation) << c.what;
        const auto* box = Shown<cFeMessageBoxKrpInformation>();
        ASSERT_NE(box, nullptr) << c.what;
        EXPECT_EQ(TitleText(box), LabelText(c.title)) << c.what;
        EXPECT_EQ(BackCardFile(box), "BackCard_KrpInformation.fng") << "the part pictures' card stays";
        EXPECT_EQ(CustomiseManager().mSavedTheme, ThemeId("Pirate", true)) << c.what;
        EXPECT_EQ(CustomiseManager().mCharacter.GetBodyPartId(eBodyPartType_Hat), worn) << c.what;
    }

    cFeKRPCustomise* screen = OpenCustomise(true, ThemeId("Default", true));
    ASSERT_NE(screen, nullptr);
    gAudioInterface.ClearPlayed();
    Choose(eBodyPartType_Mouth);
    EXPECT_EQ(LastSound(), "item_locked");
    EXPECT_EQ(Shown<cFeKRPCustomise>(), screen);
}

// Three themes highlighted one after another (the saved one as the screen opens, then two more) before
// the pictures come: the part buttons are hidden
// once and made unselectable, only the last theme's pictures are asked for, and when they are in the
// buttons are shown and can be chosen again.
TEST_F(KrpScreensTest, ThreeQuickHighlightsHideTheButtonsOnceAndShowThemForTheLast) {
    cFeKRPCustomise* screen = OpenCustomise(true, ThemeId("Default", true));
    ASSERT_NE(screen, nullptr);
    streams.TakeRequests();
    Highlight("Pirate");
    Highlight("Cowboy");
    std::vector<u32> shown;
    const auto step = [&] {
        CustomiseManager().ProcessButtons();
        const u32 last = LastLayout(screen->GetPackage(), KrpWardrobe::kButtonsMarker);
        if (last != 0 && (shown.empty() || shown.back() != last)) {
            shown.push_back(last);
        }
    };
    for (int i = 0; i < 4; ++i) {
        step();
    }
    EXPECT_TRUE(Unselectable(screen->m_BodyPartButtons[eBodyPartType_Hat].object));
    EXPECT_EQ(streams.TakeRequests(), std::vector<std::string>{"eKRPLARGE M_Cowboy/Images"});
    streams.CompleteAll();
    for (int i = 0; i < 4; ++i) {
        step();
    }
    EXPECT_EQ(shown, (std::vector<u32>{cFeKRPCustomise::kHideButtons, cFeKRPCustomise::kShowButtons}));
    EXPECT_EQ(CustomiseManager().mButtonState, 1u);
    for (const auto& button : screen->m_BodyPartButtons) {
        EXPECT_FALSE(Unselectable(button.object));
    }
}

}  // namespace
