// The mascot's theme records on the booted program's loop: a "KRPThemes" stream written with the
// fixture writer into a temporary disc folder is asked for, streamed in by the loop's streaming update
// and parsed by the registered "KrpTheme" handler into the dress-up manager's wardrobe.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "Common/ELFHASH.h"
#include "Krumple/KRPCustomiseManager.h"
#include "StreamManager.h"
#include "shell_loop_fixture.h"
#include "testing/asset_file_writer.h"
#include "testing/krp_theme_writer.h"

namespace {

using Testing::KrpThemeWriter;

// Destroys the global manager and constructs a new one in the same storage, so its address stays
// the same while every asset it held is gone.
void ResetWardrobe() {
    gKRPCustomiseManager.~cKRPCustomiseManager();
    new (&gKRPCustomiseManager) cKRPCustomiseManager();
}

class KrpThemeStreamTest : public ShellLoop::ShellLoopTest {
protected:
    // Streaming stops before the wardrobe is rebuilt, so no stream update can deliver records into
    // a manager that is being destroyed.
    void TearDown() override {
        StopStreaming();
        ResetWardrobe();
        ShellLoopTest::TearDown();
    }
    Testing::DiscFolder disc;
};

TEST_F(KrpThemeStreamTest, TheThemeStreamFromTheDiscFillsTheWardrobeInTheLoop) {
    const u32 male = KrpThemeWriter::kMale;
    // Both Pirate records name this one hash, which is what lets the test check that a part is
    // shared between themes.
    const u32 hat = KrpThemeWriter::ModelHash("m_pirate_hat");
    Testing::AssetFileWriter file;
    file.Group("KrpTheme");
    KrpThemeWriter("Pirate", male | KrpThemeWriter::kDefault)
        .Part({0, male | KrpThemeWriter::kDefault, KrpThemeWriter::ModelHash("m_pirate_mouth"), 10, 0, 0})
        .Part({2, male | KrpThemeWriter::kHasLockGroup, hat, 30, 0, 61})
        .AddTo(file);
    // Same name without kMale: this record becomes the female twin, and its hat entry carries no
    // lock group.
    KrpThemeWriter("Pirate", KrpThemeWriter::kDefault).Part({2, 0, hat, 30, 0, 0}).AddTo(file);
    KrpThemeWriter("Horror", male).Part({7, male, KrpThemeWriter::ModelHash("m_horror_body"), 40, 0, 0}).AddTo(file);

    // The test disc's own records stay off the disc: the test writes its own.
    Testing::TestDiscOptions options;
    options.without.insert("DPR/KrpParts/KRPThemes.rpk");
    ASSERT_NO_FATAL_FAILURE(BootShellWithGameStreams(disc, SessionSlots(), options));
    const std::vector<std::uint8_t> packed = file.BuildPacked();
    disc.Write("DPR/KrpParts/KRPThemes.rpk", std::string(packed.begin(), packed.end()));
    // Drops whatever the boot left in the wardrobe, so the exact counts below come from the file
    // just written.
    ResetWardrobe();

    cKRPAssetManager& assets = gKRPCustomiseManager.mAssetManager;
    ASSERT_TRUE(assets.LoadThemeAssets());
    EXPECT_EQ(assets.GetNumberOfAssets(eKRPAssetType_Theme), 0u) << "records arrive in the loop's streaming update";
    ASSERT_TRUE(PollShellUntil([&assets] { return assets.IsThemeAssetStreamLoaded(); }));

    EXPECT_EQ(assets.GetNumberOfAssets(eKRPAssetType_Theme), 3u);
    // The records list four parts (2 + 1 + 1), but the hat appears twice under one hash and is
    // stored once: mouth, hat and body make 3.
    EXPECT_EQ(assets.GetNumberOfAssets(eKRPAssetType_BodyPart), 3u);
    // Themes are found by the hash of the gendered name: the male "Pirate" record answers to
    // "M_Pirate", the other to "F_Pirate".
    const auto* pirate = static_cast<const cKRPTheme*>(assets.FindAsset(eKRPAssetType_Theme, ELFHASH::BuildHash("M_Pirate")));
    ASSERT_NE(pirate, nullptr);
    EXPECT_STREQ(pirate->GetName(), "M_Pirate");
    const auto* twin = static_cast<const cKRPTheme*>(assets.FindAsset(eKRPAssetType_Theme, ELFHASH::BuildHash("F_Pirate")));
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(assets.GetOppositeGenderedTheme(pirate), twin);
    EXPECT_EQ(assets.FindBodyPartFromTheme(twin, eBodyPartType_Hat), assets.FindBodyPartFromTheme(pirate, eBodyPartType_Hat));
    // The shared hat counts once, and keeps the lock group although the second record's entry has
    // none.
    EXPECT_EQ(assets.GetNumberOfAssetsInLockedGroup(Unlock_Party_1), 1u);
    EXPECT_NE(assets.FindAsset(eKRPAssetType_Theme, ELFHASH::BuildHash("M_Horror")), nullptr);
    // Both Pirate records carry kDefault, so gender alone decides which one is returned.
    EXPECT_EQ(assets.GetDefaultTheme(eKRPGender_Female), twin);
}

}  // namespace
