#pragma once
// Verlet banks and instances for tests: an entity type carrying the verlet plugin, and the entity fixture
// with the verlet manager emptied before and after each test.
#include <deque>
#include <vector>

#include "hybrid_fixture.h"
#include "plugins/verlet/PluginVerlet.h"
#include "verlet/VerletData.h"
#include "test_entity_type.h"

namespace VerletTest {

// An entity carrying the verlet plugin.
class ClothEntity : public TestEntityType<ClothEntity> {
public:
    PluginVerlet mVerlet;
    static constexpr const char* kTypeName = "HybridTestCloth";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(ClothEntity, mVerlet), ePLUGIN_VERLET),
        };
    }
};

class VerletFixture : public HybridTest::HybridFixture {
protected:
    void SetUp() override {
        HybridTest::HybridFixture::SetUp();
        gVerletDataManager.Clear();
    }
    void TearDown() override {
        gVerletDataManager.Clear();
        HybridTest::HybridFixture::TearDown();
    }
    void RegisterTypes() override {
        HybridTest::HybridFixture::RegisterTypes();
        ClothEntity::sInfo.Register();
    }

    // Loads the bank through the handler under that name hash; the block stays with the fixture.
    const VerletDataBank* Load(const std::vector<u8>& bytes, u32 hash) {
        mBlocks.push_back(bytes);
        const cRillFileIdentifier id = Id(hash);
        std::vector<u8>& block = mBlocks.back();
        return gVerletHandler.Init(block.data(), static_cast<u32>(block.size()), &id) ? gVerletDataManager.GetVerletData(hash)
                                                                                        : nullptr;
    }

    std::deque<std::vector<u8>> mBlocks;

    static cRillFileIdentifier Id(u32 hash) {
        cRillFileIdentifier id;
        id.mNameHash = hash;
        return id;
    }
};

}  // namespace VerletTest
