/*
 * Tests how character and motion-bank blobs become live objects and how banks add their states and
 * transition rules to a character. The first group hooks up good and damaged blobs; the next ones
 * load a character, register banks on it and look things up by id, name or source and target
 * state. The lookups go through tables that Character_Init attaches to the character and
 * Character_DeInit detaches, so the tests also look inside those tables to count entries, bins and
 * blocks. Registering and unregistering are paired, and much of the checking is about what is left
 * after each step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Endian.h"
#include "cct_fixture.h"
#include "kettra_rt_cct/CharacterTables.h"

namespace {

using CctTest::Runtime;
using CctTest::SimpleBank;
using CctTest::SimpleCharacter;
using namespace Zeph::CCT;

// Reads a blob word in its stored byte order, whatever the byte order of the host.
u32 Be(const u8* p) { return Zeph::Endian::big_get(p, 4); }

// The character only keeps the address of the nameNodeHash member, so this steps back by that
// member's offset to reach the whole structure. It works between Character_Init and
// Character_DeInit; after the latter the address is 0 and the result would be meaningless.
CharacterTables* Tables(ChrCntl_ChrInfo_s* character) {
    return reinterpret_cast<CharacterTables*>(reinterpret_cast<u8*>(character->m_nameNodeHash.Get()) -
                                              offsetof(CharacterTables, nameNodeHash));
}

// The second argument is the state's position in the bank, not its hashed state id. The bank must
// be hooked up first.
ChrCntl_AnimNode_s* Tree(ChrCntl_MotionBankHeader_s* bank, int state) {
    return bank->states.Get()[state].Get()->stateTree.Get();
}

ChrCntl_MotionRef_s* Motion(ChrCntl_MotionBankHeader_s* bank, int index) { return bank->motions.Get()[index].Get(); }

using CharacterFixUp = Runtime;

// Every listed word becomes the console address of its target, the list is spent, and a second
// fix-up changes nothing.
TEST_F(CharacterFixUp, OffsetsBecomeConsoleAddressesOnce) {
    Testing::CharacterDesc desc = SimpleCharacter(0xC1, 4);
    desc.filters = {{7, 4, {}}};
    desc.blendShapes = {"Smile", "Blink"};
    // The writer is kept after Build because its Layout gives the blob offset of each named part,
    // from which the expected addresses are worked out.
    Testing::CharacterWriter writer(desc);
    const std::vector<u8> bytes = writer.Build();
    u8* blob = Place(bytes);
    auto* character = reinterpret_cast<ChrCntl_ChrInfo_s*>(blob);
    ASSERT_EQ(Character_HookUpPointers(character, u32(bytes.size())), 1);

    EXPECT_EQ(character->skeletons.Get(), reinterpret_cast<ChrCntl_Skeleton_s*>(blob + writer.Layout().at.at("skeleton0")));
    EXPECT_EQ(character->skeletons.Address(), Platform::ToConsoleAddress(blob) + writer.Layout().at.at("skeleton0"));
    EXPECT_EQ(s32{character->skeletons->numBones}, 4);
    EXPECT_STREQ(character->mBlendShapeNames.Get()[1].Get(), "Blink");
    EXPECT_EQ(Be(blob + writer.Layout().at.at("fixups")), 0u) << "the list's first word is cleared";

    // The stored words are now addresses. If the list were still live, a second pass would take
    // them for offsets, so the same address afterwards shows that nothing was relocated twice.
    const u32 skeletons = character->skeletons.Address();
    EXPECT_EQ(Character_HookUpPointers(character, u32(bytes.size())), 1);
    EXPECT_EQ(character->skeletons.Address(), skeletons);
}

// A fix-up list that runs off the blob, names a word outside it, or stores an offset outside it
// refuses the blob, for characters and banks alike.
TEST_F(CharacterFixUp, BadListsAreRefused) {
    // The damage function gets the raw bytes and the offset of the fix-up list, and edits them
    // before they are placed. The diagnostic is only a part of the expected problem text.
    struct Case {
        const char* what;
        void (*damage)(std::vector<u8>& blob, size_t list);
        const char* diagnostic;
    };
    // The blob's first word holds the offset of the fix-up list. Each case breaks one rule: the
    // list starts at the blob's size, it reaches the end without a zero word, an entry names a
    // word at size - 2 that would need two bytes beyond the end, or a listed word stores the size
    // itself, one past the last valid offset.
    const Case cases[] = {
        {"list start past the end", [](std::vector<u8>& b, size_t) { Zeph::Endian::big_put(b.data(), b.size(), 4); },
         "fix-up list runs outside"},
        {"no terminator", [](std::vector<u8>& b, size_t) { Zeph::Endian::big_put(b.data(), b.size() - 4, 4);
                                                             // The list now starts at the last word, and that
                                                             // word is made 4, an entry that is itself in range.
                                                             // Reading on for the terminator then leaves the
                                                             // blob.
                                                             Zeph::Endian::big_put(b.data() + b.size() - 4, 4, 4); },
         "fix-up list runs outside"},
        {"target in the last three bytes", [](std::vector<u8>& b, size_t list) { Zeph::Endian::big_put(b.data() + list, b.size() - 2, 4); },
         "names a word outside"},
        {"stored value past the end", [](std::vector<u8>& b, size_t list) {
             // The list entry stays valid; only the word it leads to is changed, so the check on
             // the stored value is the one that has to fail.
             const u32 target = Zeph::Endian::big_get(b.data() + list, 4);
             Zeph::Endian::big_put(b.data() + target, b.size(), 4); },
         "points outside"},
    };
    // Both blobs are built anew for each case, so that damage from one case cannot cause the
    // refusal in the next.
    for (const Case& c : cases) {
        Testing::CharacterWriter character(SimpleCharacter(0xC1));
        std::vector<u8> chr = character.Build();
        c.damage(chr, character.Layout().at.at("fixups"));
        Testing::MotionBankWriter bankWriter(SimpleBank(0xC1, {"Idle"}));
        std::vector<u8> bank = bankWriter.Build();
        c.damage(bank, bankWriter.Layout().at.at("fixups"));

        EXPECT_EQ(Character_HookUpPointers(Place(chr), u32(chr.size())), 0) << c.what;
        // The problem text is read straight after each hook-up, because the bank's hook-up that
        // follows reports through the same function.
        EXPECT_NE(std::string(ChrCntl_HookUpProblem()).find(c.diagnostic), std::string::npos) << c.what;
        EXPECT_EQ(ChrCntl_Motion_HookUpBankPointers(Place(bank), u32(bank.size())), 0) << c.what;
        EXPECT_NE(std::string(ChrCntl_HookUpProblem()).find(c.diagnostic), std::string::npos) << c.what;
    }
    // A blob outside console memory cannot hold console addresses.
    std::vector<u8> host = Testing::CharacterWriter(SimpleCharacter(0xC1)).Build();
    EXPECT_EQ(Character_HookUpPointers(host.data(), u32(host.size())), 0);
}

using CharacterTablesTest = Runtime;

// Filters are found by id (a repeated id keeps its last index) and by index; UV filters likewise.
TEST_F(CharacterTablesTest, FilterLookups) {
    Testing::CharacterDesc desc = SimpleCharacter(0xC1);
    // Id 7 stands at index 0 and again at index 2, so looking it up gives index 2, and the three
    // filters make only two map nodes.
    desc.filters = {{7, 3, {}}, {-2, 40, {}}, {7, 131, {}}};
    desc.uvFilters = {{5, 1, {}}};
    ChrCntl_ChrInfo_s* character = LoadCharacter(desc);

    EXPECT_EQ(Character_GetSkeletonFilterById(character, 7), Character_GetSkeletonFilterByIndex(character, 2));
    // Forty bones need two 32-bit words, which cover bits 0 to 63. Bone 39 is the last one
    // counted, and 64 is the first bit that has no word behind it and must read as false.
    const SkeletonFilter& forty = *Character_GetSkeletonFilterById(character, -2)->m_filter;
    EXPECT_EQ(s32{forty.m_boneCount}, 40);
    EXPECT_TRUE(forty.Test(39));
    EXPECT_FALSE(forty.Test(64)) << "past the filter's two words";
    // 3 is no filter's id, and as an index it is one past the last of the three filters.
    EXPECT_EQ(Character_GetSkeletonFilterById(character, 3), nullptr);
    EXPECT_EQ(Character_GetSkeletonFilterByIndex(character, 3), nullptr);
    EXPECT_EQ(Character_GetSkeletonFilterByIndex(character, -1), nullptr);
    EXPECT_EQ(Character_GetAnimatedUVFilterById(character, 5), Character_GetAnimatedUVFilterByIndex(character, 0));
    // Skeleton and UV filters have separate ids: 7 exists only among the skeleton filters.
    EXPECT_EQ(Character_GetAnimatedUVFilterById(character, 7), nullptr);
    EXPECT_EQ(Tables(character)->skeletonFilterMap.m_nNode, 2u);

    // Lookups on a character that has been shut down must find nothing rather than follow the old
    // tables.
    Character_DeInit(character, Character_GetAllocator());
    EXPECT_EQ(character->m_nameNodeHash.Address(), 0u);
    EXPECT_EQ(Character_GetSkeletonFilterById(character, 7), nullptr);
    EXPECT_FALSE(Character_IsValidStateId(character, Character_MakeStateId("Idle")));
}

// The map stays balanced under sorted inserts, and an existing key only changes its value.
TEST_F(CharacterTablesTest, AvlMapBalancesAndReplaces) {
    SkeletonFilterMap map(Character_GetAllocator(), Zeph::TagValuePair(Zeph::kTagAllocationName, "test"));
    // Ascending keys are the worst order for a plain search tree, which would become a list 1,000
    // nodes deep.
    for (int key = 0; key < 1000; ++key) {
        ASSERT_NE(map.Insert(key, key * 2), nullptr);
    }
    EXPECT_EQ(map.m_nNode, 1000u);
    // A balanced tree of 14 levels needs at least 986 nodes and one of 15 levels at least 1,596,
    // so 1,000 keys cannot go deeper than 14 levels, or 13 links below the head.
    EXPECT_LE(map.m_pHead->iHeight, 13);  // 1.44 log2(1000)
    EXPECT_EQ(map.m_pHead->pParent, nullptr);
    // Key 500 held 1,000 until now. The insert hands back the existing node with the new value, so
    // the node count stays the same and Find returns that same node.
    const auto* node = map.Insert(500, -1);
    EXPECT_EQ(map.m_nNode, 1000u);
    EXPECT_EQ(node->value, -1);
    EXPECT_EQ(map.Find(500), node);
    EXPECT_EQ(map.Find(1000), nullptr);
    // Parent links agree with the child links.
    for (int key = 0; key < 1000; ++key) {
        // Rotations move subtrees between parents, and a parent link left behind would not disturb
        // Find. Going through all the keys checks both child links of each node.
        const auto* n = map.Find(key);
        EXPECT_TRUE(n->pLeft == nullptr || n->pLeft->pParent == n);
        EXPECT_TRUE(n->pRight == nullptr || n->pRight->pParent == n);
    }
    map.Clear();
    EXPECT_EQ(map.m_nNode, 0u);
    EXPECT_EQ(map.m_pHead, nullptr);
}

// Bone names are found through the sorted lookup table.
TEST_F(CharacterTablesTest, IndexLookupAndNameHash) {
    ChrCntl_ChrInfo_s* character = LoadCharacter(SimpleCharacter(0xC1, 5));
    const ChrCntl_Skeleton_s& skeleton = character->skeletons.Get()[0];
    // The names are stored in lower case and asked for in upper case, so the search has to ignore
    // case. The last argument is the number of table entries.
    for (int b = 0; b < 5; ++b) {
        EXPECT_EQ(ChrCntl_IndexLookup_IndexFromName(("BONE" + std::to_string(b)).c_str(), skeleton.boneIndexLookupTable.Get(), 5), b);
    }
    EXPECT_EQ(ChrCntl_IndexLookup_IndexFromName("bone9", skeleton.boneIndexLookupTable.Get(), 5), -1);
    EXPECT_EQ(Character_MakeStateId("Idle"), Character_MakeStateId("IDLE"));
    // Each step multiplies by 65,599 and adds the next lower-case byte, wrapping at 32 bits: 'i'
    // is 105, and 105 * 65599 + 100 for 'd' gives 6,887,995 after two letters.
    EXPECT_EQ(u32(Character_MakeStateId("idle")), ((('i' * 65599u + 'd') * 65599u + 'l') * 65599u) + 'e');
    // Taken as a signed char, this byte would be sign-extended to 0xFFFFFFE9 and give another id.
    EXPECT_EQ(u32(Character_MakeStateId("\xE9")), 0xE9u) << "bytes hash unsigned";
    EXPECT_EQ(Character_MakeStateId(nullptr), 0);
}

using BankRegistrationTest = Runtime;

// Two banks define one state: the newest wins; unregistering either bank, in either order, leaves the
// other bank's tree visible.
TEST_F(BankRegistrationTest, SharedStateNameInEitherOrder) {
    // Each round loads its own character and banks, so the second order does not start from tables
    // the first one has used.
    for (bool firstGoesFirst : {true, false}) {
        ChrCntl_ChrInfo_s* character = LoadCharacter(SimpleCharacter(0xC1));
        // OnlyA exists in bank a alone and shows whether unregistering one bank also removes
        // states of the other. "Idle" and "IDLE" hash to the same id, so they do compete.
        ChrCntl_MotionBankHeader_s* a = LoadBank(SimpleBank(0xC1, {"Idle", "OnlyA"}));
        ChrCntl_MotionBankHeader_s* b = LoadBank(SimpleBank(0xC1, {"IDLE"}));
        const s32 idle = Character_MakeStateId("idle");
        ASSERT_TRUE(Character_RegisterMotionBank(a, character));
        ASSERT_TRUE(Character_RegisterMotionBank(b, character));
        // Bank b was registered last, so its tree hides the one from bank a.
        EXPECT_EQ(Character_GetStateNode(character, idle), Tree(b, 0));

        // If a goes, the visible entry must stay as it is; if b goes, the older entry from a,
        // hidden until now, has to come back into view.
        ChrCntl_MotionBankHeader_s* gone = firstGoesFirst ? a : b;
        ChrCntl_MotionBankHeader_s* kept = firstGoesFirst ? b : a;
        Character_UnregisterMotionBank(gone, character);
        EXPECT_EQ(Character_GetStateNode(character, idle), Tree(kept, 0)) << firstGoesFirst;
        EXPECT_EQ(Character_IsValidStateId(character, Character_MakeStateId("OnlyA")), kept == a);
        Character_UnregisterMotionBank(kept, character);
        EXPECT_FALSE(Character_IsValidStateId(character, idle));
        Character_DeInit(character, Character_GetAllocator());
    }
}

// Registration points each motion at its data (record + 64); a second registration stops at the
// first prepared motion and adds the states again. A bank shared by two characters keeps its data
// until its last unregistration.
TEST_F(BankRegistrationTest, MotionDataFollowsRegistrations) {
    ChrCntl_ChrInfo_s* one = LoadCharacter(SimpleCharacter(0xC1));
    // The bank's owner is 0xC1, yet registering it on character 0xC2 succeeds as well.
    ChrCntl_ChrInfo_s* two = LoadCharacter(SimpleCharacter(0xC2));
    ChrCntl_MotionBankHeader_s* bank = LoadBank(SimpleBank(0xC1, {"Idle"}, 2));
    // Hooking up the bank does not set the data pointers. They stay 0 until the first
    // registration.
    for (int m = 0; m < 2; ++m) EXPECT_EQ(Motion(bank, m)->motion.compressedData.Address(), 0u);

    ASSERT_TRUE(Character_RegisterMotionBank(bank, one));
    for (int m = 0; m < 2; ++m) {
        EXPECT_EQ(Motion(bank, m)->motion.compressedData.Get(), reinterpret_cast<u8*>(Motion(bank, m)) + 64);
        EXPECT_EQ(Motion(bank, m)->motion.compressedData.Get()[0], u8(m)) << "the motion's own bytes";
    }
    ASSERT_TRUE(Character_RegisterMotionBank(bank, two));
    // This is the third registration of the bank and the second on this character, whose table now
    // holds Idle twice. Each one needs its own unregistration.
    ASSERT_TRUE(Character_RegisterMotionBank(bank, one));
    EXPECT_EQ(Tables(one)->nameNodeHash.m_numEntries, 2u);

    // Three registrations are undone one at a time: the state leaves the first character after the
    // second step, while the data pointers go back to 0 only after the third, which belongs to the
    // other character.
    Character_UnregisterMotionBank(bank, one);
    EXPECT_TRUE(Character_IsValidStateId(one, Character_MakeStateId("Idle"))) << "registered twice";
    Character_UnregisterMotionBank(bank, one);
    EXPECT_FALSE(Character_IsValidStateId(one, Character_MakeStateId("Idle")));
    EXPECT_NE(Motion(bank, 0)->motion.compressedData.Address(), 0u) << "the other character still plays it";
    Character_UnregisterMotionBank(bank, two);
    EXPECT_EQ(Motion(bank, 0)->motion.compressedData.Address(), 0u);
    EXPECT_EQ(Motion(bank, 1)->motion.compressedData.Address(), 0u);
}

// The state table grows from 503 to 1,007 bins once it holds 1,006 entries, and every state stays found.
TEST_F(BankRegistrationTest, StateTableRehashes) {
    std::vector<std::string> names;
    // 1,007 states pass the limit of 1,006, which is two entries for each of the 503 bins. The
    // bank has no motions, so only the state table is put to work.
    for (int i = 0; i < 1007; ++i) names.push_back("state" + std::to_string(i));
    ChrCntl_ChrInfo_s* character = LoadCharacter(SimpleCharacter(0xC1));
    ChrCntl_MotionBankHeader_s* bank = LoadBank(SimpleBank(0xC1, names, 0));
    EXPECT_EQ(Tables(character)->nameNodeHash.m_numBins, 503u);
    ASSERT_TRUE(Character_RegisterMotionBank(bank, character));
    EXPECT_EQ(Tables(character)->nameNodeHash.m_numBins, 1007u);
    // An entry's bin depends on the number of bins, so an entry left in its old bin would no
    // longer be found. Each name is therefore looked up again after the growth.
    for (const std::string& name : names) {
        ASSERT_TRUE(Character_IsValidStateId(character, Character_MakeStateId(name.c_str()))) << name;
    }
    Character_UnregisterMotionBank(bank, character);
    EXPECT_EQ(Tables(character)->nameNodeHash.m_numEntries, 0u);
}

Testing::CctTransitionDesc Rule(s32 from, s32 to, f32 toFrame) {
    Testing::CctTransitionDesc rule;
    rule.fromStateId = from;
    rule.toStateId = to;
    rule.toFrame = toFrame;  // tells the rules apart
    return rule;
}

// A nonzero answer accepts the rule and ends the enumeration, which then returns that rule's index
// in the ordered array.
u32 AcceptAll(ChrCntl_StateTransition_s*, void*) { return 1; }
// The exact float comparison holds because the frames are small whole numbers that are stored and
// read back without arithmetic.
u32 AcceptFromFrame(ChrCntl_StateTransition_s* rule, void* user) {
    return f32{rule->toFrame} == *static_cast<f32*>(user) ? 1 : 0;
}

// Rules are ordered by target id, then by record; "any state" rules match every source; a rule the
// callback refuses passes to the next.
TEST_F(BankRegistrationTest, TransitionsOrderedAndEnumerated) {
    ChrCntl_ChrInfo_s* character = LoadCharacter(SimpleCharacter(0xC1));
    EXPECT_EQ(Character_EnumerateTransitionsFromTo(character, 1, 2, AcceptAll, nullptr), -1) << "no rules";

    const s32 run = Character_MakeStateId("Run");
    const s32 walk = Character_MakeStateId("Walk");
    const s32 idle = Character_MakeStateId("Idle");
    Testing::MotionBankDesc first = SimpleBank(0xC1, {"Idle"});
    // A source of -1 means any state. Frames 1 to 4 serve as labels: 1 is idle to run, 2 any to
    // walk, 3 walk to run and 4, in the second bank, any to run.
    first.transitions = {Rule(idle, run, 1.0f), Rule(-1, walk, 2.0f), Rule(walk, run, 3.0f)};
    Testing::MotionBankDesc second = SimpleBank(0xC1, {"Walk"});
    second.transitions = {Rule(-1, run, 4.0f)};
    ChrCntl_MotionBankHeader_s* a = LoadBank(first);
    ChrCntl_MotionBankHeader_s* b = LoadBank(second);
    ASSERT_TRUE(Character_RegisterMotionBank(a, character));
    ASSERT_TRUE(Character_RegisterMotionBank(b, character));

    ChrCntl_TransitionRulesList& list = Tables(character)->transitionRulesList;
    // Registering only adds the rules and marks the list dirty; sorting waits until the order is
    // asked for. There is one block for each bank, with three rules and one.
    EXPECT_TRUE(list.IsDirty());
    EXPECT_EQ(list.NumTransitions(), 4u);
    EXPECT_EQ(list.NumTransitionBlocks(), 2u);
    ASSERT_TRUE(list.BuildOrderedTransitionsIfDirty());
    // Rules with the same target are ordered by console address, so neighbours are compared
    // through ToConsoleAddress and not as host pointers.
    for (u32 i = 1; i < list.NumTransitions(); ++i) {
        const ChrCntl_StateTransition_s* x = list.m_orderedTransitionArr[i - 1];
        const ChrCntl_StateTransition_s* y = list.m_orderedTransitionArr[i];
        ASSERT_TRUE(s32{x->toStateId} < s32{y->toStateId} ||
                    (s32{x->toStateId} == s32{y->toStateId} && Platform::ToConsoleAddress(x) < Platform::ToConsoleAddress(y)));
    }
    // The three rules into run lie together in the order 1, 3, 4. Whether the walk rule comes
    // before or after them depends on the hashed ids, so the index of the first is looked up and
    // the later checks count from it.
    const s32 firstRun = list.FindFirstTransitionTo(run);
    ASSERT_GE(firstRun, 0);
    EXPECT_EQ(f32{list.m_orderedTransitionArr[firstRun]->toFrame}, 1.0f) << "bank a lies below bank b";

    // From idle, rule 1 matches at once. From walk, rule 1 has the wrong source and rule 3 is
    // next, one place further on.
    EXPECT_EQ(Character_EnumerateTransitionsFromTo(character, idle, run, AcceptAll, nullptr), firstRun);
    EXPECT_EQ(Character_EnumerateTransitionsFromTo(character, walk, run, AcceptAll, nullptr), firstRun + 1);
    f32 wanted = 4.0f;
    // From idle, rule 1 is refused by the callback, rule 3 has the wrong source, and rule 4
    // matches any source, two places after the first.
    EXPECT_EQ(Character_EnumerateTransitionsFromTo(character, idle, run, AcceptFromFrame, &wanted), firstRun + 2);
    EXPECT_GE(Character_EnumerateTransitionsFromTo(character, 12345, walk, AcceptAll, nullptr), 0) << "from any state";
    EXPECT_EQ(Character_EnumerateTransitionsFromTo(character, idle, idle, AcceptAll, nullptr), -1);

    // The three rules of bank a leave together, so rule 4 is now alone at index 0. The test asks
    // for no rebuild here; the enumeration has to reflect the removal by itself.
    Character_UnregisterMotionBank(a, character);
    EXPECT_EQ(list.NumTransitions(), 1u);
    EXPECT_EQ(Character_EnumerateTransitionsFromTo(character, walk, walk, AcceptAll, nullptr), -1);
    EXPECT_EQ(Character_EnumerateTransitionsFromTo(character, idle, run, AcceptAll, nullptr), 0);
    Character_UnregisterMotionBank(b, character);
    EXPECT_EQ(Character_EnumerateTransitionsFromTo(character, idle, run, AcceptAll, nullptr), -1);
    // With both banks gone, the block pool must have all its entries back.
    EXPECT_EQ(TransitionBlockPool().m_nAllocedEntries, 0u);
}

// One character holds at most 65,535 rules: a block that would pass it is refused whole.
TEST_F(BankRegistrationTest, TransitionCountIsBounded) {
    // The array has a single element although far larger counts are passed. That works because
    // this test only adds blocks and never asks for the ordered array, which would read the rules.
    ChrCntl_TransitionRulesList list;
    list.Init(Character_GetAllocator());
    Ptr32<ChrCntl_StateTransition_s> rules[1];
    EXPECT_TRUE(list.AddTransitionBlock(rules, 40000));
    // 40,000 + 30,000 would be 70,000, so nothing of the block is added; 25,535 more then fits and
    // reaches 65,535 exactly.
    EXPECT_FALSE(list.AddTransitionBlock(rules + 0, 30000));
    EXPECT_EQ(list.NumTransitions(), 40000u);
    EXPECT_EQ(list.NumTransitionBlocks(), 1u);
    EXPECT_TRUE(list.AddTransitionBlock(rules, 25535));
    EXPECT_EQ(list.NumTransitions(), 65535u);
    // This list belongs to no character, so the test has to release its block itself.
    list.DeInit();
}

// A state id is looked up through an instance's character.
TEST_F(BankRegistrationTest, StateIdFromName) {
    ChrCntl_ChrInfo_s* character = LoadCharacter(SimpleCharacter(0xC1));
    ASSERT_TRUE(Character_RegisterMotionBank(LoadBank(SimpleBank(0xC1, {"Idle"})), character));
    // The zeroed view has no character yet, so the first lookup returns 0. After one is set, a
    // name still has to belong to a registered state: "run" hashes like any other name but is
    // refused.
    ChrCntl_AnimViewInfo_s view{};
    s32 id = 0;
    EXPECT_EQ(Character_StateIdFromName("idle", &view, &id), 0);
    view.character = character;
    EXPECT_EQ(Character_StateIdFromName("idle", &view, &id), 1);
    EXPECT_EQ(id, Character_MakeStateId("Idle"));
    EXPECT_EQ(Character_StateIdFromName("run", &view, &id), 0);
    EXPECT_EQ(Character_StateIdFromName("idle", nullptr, &id), 0);
}

}  // namespace
