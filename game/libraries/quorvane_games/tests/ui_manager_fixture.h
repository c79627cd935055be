#pragma once
// Tests on the real UI manager: package files are loaded as "FEngScreen" assets (kept alive by the
// fixture) and the manager module is set up over the global heap, then shut down after the test.
#include <gtest/gtest.h>

#include <list>
#include <vector>

#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Rill/RillAssetManager.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "platform/types.h"

class UiManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SAS::RillAssetManagerResetForTests();
        gFEngManager.PreInit(Morwel::GlobalAllocator::GetSingleton());
        gFEngManager.Init();
        ASSERT_TRUE(gFEngManager.IsSetupComplete());
    }
    void TearDown() override {
        gFEngManager.ShutdownFEng();
        gFEngManager.DeInit();
        gFEngManager.ResetForTests();
        SAS::RillAssetManagerResetForTests();
    }

    void AddPackage(const char* name, std::vector<u8> bytes) {
        files.push_back(std::move(bytes));
        cRillFileIdentifier id;
        id.SetFileName(name, cFEInterfacePlatform::kAssetType);
        gRillAssetManager.AssetLoad(files.back().data(), static_cast<u32>(files.back().size()), &id);
    }

    std::list<std::vector<u8>> files;
};
