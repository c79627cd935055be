/*
 * Checks how character and motion bank assets find each other in the animation data manager, and
 * how unsound assets are turned away. Assets are built in memory by writers, copied by the
 * registry, and then observed through the manager's lists, its two counters and the states a
 * character knows. A bank reaches a character through its owner id, or through its own id when the
 * character lists it as shared. A character remembers the counter values it last saw, so the order
 * of loads and unloads within a test decides what the counters show.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/Endian.h"
#include "Common/PlatformTraceCapture.h"
#include "data_asset_harness.h"
#include "kettra_framework/framework/toolkits/animation/CCTDataManager.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "kettra_rt_cct/CCTRuntime.h"
#include "platform/console_memory.h"
#include "testing/cct_writers.h"

namespace {

using Kettra::Framework::Animation::CCTDataManager;
using Kettra::Framework::Animation::CCTResource;
using Kettra::Framework::Animation::CCTResourceList;

// Bytes that stand before the blob in an asset. List nodes point at the start of the asset, while
// the runtime's structures and the writers' layout positions start after these bytes, so mixing
// the two shifts each field by 16.
constexpr u32 kLoader = 16;

// Version 25 is one the manager accepts; 24 and 27 are ignored. The order of the shared ids
// matters, because the position of an id in this list is the bit that marks it as linked in
// nameID[2].
std::vector<u8> CharacterAsset(u32 nameId, const std::vector<u32>& shared = {}, s32 version = 25) {
    Testing::CharacterDesc desc;
    desc.nameId = nameId;
    desc.version = version;
    desc.referencedContainerIds = shared;
    desc.skeletons.push_back({0, {{"root", -1, 0, 0, 1}, {"spine", 0, 0, 0, 1}}, true, {}});
    return Testing::CharacterWriter(desc).Asset();
}

// The order of the states matters: the manager looks at the first one to decide whether the
// character already has this bank. An owner that matches no loaded character leaves the bank
// waiting, which is how the shared banks below are made.
std::vector<u8> BankAsset(u32 bankName, u32 owner, const std::vector<std::string>& states, s32 version = 11) {
    Testing::MotionBankDesc desc;
    desc.version = version;
    desc.sourceCharNameId = bankName;
    desc.owner = owner;
    Testing::CctMotionDesc motion;
    motion.numFrames = 4;
    motion.data = std::vector<u8>(16, 0);
    desc.motions.push_back(motion);
    for (const std::string& state : states) desc.states.push_back({state, std::nullopt});
    return Testing::MotionBankWriter(desc).Asset();
}

// A view into the registry's copy and not a new object, so it shows what the manager has written
// since the load and is valid until that asset is unloaded.
ChrCntl_ChrInfo_s* Character(u8* data) { return reinterpret_cast<ChrCntl_ChrInfo_s*>(data + kLoader); }
ChrCntl_MotionBankHeader_s* Bank(u8* data) { return reinterpret_cast<ChrCntl_MotionBankHeader_s*>(data + kLoader); }

// The lookup goes by the hash of the name, which folds case, so "walk" finds a state written as
// "Walk".
bool Knows(u8* character, const char* state) {
    return Zeph::CCT::Character_IsValidStateId(Character(character), Zeph::CCT::Character_MakeStateId(state));
}

// Compares addresses and not names, so two banks with the same id stay distinct. Pass the pointer
// that Load answered, not the one from Bank, which is 16 bytes further on. The pointer is not
// followed, so asking about an unloaded asset is fine.
bool Holds(const CCTResourceList& list, const u8* data) {
    for (const CCTResource* node = list.m_pHead; node != nullptr; node = node->m_pNext) {
        if (node->m_pData == data) return true;
    }
    return false;
}

// A fresh animation runtime in fresh console memory; assets are copied into console memory.
class FreshRuntime {
protected:
    // The reset comes first because the runtime, the allocator and console memory are shared by
    // the whole process and may still hold what an earlier test left.
    FreshRuntime() {
        Reset();
        Zeph::CCT::Initialise(nullptr);
    }
    ~FreshRuntime() { Reset(); }
    // Goes from the user down to the storage: the runtime lets go first, then the allocator, and
    // the memory beneath both is cleared last.
    static void Reset() {
        Zeph::CCT::ResetForTests();
        Morwel::GlobalAllocator::ResetForTests();
        Platform::ConsoleMemoryReset();
    }
};

// The base order carries the setup. FreshRuntime is built before the members, so
// Character_GetAllocator is called on an initialised runtime, and its destructor resets the memory
// after manager and registry are gone.
class AnimationBanks : public ::testing::Test, protected FreshRuntime {
protected:
    // Loads the asset and answers the registry's copy.
    u8* Load(std::vector<u8> bytes, const std::string& name, const char* type) {
        return registry.Load(std::move(bytes), "chars\\" + name, type);
    }
    // Declared before the manager, so it is built first and destroyed last.
    TestAssets::Registry registry{Morwel::GlobalAllocator::GetSingleton()};
    CCTDataManager manager{Zeph::CCT::Character_GetAllocator(), 64};
};

// A bank that arrives first waits, and is registered as soon as its character loads.
TEST_F(AnimationBanks, BankBeforeCharacter) {
    // No character with id 0xC1 is loaded yet. Waiting does not count as registering, so the
    // counter stays at 0.
    u8* bank = Load(BankAsset(0xB1, 0xC1, {"Idle", "Walk"}), "hero.bnk", "BNK");
    EXPECT_TRUE(Holds(manager.WaitingBanks(), bank));
    EXPECT_EQ(manager.m_TimestampRegisteredBanks, 0);

    u8* hero = Load(CharacterAsset(0xC1), "hero.rcb", "RCB");
    // nameID[1] tells instances of the same character apart. The manager's m_CharacterUnique
    // stands at 1 before a character is accepted, so the first one gets 2, and the bank takes over
    // the same number as its label.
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
    // The character loaded while the counter was 0 and the bank has since moved it to 1; that
    // difference is what makes a new bank available.
    EXPECT_TRUE(manager.IsNewBankAvailable(Character(hero)));
    // "IDLE" has the same id as the "Idle" already registered, so the whole bank waits, and its
    // second state "Run" stays unknown although nothing else provides it.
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
    // Kept to show that the handover below changes the label without counting as a registration.
    const u16 registered = manager.m_TimestampRegisteredBanks;

    registry.Unload(one);
    EXPECT_EQ(u32{Bank(bank)->chrInfoNameID[1]}, u32{Character(two)->nameID[1]});
    EXPECT_TRUE(Holds(manager.RegisteredBanks(), bank));
    // The handover moves the label alone. The second instance does not gain the bank's states,
    // even though the bank remains in the registered list.
    EXPECT_FALSE(Knows(two, "Idle"));
    EXPECT_EQ(manager.m_TimestampRegisteredBanks, registered);
    EXPECT_EQ(manager.m_TimestampUnregisteredBanks, 0);

    // With no instance left to take the label, the bank leaves the registered list but stays
    // loaded, ready for a later character with the same id.
    registry.Unload(two);
    EXPECT_TRUE(Holds(manager.WaitingBanks(), bank));
    EXPECT_EQ(manager.m_TimestampRegisteredBanks, registered);
}

// Shared banks named by a character are linked on request and the load counter is taken over.
TEST_F(AnimationBanks, SharedBanksAreLinked) {
    // Owner 0xEE is not loaded, so this bank stays outside the registered list. The character
    // finds it by its own id, 0x5A.
    u8* sharedA = Load(BankAsset(0x5A, 0xEE, {"SharedA"}), "sa.bnk", "BNK");
    u8* hero = Load(CharacterAsset(0xC1, {0x5A, 0x5B}), "hero.rcb", "RCB");
    // nameID[2] has one bit for each entry of the character's list of shared ids. 0x5A is entry 0
    // and loaded, giving 0b01; 0x5B is entry 1 and adds 0b10 once it is linked.
    EXPECT_EQ(u32{Character(hero)->nameID[2]}, 0b01u);
    EXPECT_TRUE(Knows(hero, "SharedA"));

    Load(BankAsset(0x5B, 0xEE, {"SharedB"}), "sb.bnk", "BNK");
    // This load is what moves the counter from 0 to 1. The shared bank above it merely waits,
    // which leaves the counter alone.
    Load(BankAsset(0xB1, 0xC1, {"Own"}), "own.bnk", "BNK");
    EXPECT_TRUE(manager.IsNewBankAvailable(Character(hero)));
    manager.FindAndRegisterSharedBanks(Character(hero));
    EXPECT_EQ(u32{Character(hero)->nameID[2]}, 0b11u);
    EXPECT_TRUE(Knows(hero, "SharedB"));
    EXPECT_FALSE(manager.IsNewBankAvailable(Character(hero)));
    // The low 16 bits of a character's timestamp hold the registered count it last saw; the high
    // 16 bits hold the unregistered count.
    EXPECT_EQ(manager.GetCharacterTimestamp(Character(hero)) & 0xFFFF, manager.m_TimestampRegisteredBanks);
    (void)sharedA;
}

// 31 shared banks are more than a character may name: none is linked, the counter is still taken.
TEST_F(AnimationBanks, ThirtyOneSharedBanksLinkNone) {
    std::vector<u32> ids;
    // Gives the ids 0x500 to 0x51E. The first of them is loaded next, so a link would show if the
    // limit were not applied.
    for (u32 i = 0; i < 31; ++i) ids.push_back(0x500 + i);
    Load(BankAsset(0x500, 0xEE, {"S"}), "s.bnk", "BNK");
    // An unrelated bank and its character bring the counter to 1 before the hero loads. Without
    // them a counter that was taken over would look the same as one still at 0.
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
    // Carries the same id as the bank already linked. The existing link stays, so the
    // replacement's state becomes known after the first bank is unloaded.
    u8* replacement = Load(BankAsset(0x5A, 0xEE, {"FromSecond"}), "sa2.bnk", "BNK");
    EXPECT_TRUE(Knows(hero, "FromFirst"));

    registry.Unload(sharedA);
    EXPECT_FALSE(Knows(hero, "FromFirst"));
    EXPECT_TRUE(Knows(hero, "FromSecond"));
    EXPECT_EQ(u32{Character(hero)->nameID[2]}, 1u);
    EXPECT_TRUE(manager.HasBankBeenUnloaded(Character(hero)));
    // Copies the manager's unload count into the high half of the character's timestamp, here 1,
    // which ends the report of an unloaded bank.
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
    // Unlike the unloading of a character, this takes the bank itself away, so it counts as
    // unregistered and does not return to the waiting list.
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
    // Still the starting value: an ignored asset uses up no instance number.
    EXPECT_EQ(manager.m_CharacterUnique, 1u);

    // Of the 40 bytes 16 stand before the blob, which leaves 24. Zeros are no accepted version
    // either, yet a line is printed, so the length is tested before the version.
    Load(std::vector<u8>(40, 0), "short.rcb", "RCB");
    Load(std::vector<u8>(40, 0), "short.bnk", "BNK");
    EXPECT_EQ(manager.Characters().m_pHead, nullptr);
    EXPECT_EQ(manager.WaitingBanks().m_pHead, nullptr);
    EXPECT_TRUE(trace.Contains("short.rcb is too short"));
    EXPECT_TRUE(trace.Contains("short.bnk is too short"));
}

// [SECTION] Damaged blobs

Testing::CharacterDesc FullCharacter() {
    // Puts at least one entry in each table that the damage rows patch. Three bones, numbered 0 to
    // 2, make 3 the first invalid bone for a locator, and a single binding makes 1 the first
    // invalid binding.
    Testing::CharacterDesc desc;
    desc.nameId = 0xC1;
    desc.skeletons.push_back({0, {{"root", -1, 0, 0, 1}, {"spine", 0, 0, 0, 2}, {"head", 1, 0, 0, 1}}, true, {}});
    desc.numSkeletonBindings = 1;
    desc.filters = {{1, 3, {}}};
    desc.locators = {{{"hand", 2}}};
    desc.poseAdjustments = {{1, {2}}};
    desc.referencedContainerIds = {0x5A};
    desc.blendShapes = {"smile"};
    desc.uvAnims = {"eyes"};
    return desc;
}

// The writer numbers nodes and conditions with children before their parent. The damage rows use
// those numbers as labels, so adding or reordering a state or child here means renaming node3,
// info3 or condition2 there.
Testing::MotionBankDesc FullBank() {
    Testing::MotionBankDesc desc;
    desc.sourceCharNameId = 0xB1;
    desc.owner = 0xC1;
    desc.maxInstVars = 8;
    Testing::CctMotionDesc motion;
    motion.numFrames = 4;
    motion.gameMovementBone = 0;
    motion.data = std::vector<u8>(16, 0);
    // Two parameters, numbered 0 and 1, so the row that sets the exclusion time to 2 picks the
    // first number without a parameter.
    motion.events = {{1.0f, "step", {{1, Testing::FloatBits(60.0f), ""}, {2, 0, "left"}}, 0, 3}};
    desc.motions.push_back(motion);
    desc.states.push_back({"Idle", std::nullopt});  // node0
    Testing::CctNodeDesc play;
    play.motion = 0;
    Testing::CctNodeDesc blend;  // children node1 and node2, then node3
    blend.type = 5;
    blend.numFramesInstVarIndex = 2;
    // Four words of 4 bytes: the row at offset 8 replaces the range 1.0 with 0, and the row at
    // offset 12 replaces slot 3 with -1.
    blend.info = {0, Testing::FloatBits(0.0f), Testing::FloatBits(1.0f), 3};
    blend.children = {play, play};
    desc.states.push_back({"Blend", blend});
    Testing::CctTransitionDesc rule;
    rule.toStateId = s32(Testing::CctNameHash("Blend"));
    rule.condition = Testing::CctConditionDesc{4, 0, 0.0f, {{11, 0, 1.0f, {}}, {11, 0, 1.0f, {}}}};  // condition2
    desc.transitions.push_back(rule);
    return desc;
}

// Wraps one playing node in depth Reverse nodes, building from the inside out: Nested(2) is a
// Reverse over a Reverse over the motion. The tree therefore has depth + 1 levels.
Testing::CctNodeDesc Nested(int depth) {
    Testing::CctNodeDesc node;
    node.motion = 0;
    for (int i = 0; i < depth; ++i) {
        Testing::CctNodeDesc parent;
        parent.type = 4;  // Reverse
        parent.children = {node};
        node = parent;
    }
    return node;
}

// One overwrite inside a blob. The delta counts bytes from the named position and may be negative:
// numStates with -4 reaches the word just before the state count.
struct Patch {
    const char* at;  // a writer layout name
    int delta;
    int bytes;
    u64 value;
};

// One row of the table. The flag chooses the writer, the file extension and the asset type
// together; the text in what also becomes the file name that the diagnostic must repeat.
struct Damage {
    const char* what;
    bool character;
    std::vector<Patch> patches;
    const char* reason;
};

// Every damaged blob is refused by the data manager with one line naming the file and the reason; a
// sound one of the same shape loads.
TEST_F(AnimationBanks, DamagedBlobsAreRefused) {
    // Many values lie just past a limit, such as 131 bones where 130 are allowed. The child count
    // 0xFF fills a single byte and is read as -1, so it is refused as too few and not as too many.
    const Damage table[] = {
        {"bones over 130", true, {{"skeleton0.numBones", 0, 4, 131}}, "more than 130 bones"},
        {"parent after its child", true, {{"bone0.1", 0, 4, 2}}, "parent does not come before"},
        {"binding outside the table", true, {{"bone0.1", 4, 4, 1}}, "binding is outside the table"},
        {"mapping entry over 129", true, {{"mapping0.0", 4, 4, 130}}, "names no frame entry"},
        {"mapping count over 130", true, {{"mapping0.0", 12, 4, 131}}, "bone count is over 130"},
        {"filter bone count", true, {{"filter0", 4, 4, 200}}, "filter has too many bones"},
        {"blend shapes over 64", true, {{"numBlendShapes", 0, 4, 65}}, "more than 64 blend shapes"},
        {"locator bone", true, {{"locator0.0", 0, 4, 3}}, "locator rides on no bone"},
        {"pose-delta bone", true, {{"poseDelta0.0", 0, 4, 130}}, "pose delta names no frame entry"},
        {"shared ids past the end", true, {{"numSkeletons", 44, 4, 0x100000}}, "shared bank ids lie outside"},
        {"fix-up past the end", true, {{"fixups", 0, 4, 0xFFFF}}, "names a word outside"},
        {"node type", false, {{"node0", 0, 1, 30}}, "unknown type"},
        {"child count", false, {{"node3", 1, 1, 1}}, "too few children"},
        {"negative child count", false, {{"node3", 1, 1, 0xFF}}, "too few children"},
        {"frame-count slot", false, {{"node3", 2, 2, 256}}, "slot is outside 0-255"},
        {"info slot", false, {{"info3", 12, 4, 0xFFFFFFFF}}, "slot is outside 0-255"},
        {"range of 0", false, {{"info3", 8, 4, 0}}, "range of 0"},
        {"condition children", false, {{"condition2", 1, 1, 1}}, "condition has too few children"},
        {"exclusion slot", false, {{"event0", 10, 1, 4}}, "exclusion slot is over 3"},
        {"exclusion time", false, {{"event0", 9, 1, 2}}, "names no parameter"},
        {"event parameter type", false, {{"event0", 8, 1, 255}}, "event parameters lie outside"},
        {"game-movement bone", false, {{"motion0", 16, 4, 130}}, "game-movement bone is over 129"},
        {"state count", false, {{"numStates", 0, 4, 0x1000000}}, "state table lies outside"},
        {"instance variables", false, {{"numStates", -4, 4, 300}}, "more than 256 instance variables"},
    };
    // Both blobs are written anew for each row, so a patch does not carry over into the next.
    for (const Damage& damage : table) {
        Testing::CharacterWriter character(FullCharacter());
        Testing::MotionBankWriter bank(FullBank());
        std::vector<u8> asset = damage.character ? character.Asset() : bank.Asset();
        const Testing::BlobLayout& layout = damage.character ? character.Layout() : bank.Layout();
        for (const Patch& patch : damage.patches) {
            // Stops at a label the writer did not produce; the lookup in the next statement would
            // otherwise throw without naming it.
            ASSERT_TRUE(layout.at.count(patch.at)) << patch.at;
            // Writes big-endian, the byte order of the blobs: 256 in two bytes becomes 01 00.
            // Layout positions start at the blob, hence the added kLoader.
            Zeph::Endian::big_put(asset.data() + kLoader + std::ptrdiff_t(layout.at.at(patch.at)) + patch.delta, patch.value, patch.bytes);
        }
        const std::string name = std::string(damage.what) + (damage.character ? ".rcb" : ".bnk");
        // A new capture for each row, so that the count of exactly one line below covers this load
        // alone.
        Morwel::PlatformTraceCapture trace;
        Load(asset, name, damage.character ? "RCB" : "BNK");
        EXPECT_EQ(manager.Characters().m_pHead, nullptr) << damage.what;
        EXPECT_EQ(manager.WaitingBanks().m_pHead, nullptr) << damage.what;
        EXPECT_TRUE(trace.Contains(name + " refused by the animation runtime: ")) << trace.Text();
        EXPECT_TRUE(trace.Contains(damage.reason)) << damage.what << ": " << trace.Text();
        const std::string text = trace.Text();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
    // The same blobs undamaged load, and a tree nested too deeply is refused too.
    Load(Testing::CharacterWriter(FullCharacter()).Asset(), "hero.rcb", "RCB");
    Load(Testing::MotionBankWriter(FullBank()).Asset(), "hero.bnk", "BNK");
    EXPECT_NE(manager.Characters().m_pHead, nullptr);
    // The bank's owner 0xC1 was loaded just before, so the bank goes straight to the registered
    // list and not to the waiting one.
    EXPECT_NE(manager.RegisteredBanks().m_pHead, nullptr);
    Testing::MotionBankDesc deep = FullBank();
    deep.states.push_back({"Deep", Nested(70)});
    Morwel::PlatformTraceCapture trace;
    Load(Testing::MotionBankWriter(deep).Asset(), "deep.bnk", "BNK");
    EXPECT_TRUE(trace.Contains("deep.bnk refused by the animation runtime: an animation tree is too deep")) << trace.Text();
}

// The generic loader allocates 16 bytes more for banks and characters and nothing for other types.
TEST_F(AnimationBanks, GenericLoad) {
    u32 outSize = 0;
    void* block = manager.Load("hero", "BNK", "chars", nullptr, 100, outSize);
    ASSERT_NE(block, nullptr);
    // Reports the size asked for, without the 16 extra bytes, so a caller cannot learn the size of
    // the block from it.
    EXPECT_EQ(outSize, 100u);
    manager.m_pAllocator->Free(block, 0);
    EXPECT_EQ(manager.Load("hero", "TX", "x", nullptr, 100, outSize), nullptr);
    // A size of 0 gives no block even for a type that is handled.
    EXPECT_EQ(manager.Load("hero", "RCB", "x", nullptr, 0, outSize), nullptr);
    EXPECT_TRUE(manager.IsHandled("RCB"));
    EXPECT_FALSE(manager.IsHandled("rcb"));
    EXPECT_FALSE(manager.UnLoad("BNK", nullptr, 0));
}

// State ids fold letter case.
TEST(CharacterRuntime, StateIdsFoldCase) {
    EXPECT_EQ(Zeph::CCT::Character_MakeStateId("Idle"), Zeph::CCT::Character_MakeStateId("IDLE"));
    // Each step multiplies by 65599 and adds the lower-case letter, wrapping at 32 bits: 'i' gives
    // 105, then 'd' gives 105 * 65599 + 100 = 6887995. The unsigned factor keeps the overflow well
    // defined before the cast to s32.
    EXPECT_EQ(Zeph::CCT::Character_MakeStateId("idle"), static_cast<s32>(((('i' * 65599u + 'd') * 65599u + 'l') * 65599u) + 'e'));
    EXPECT_EQ(Zeph::CCT::Character_MakeStateId(nullptr), 0);
}

}  // namespace
