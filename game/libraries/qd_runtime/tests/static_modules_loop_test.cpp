// The game's static modules serve the boot they run in: a module started by an earlier boot of the
// process (whose start-up does not run again) holds nothing of that boot's heaps and registries. Each
// check passes for a process's first boot; the HubBootsInOneProcess.StaticModules entry runs them
// again after boots that started the modules, HubBootsInOneProcess.AfterShadows after a boot that
// started the shadow module.
#include <gtest/gtest.h>

#include "Krumple/KRP.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "Rill/RillAssetManager.h"
#include "ShadowRender.h"
#include "hub_loop_fixture.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/verlet/PluginVerlet.h"
#include "rewards/BadgeManager.h"
#include "testing/asset_file_writer.h"
#include "verlet/VerletData.h"

namespace {

using StaticModulesLoopTest = ShellLoop::HubLoopTest;

// The hub banner's cloth simulates on the bank this boot's stream brought, decoded by the handler
// registered in this boot's asset registry.
TEST_F(StaticModulesLoopTest, TheBannersClothIsDecodedFromTheBankThisBootLoaded) {
    ASSERT_TRUE(BootToTheHub());
    Hybrid* banner = gHybridManager.GetpHybridFromEntityName(Testing::TestDisc::kHubBanner, 0);
    ASSERT_NE(banner, nullptr);
    auto* cloth = static_cast<PluginVerlet*>(gHybridManager.GetpPlugin(banner, ePLUGIN_VERLET));
    ASSERT_NE(cloth, nullptr);
    ASSERT_TRUE(PollShellUntil([&] { return cloth->m_VerletSet[0].m_pVerlet != nullptr; })) << "the cloth started";

    cRillFileIdentifier bank;
    bank.SetFileName(Testing::AssetFileWriter::NameHash(Testing::TestDisc::kHubBannerBank), "VLT");
    cRillAsset* record = gRillAssetManager.mpAssets->Find(bank);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->mpData, nullptr) << "the bank is loaded";
    EXPECT_EQ(gRillAssetManager.AssetHandlerFind(record), &gVerletHandler);
    const VerletDataFile* file = gVerletDataManager.m_VerletDataFiles.mpHead;
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->mpNext, nullptr) << "one bank held";
    EXPECT_EQ(file->m_pBlock, record->mpData);
    EXPECT_EQ(cloth->m_VerletSet[0].m_pVerlet->m_pData, file->GetVerletData());
}

// Each frame binds the shadow module's texture to the shadow region, whether or not this boot started the
// module: no texture of this boot's registry but the module's own is bound there.
TEST_F(StaticModulesLoopTest, OnlyTheShadowTextureIsBoundToTheShadowRegion) {
    ASSERT_TRUE(BootToTheHub());
    StepShell();
    const s32 shadowRegion = ShadowRender::mSingleton.silhouette_region;
    ASSERT_GE(shadowRegion, 0) << "the frame made the shadow region";
    u32 textures = 0;
    for (u32 i = 0; i < EngineTextureManager::kMaxTextures; ++i) {
        const EngineTexture& texture = EngineTextureManager::TextureList[i];
        if (texture.name[0] == '\0') {
            continue;
        }
        ++textures;
        if (EngineTextureManager::BoundRegion(EngineTextureManager::HandleOf(&texture)) == shadowRegion) {
            EXPECT_STREQ(texture.name, "DynamicShadow");
        }
    }
    EXPECT_GT(textures, 0u) << "the hub's textures are registered";
}

// The badge manager's references, made at its start-up, wait for their entities in this boot's pending
// lists: a badge screen this boot places binds to them.
TEST_F(StaticModulesLoopTest, TheBadgeReferencesWaitForThisBootsEntities) {
    ASSERT_TRUE(BootToTheHub());
    for (const HybridRef* reference : {&gBadgeManager.mBadgeScreen, &gBadgeManager.mBadgeObject, &gBadgeManager.mBadgeDetailObject,
                                       &gBadgeManager.mFrontEndBadgeDetailObject}) {
        ASSERT_NE(reference->GetHash(), 0u);
        EXPECT_EQ(reference->GetpHybrid(), nullptr) << "the hub places no badge entity";
        bool waiting = false;
        for (const HybridRef* pending = HybridRef_PendingBucket(reference->GetHash() & 0xFFu); pending != nullptr;
             pending = pending->mpNext) {
            waiting |= pending == reference;
        }
        EXPECT_TRUE(waiting) << std::hex << reference->GetHash();
    }
}

// The mascot module's screen-blank material is registered in this boot's registry: untextured, depth
// tested and written.
TEST_F(StaticModulesLoopTest, TheMascotsScreenBlankMaterialIsThisBootsOwn) {
    ASSERT_TRUE(BootToTheHub());
    const EngineMaterial* blank = EngineMaterialManager::MaterialGetFromId(gKrumple.mScreenBlankMaterialHandle);
    ASSERT_NE(blank, nullptr);
    EXPECT_GT(blank->refcount(), 0u);
    EXPECT_EQ(blank->texture_list[0].tex_handle, EngineTextureManager::NOTEXTURE_HANDLE);
    EXPECT_EQ(blank->rstate.zdepthtest_enable(), 1u);
    EXPECT_EQ(blank->rstate.zwrite_enable(), 1u);
    EXPECT_EQ(blank->rstate.zdepthtest_method(), 1u);
}

}  // namespace
