/*
 * Support code for tests that need a flash folder. FlashFolder redirects the platform settings to
 * a temporary directory before it starts the flash layer and puts the old settings back
 * afterwards; its two helpers read and write the files directly on the host, past the flash layer.
 * CountingAllocator checks each free against the matching allocation, and TraceCapture holds
 * diagnostic lines for a test to search.
 */
#pragma once
// A flash folder of its own for each test, and an allocator that remembers what it handed out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Allocator/IAllocator.h"
#include "Common/PlatformTrace.h"
#include "cmn/SystemInterface.h"
#include "platform/nand.h"
#include "platform/nand_test.h"
#include "platform/settings.h"
#include "testing/temp_dir.h"

namespace VellicTest {

// Collects the diagnostic trace while it lives.
class TraceCapture {
public:
    // There is one sink, and the destructor clears it instead of bringing back an earlier one, so
    // captures must not overlap. The sink keeps this object's address until then.
    TraceCapture() { Morwel::SetPlatformTraceSink(&Add, this); }
    ~TraceCapture() { Morwel::SetPlatformTraceSink(nullptr, nullptr); }
    const std::vector<std::string>& Lines() const { return mLines; }
    bool Contains(const std::string& fragment) const {
        for (const std::string& line : mLines) {
            if (line.find(fragment) != std::string::npos) return true;
        }
        return false;
    }

private:
    static void Add(void* self, const char* text) { static_cast<TraceCapture*>(self)->mLines.push_back(text); }
    std::vector<std::string> mLines;
};

class CountingAllocator : public Zeph::Allocator::IAllocator {
public:
    struct Block {
        void* pointer;
        u32 size;
        std::string name;
        u32 alignment;
    };
    void* Alloc(u32 size, const Zeph::TagValuePair& options) override {
        // Fails a single allocation and then works again.
        if (mFailNext) {
            mFailNext = false;
            return nullptr;
        }
        const Zeph::TagValuePair* name = Zeph::FindTag(options, Zeph::kTagAllocationName);
        const Zeph::TagValuePair* alignment = Zeph::FindTag(options, Zeph::kTagAlignment);
        const u32 align = alignment ? alignment->GetUInt() : 8;
        // aligned_alloc wants a size that is a multiple of the alignment: 20 bytes at 16 become
        // 32. The block is recorded with the 20 asked for, which is what Free compares.
        void* pointer = std::aligned_alloc(align, (size + align - 1) / align * align);
        mLive.push_back({pointer, size, name ? name->GetString() : "", align});
        // This list keeps its entries after Free, unlike mLive.
        mAllocated.push_back(mLive.back());
        return pointer;
    }
    void Free(void* block, u32 size) override {
        for (auto it = mLive.begin(); it != mLive.end(); ++it) {
            if (it->pointer == block) {
                EXPECT_EQ(it->size, size) << it->name;
                mLive.erase(it);
                std::free(block);
                return;
            }
        }
        ADD_FAILURE() << "freed a block never allocated";
    }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }

    std::vector<Block> mLive;
    std::vector<Block> mAllocated;
    bool mFailNext = false;
};

// Binds the flash layer to a fresh folder (game code QX4E: home /title/00010000/51583445/data).
class FlashFolder : public ::testing::Test {
protected:
    void SetUp() override {
        mSavedRoot = Platform::Settings().nandRoot;
        mSavedCode = Platform::Settings().gameCode;
        // The settings have to be in place before NANDInit, or the flash would not start on this
        // test's folder.
        Platform::Settings().nandRoot = (mTemp.Path() / "nand").string();
        Platform::Settings().gameCode = "QX4E";
        Platform::NandTest::Reset();
        ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
        mSystem.mAllocator = &mAllocator;
    }
    void TearDown() override {
        Platform::NandTest::Reset();
        Platform::Settings().nandRoot = mSavedRoot;
        Platform::Settings().gameCode = mSavedCode;
    }
    // The folder 51583445 is the game code in hexadecimal: Q is 51, X is 58, 4 is 34 and E is 45.
    // A change of code in SetUp needs this path changed too.
    std::filesystem::path Home() const { return mTemp.Path() / "nand/title/00010000/51583445/data"; }
    std::vector<u8> HostBytes(const char* name) const {
        std::vector<u8> bytes;
        FILE* file = std::fopen((Home() / name).c_str(), "rb");
        // A missing file reads as empty, which is how tests recognise a deleted one; a file of
        // zero bytes looks the same.
        if (file == nullptr) return bytes;
        for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<u8>(c));
        std::fclose(file);
        return bytes;
    }
    void PutHost(const char* name, const std::vector<u8>& bytes) const {
        FILE* file = std::fopen((Home() / name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

    Testing::TempDir mTemp;
    CountingAllocator mAllocator;
    Vellic::SystemInterface mSystem;
    std::string mSavedRoot;
    std::string mSavedCode;
};

}  // namespace VellicTest
