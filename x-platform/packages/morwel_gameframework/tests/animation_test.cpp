#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Endian.h"
#include "Common/PlatformTraceCapture.h"
#include "data_asset_harness.h"
#include "kettra_framework/framework/toolkits/animation/CCTDataManager.h"
#include "testing/byte_writer.h"

namespace {

using Kettra::Framework::Animation::CCTDataManager;
using Kettra::Framework::Animation::CCTResource;
using Kettra::Framework::Animation::CCTResourceList;

constexpr u32 kLoader = 16;

// A character asset: the loader's 16 bytes, the 120-byte header, the shared-bank ids, the fix-up list.
std::vector<u8> CharacterAsset(u32 nameId, const std::vector<u32>& shared = {}, s32 version = 25) {
    Testing::ByteWriter out;
    out.Zeros(kLoader);
    const u32 idsOffset = 120;
    const u32 listOffset = idsOffset + 4 * static_cast<u32>(shared.size());
    out.BE32(listOffset).BE32(static_cast<u32>(version)).BE32(nameId).BE32(0).BE32(0).BE32(0);
    out.Zeros(68 - 24);
    out.BE32(static_cast<u32>(shared.size())).BE32(shared.empty() ? 0 : idsOffset);
    out.Zeros(120 - 76);
    for (u32 id : shared) out.BE32(id);
    if (!shared.empty()) out.BE32(72);
    out.BE32(0);
    return out.Data();
}

// A motion-bank asset: loader bytes, the 68-byte header, the state table, state records, names and
// the fix-up list naming every pointer word.
std::vector<u8> BankAsset(u32 bankName, u32 owner, const std::vector<std::string>& states, s32 version = 11) {
    const u32 n = static_cast<u32>(states.size());
    const u32 table = 68;
    const u32 refs = table + 4 * n;
    u32 names = refs + 8 * n;
    std::vector<u32> nameOffsets;
    for (const std::string& state : states) {
        nameOffsets.push_back(names);
        names += static_cast<u32>(state.size()) + 1;
    }
    const u32 list = (names + 3) & ~3u;
    Testing::ByteWriter out;
    out.Zeros(kLoader);
    out.BE32(list).BE32(static_cast<u32>(version)).BE32(bankName).BE32(owner).BE32(0).BE32(0).BE32(0);
    out.BE32(0).BE32(0).BE32(n).BE32(n != 0 ? table : 0);
    out.Zeros(68 - 44);
    for (u32 i = 0; i < n; ++i) out.BE32(refs + 8 * i);
    for (u32 i = 0; i < n; ++i) out.BE32(nameOffsets[i]).BE32(0);
    for (const std::string& state : states) out.CString(state);
    out.Align(4);
    if (n != 0) out.BE32(40);
    for (u32 i = 0; i < n; ++i) out.BE32(table + 4 * i).BE32(refs + 8 * i);
    out.BE32(0);
    return out.Data();
}

ChrCntl_ChrInfo_s* Character(u8* data) { return reinterpret_cast<ChrCntl_ChrInfo_s*>(data + kLoader); }
ChrCntl_MotionBankHeader_s* Bank(u8* data) { return reinterpret_cast<ChrCntl_MotionBankHeader_s*>(data + kLoader); }

bool Knows(u8* character, const char* state) {
    return Zeph::CCT::Character_IsValidStateId(Character(character), Zeph::CCT::Character_MakeStateId(state));
}

bool Holds(const CCTResourceList& list, const u8* data) {
    for (const CCTResource* node = list.m_pHead; node != nullptr; node = node->m_pNext) {
        if (node->m_pData == data) return true;
    }
    return false;
}

class AnimationBanks : public ::testing::Test {
protected:
    // Loads the asset and answers the registry's copy.
    u8* Load(std::vector<u8> bytes, const std::string& name, const char* type) {
        return registry.Load(std::move(bytes), "chars\\" + name, type);
    }
    TestAssets::Registry registry;
    CCTDataManager manager{nullptr, 64};
};

// A bank that arrives first waits, and is registered as soon as its character loads.
TEST_F(AnimationBanks, BankBeforeCharacter) {
    u8* bank = Load(BankAsset(0xB1, 0xC1, {"Idle", "Walk"}), "hero.bnk", "BNK");
    EXPECT_TRUE(Holds(manager.WaitingBanks(), bank));
    EXPECT_EQ(manager.m_TimestampRegisteredBanks, 0);

    u8* hero = Load(CharacterAsset(0xC1), "hero.rcb", "RCB");
    EXPECT_EQ(u32{Character(hero)->nameID[1]}, 2u);
    EXPECT_TRUE(Holds(manager.RegisteredBanks(), bank));
    EXPECT_FALSE(Holds(manager.WaitingBanks(), bank));
    EXPECT_EQ(u32{Bank(bank)->chrInfoNameID[1]}, 2u);
    EXPECT_EQ(manager.m_TimestampRegisteredBanks, 1);
    EXPECT_TRUE(Knows(hero, "walk"));
    // The character saw the counter when it loaded.
    EXPECT_FALSE(manager.IsNewBankAvailable(Character(hero)));
}

// A bank after its character registers at once; a bank whose first state the character knows waits.
TEST_F(AnimationBanks, BankAfterCharacterAndKnownState) {
    u8* hero = Load(CharacterAsset(0xC1), "hero.rcb", "RCB");
    u8* first = Load(BankAsset(0xB1, 0xC1, {"Idle"}), "a.bnk", "BNK");
    EXPECT_TRUE(Holds(manager.RegisteredBanks(), first));
    EXPECT_TRUE(manager.IsNewBankAvailable(Character(hero)));
    u8* second = Load(BankAsset(0xB2, 0xC1, {"IDLE", "Run"}), "b.bnk", "BNK");
    EXPECT_TRUE(Holds(manager.WaitingBanks(), second));
    EXPECT_FALSE(Knows(hero, "Run"));
    EXPECT_EQ(manager.m_TimestampRegisteredBanks, 1);
    // A bank without states waits too.
    u8* empty = Load(BankAsset(0xB3, 0xC1, {}), "c.bnk", "BNK");
    EXPECT_TRUE(Holds(manager.WaitingBanks(), empty));
}

// Two instances of a character: the bank goes to the first; unloading it hands the bank's label to
// the other instance without registering it again; unloading the last sends the bank back to wait.
TEST_F(AnimationBanks, TwoInstancesOfOneCharacter) {
    u8* one = Load(CharacterAsset(0xC1), "one.rcb", "RCB");
    u8* two = Load(CharacterAsset(0xC1), "two.rcb", "RCB");
    u8* bank = Load(BankAsset(0xB1, 0xC1, {"Idle"}), "a.bnk", "BNK");
    EXPECT_EQ(u32{Bank(bank)->chrInfoNameID[1]}, u32{Character(one)->nameID[1]});
    const u16 registered = manager.m_TimestampRegisteredBanks;

    registry.Unload(one);
    EXPECT_EQ(u32{Bank(bank)->chrInfoNameID[1]}, u32{Character(two)->nameID[1]});
    EXPECT_TRUE(Holds(manager.RegisteredBanks(), bank));
    EXPECT_FALSE(Knows(two, "Idle"));
    EXPECT_EQ(manager.m_TimestampRegisteredBanks, registered);
    EXPECT_EQ(manager.m_TimestampUnregisteredBanks, 0);

    registry.Unload(two);
    EXPECT_TRUE(Holds(manager.WaitingBanks(), bank));
    EXPECT_EQ(manager.m_TimestampRegisteredBanks, registered);
}

// Shared banks named by a character are linked on request and the load counter is taken over.
TEST_F(AnimationBanks, SharedBanksAreLinked) {
    u8* sharedA = Load(BankAsset(0x5A, 0xEE, {"SharedA"}), "sa.bnk", "BNK");
    u8* hero = Load(CharacterAsset(0xC1, {0x5A, 0x5B}), "hero.rcb", "RCB");
    EXPECT_EQ(u32{Character(hero)->nameID[2]}, 0b01u);
    EXPECT_TRUE(Knows(hero, "SharedA"));

    Load(BankAsset(0x5B, 0xEE, {"SharedB"}), "sb.bnk", "BNK");
    Load(BankAsset(0xB1, 0xC1, {"Own"}), "own.bnk", "BNK");
    EXPECT_TRUE(manager.IsNewBankAvailable(Character(hero)));
    manager.FindAndRegisterSharedBanks(Character(hero));
    EXPECT_EQ(u32{Character(hero)->nameID[2]}, 0b11u);
    EXPECT_TRUE(Knows(hero, "SharedB"));
    EXPECT_FALSE(manager.IsNewBankAvailable(Character(hero)));
    EXPECT_EQ(manager.GetCharacterTimestamp(Character(hero)) & 0xFFFF, manager.m_TimestampRegisteredBanks);
    (void)sharedA;
}

// 31 shared banks are more than a character may name: none is linked, the counter is still taken.
TEST_F(AnimationBanks, ThirtyOneSharedBanksLinkNone) {
    std::vector<u32> ids;
    for (u32 i = 0; i < 31; ++i) ids.push_back(0x500 + i);
    Load(BankAsset(0x500, 0xEE, {"S"}), "s.bnk", "BNK");
    Load(BankAsset(0xB1, 0xC2, {"Other"}), "o.bnk", "BNK");
    Load(CharacterAsset(0xC2), "other.rcb", "RCB");
    u8* hero = Load(CharacterAsset(0xC1, ids), "hero.rcb", "RCB");
    EXPECT_EQ(u32{Character(hero)->nameID[2]}, 0u);
    EXPECT_FALSE(Knows(hero, "S"));
    EXPECT_EQ(manager.GetCharacterTimestamp(Character(hero)) & 0xFFFF, 1u);
}

// Unloading a shared bank relinks a same-named replacement into every character that used it; without
// one the link is dropped. Either way the unload counter moves.
TEST_F(AnimationBanks, SharedBankUnloadRelinksReplacement) {
    u8* sharedA = Load(BankAsset(0x5A, 0xEE, {"FromFirst"}), "sa.bnk", "BNK");
    u8* hero = Load(CharacterAsset(0xC1, {0x5A}), "hero.rcb", "RCB");
    u8* replacement = Load(BankAsset(0x5A, 0xEE, {"FromSecond"}), "sa2.bnk", "BNK");
    EXPECT_TRUE(Knows(hero, "FromFirst"));

    registry.Unload(sharedA);
    EXPECT_FALSE(Knows(hero, "FromFirst"));
    EXPECT_TRUE(Knows(hero, "FromSecond"));
    EXPECT_EQ(u32{Character(hero)->nameID[2]}, 1u);
    EXPECT_TRUE(manager.HasBankBeenUnloaded(Character(hero)));
    manager.UnloadBankChecked(Character(hero));
    EXPECT_FALSE(manager.HasBankBeenUnloaded(Character(hero)));
    EXPECT_EQ(manager.GetCharacterTimestamp(Character(hero)) >> 16, 1u);

    registry.Unload(replacement);
    EXPECT_FALSE(Knows(hero, "FromSecond"));
    EXPECT_EQ(u32{Character(hero)->nameID[2]}, 0u);
    EXPECT_EQ(manager.m_TimestampUnregisteredBanks, 2);
    EXPECT_FALSE(Holds(manager.WaitingBanks(), replacement));
}

// Unloading a registered bank withdraws it from its character.
TEST_F(AnimationBanks, OwnBankUnload) {
    u8* hero = Load(CharacterAsset(0xC1), "hero.rcb", "RCB");
    u8* bank = Load(BankAsset(0xB1, 0xC1, {"Idle"}), "a.bnk", "BNK");
    registry.Unload(bank);
    EXPECT_FALSE(Knows(hero, "Idle"));
    EXPECT_EQ(manager.RegisteredBanks().m_pHead, nullptr);
    EXPECT_EQ(manager.m_TimestampUnregisteredBanks, 1);
}

// Assets of other versions are ignored; damaged ones are refused with a diagnostic line.
TEST_F(AnimationBanks, WrongVersionsAndDamagedAssets) {
    Morwel::PlatformTraceCapture trace;
    Load(CharacterAsset(0xC1, {}, 24), "v24.rcb", "RCB");
    Load(CharacterAsset(0xC1, {}, 27), "v27.rcb", "RCB");
    Load(BankAsset(0xB1, 0xC1, {"Idle"}, 10), "v10.bnk", "BNK");
    EXPECT_EQ(manager.Characters().m_pHead, nullptr);
    EXPECT_EQ(manager.WaitingBanks().m_pHead, nullptr);
    EXPECT_EQ(manager.m_CharacterUnique, 1u);

    std::vector<u8> outside = BankAsset(0xB1, 0xC1, {"Idle"});
    Zeph::Endian::big_put(outside.data() + outside.size() - 8, 0x10000, 4);  // last fix-up entry
    Load(outside, "outside.bnk", "BNK");
    std::vector<u8> badStates = BankAsset(0xB1, 0xC1, {"Idle"});
    Zeph::Endian::big_put(badStates.data() + kLoader + 36, 0x1000000, 4);  // numStates
    Load(badStates, "states.bnk", "BNK");
    std::vector<u8> badIds = CharacterAsset(0xC1, {0x5A});
    Zeph::Endian::big_put(badIds.data() + kLoader + 72, 0xFFFFFFF0u, 4);
    Load(badIds, "ids.rcb", "RCB");
    Load(std::vector<u8>(40, 0), "short.rcb", "RCB");
    Load(std::vector<u8>(40, 0), "short.bnk", "BNK");
    EXPECT_EQ(manager.Characters().m_pHead, nullptr);
    EXPECT_EQ(manager.WaitingBanks().m_pHead, nullptr);
    EXPECT_TRUE(trace.Contains("outside.bnk refused by the animation runtime"));
    EXPECT_TRUE(trace.Contains("states.bnk refused by the animation runtime"));
    EXPECT_TRUE(trace.Contains("ids.rcb lists shared banks outside its data"));
    EXPECT_TRUE(trace.Contains("short.rcb is too short"));
}

// The generic loader allocates 16 bytes more for banks and characters and nothing for other types.
TEST_F(AnimationBanks, GenericLoad) {
    u32 outSize = 0;
    void* block = manager.Load("hero", "BNK", "chars", nullptr, 100, outSize);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(outSize, 100u);
    manager.m_pAllocator->Free(block, 0);
    EXPECT_EQ(manager.Load("hero", "TX", "x", nullptr, 100, outSize), nullptr);
    EXPECT_EQ(manager.Load("hero", "RCB", "x", nullptr, 0, outSize), nullptr);
    EXPECT_TRUE(manager.IsHandled("RCB"));
    EXPECT_FALSE(manager.IsHandled("rcb"));
    EXPECT_FALSE(manager.UnLoad("BNK", nullptr, 0));
}

// State ids fold letter case.
TEST(CharacterRuntime, StateIdsFoldCase) {
    EXPECT_EQ(Zeph::CCT::Character_MakeStateId("Idle"), Zeph::CCT::Character_MakeStateId("IDLE"));
    EXPECT_EQ(Zeph::CCT::Character_MakeStateId("idle"), static_cast<s32>(((('i' * 65599u + 'd') * 65599u + 'l') * 65599u) + 'e'));
    EXPECT_EQ(Zeph::CCT::Character_MakeStateId(nullptr), 0);
}

}  // namespace
