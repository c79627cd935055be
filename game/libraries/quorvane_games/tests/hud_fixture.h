#pragma once
// Heads-up pieces and end-of-game screens on the real UI manager, with packages from the HUD package
// writer, image registrations counted by texture name, and texts from a small front-end string table
// ("%1:%2" times, "," thousands, the clock's texts). A listener put in place of a package's code hears every message the
// package echoes, in order, and gives the package back to its code when it goes.
#include <gtest/gtest.h>

#include <vector>

#include "FEngModule/FEngIntegration/FEInterface.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "front_end_fixture.h"
#include "modules/FrontEnd/TxData.h"
#include "testing/hud_package_writer.h"
#include "testing/tx_writer.h"

class MessageListener : public FEngPackageCode {
public:
    explicit MessageListener(FEPackage* listened) : package(listened) {
        if (FEngPackageHandle* handle = FEInterface::GetPackageHandle(package)) {
            previous = handle->screen;
            handle->screen = this;
        }
    }
    ~MessageListener() override {
        FEngPackageHandle* handle = FEInterface::GetPackageHandle(package);
        if (handle != nullptr && handle->screen == this) {
            handle->screen = previous;
        }
    }
    MessageListener(const MessageListener&) = delete;
    MessageListener& operator=(const MessageListener&) = delete;
    void HandleEvent(u32 message, FEObject*, u32) override { heard.push_back(message); }

    FEPackage* package;
    FEngPackageCode* previous = nullptr;
    std::vector<u32> heard;
};

class HudTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        EngineTextureManager::Init(Morwel::GlobalAllocator::GetSingleton(), Morwel::GlobalAllocator::GetSingleton());
        EngineMaterialManager::Init(Morwel::GlobalAllocator::GetSingleton());
        for (const auto& file : Testing::HudPackageWriter::ResultsPackages()) {
            AddPackage(Keep(file.name), file.bytes);
        }
        Testing::TxWriter writer;
        writer.Add("TimeFormat", u"%1:%2").Add("TimeFormatSeconds", u"%1.%2").Add("ThousandsSeparator", u",");
        writer.Add("ClockTime", u"%1:%2").Add("ClockRound", u"Round %1");
        table = writer.Build();
        Morwel::g_TxData.OnLoad(table.data(), static_cast<u32>(table.size()), "FrontEnd.tx");
    }
    void TearDown() override {
        GUIScreenStack::m_Screen.Clear();
        holder.Clear();
        ReleaseDeferred();
        Morwel::g_TxData.Reset();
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
    static u32 TextureReferences(const char* name) {
        const EngineTexture* entry = EngineTextureManager::TextureGetFromName(name, false);
        return entry != nullptr ? entry->refcount : 0;
    }

    std::vector<std::uint8_t> table;
    GUIScreen holder{2};
};
