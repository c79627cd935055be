/*
 * Gives each test a running runtime and small made-up characters and banks to feed it. Data goes
 * one way: a description is turned into bytes by a writer, Place copies them into console memory,
 * and the load functions hook up the pointers in place. The returned pointers lie in memory that
 * the next reset takes back, so they must not outlive the test. Banks come back hooked up but not
 * registered; registering is left to the test.
 */
#pragma once
// A fresh runtime for each test: console memory and the global heap are reset and the runtime is
// brought up again. Blobs are copied into console memory, as the streaming system delivers them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "kettra_rt_cct/CCTRuntime.h"
#include "kettra_rt_cct/ChrCntl.h"
#include "platform/console_memory.h"
#include "testing/cct_writers.h"

namespace CctTest {

class Runtime : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        ASSERT_TRUE(Zeph::CCT::Initialise(nullptr));
    }
    void TearDown() override { Reset(); }
    static void Reset() {
        // The layers are reset from the top down: the runtime first, then the heap, and last the
        // console memory.
        Zeph::CCT::ResetForTests();
        Morwel::GlobalAllocator::ResetForTests();
        Platform::ConsoleMemoryReset();
    }

    // A copy of the blob in console memory (16-byte aligned); it lives until the test ends.
    u8* Place(const std::vector<u8>& blob) {
        const Zeph::TagValuePair alignment(Zeph::kTagAlignment, 16u);
        auto* block = static_cast<u8*>(Morwel::GlobalAllocator::GetSingleton()->Alloc(u32(blob.size()), alignment));
        std::memcpy(block, blob.data(), blob.size());
        return block;
    }

    // A fixed-up, initialised character.
    ChrCntl_ChrInfo_s* LoadCharacter(const Testing::CharacterDesc& desc) {
        Testing::CharacterWriter writer(desc);
        const std::vector<u8> blob = writer.Build();
        auto* character = reinterpret_cast<ChrCntl_ChrInfo_s*>(Place(blob));
        // Hook-up has to come before Character_Init, because until then the pointer words still
        // hold offsets. The checks are EXPECT, since gtest's ASSERT only works in a function that
        // returns void.
        EXPECT_EQ(Character_HookUpPointers(character, u32(blob.size())), 1);
        EXPECT_TRUE(Zeph::CCT::Character_Init(character, Zeph::CCT::Character_GetAllocator()));
        return character;
    }

    ChrCntl_MotionBankHeader_s* LoadBank(const Testing::MotionBankDesc& desc) {
        Testing::MotionBankWriter writer(desc);
        const std::vector<u8> blob = writer.Build();
        auto* bank = reinterpret_cast<ChrCntl_MotionBankHeader_s*>(Place(blob));
        EXPECT_EQ(ChrCntl_Motion_HookUpBankPointers(bank, u32(blob.size())), 1);
        return bank;
    }
};

inline Testing::CharacterDesc SimpleCharacter(u32 nameId, int bones = 3) {
    Testing::CharacterDesc desc;
    desc.nameId = nameId;
    Testing::CharacterDesc::Skeleton skeleton;
    // Bone i carries i - 1, so three bones give -1, 0 and 1.
    for (int i = 0; i < bones; ++i) {
        skeleton.bones.push_back({"bone" + std::to_string(i), i - 1, 0, 0, 1});
    }
    desc.skeletons.push_back(skeleton);
    return desc;
}

inline Testing::MotionBankDesc SimpleBank(u32 owner, std::vector<std::string> states, int motions = 1) {
    Testing::MotionBankDesc desc;
    desc.owner = owner;
    desc.sourceCharNameId = owner + 0x100;
    for (int m = 0; m < motions; ++m) {
        Testing::CctMotionDesc motion;
        // Ids start at 1 while the data bytes hold the index: motion 0 has id 1 and 136 bytes (16
        // + 40 * 3) of value 0, which lets a test see whose data it reads.
        motion.id = m + 1;
        motion.numFrames = 10;
        motion.data = std::vector<u8>(16 + 40 * 3, u8(m));
        desc.motions.push_back(motion);
    }
    for (std::string& name : states) {
        desc.states.push_back({std::move(name), std::nullopt});
    }
    return desc;
}

}  // namespace CctTest
