// Dialogue data sets: the header checks, the fix-up and its refusal of damaged blocks, the index, the
// file-name hash and the speech bank's name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "babble/Babble2Manager.h"
#include "modules/Locale/Locale.h"
#include "platform/console_memory.h"
#include "services/AudioHash.h"
#include "testing/babble_data_writer.h"

namespace babble_data_set_test {

using Testing::BabbleDataWriter;
using Testing::BabbleElement;

// These ids have the top bit set, as in Id(2) = 0xA0000002, so they would be negative as signed
// numbers. The tests cast what they read back to u32 before comparing.
constexpr u32 Id(u32 n) { return 0xA0000000u + n; }

// The children are positions in the writer's element list, not ids. The flags combine kEnabled
// with the kind of node and are narrowed to 16 bits.
BabbleElement El(u32 id, u32 flags, u8 speaker = 0, std::vector<int> children = {}) {
    BabbleElement e;
    e.id = id;
    e.typesAndFlags = static_cast<u16>(flags);
    e.speaker = speaker;
    e.children = std::move(children);
    return e;
}

// The length of `data` becomes the event's stored byte count, so three bytes read back as
// m_DataLengthBytes 3.
Testing::BabbleEvent Event(u32 fourcc, u16 flags, std::vector<u8> data = {}) {
    Testing::BabbleEvent e;
    e.fourcc = fourcc;
    e.flags = flags;
    e.data = std::move(data);
    return e;
}

// The block as the asset system hands it over: in console memory.
u8* ToConsole(const std::vector<u8>& bytes) {
    // Taken from the MEM2 arena with 32-byte alignment, because a set refuses to fix up a block
    // that lies elsewhere (see the last test). The tests do not give these blocks back.
    auto* block = static_cast<u8*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()), 32));
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

// A root grouping node over two lines.
BabbleDataWriter TwoLines() {
    // Element 0 is the root with Id(1); its children are elements 1 and 2 with Id(2) and Id(3). An
    // id is thus one higher than its position, which matters when a test edits w.elements[n] and
    // then looks the element up.
    BabbleDataWriter w;
    w.elements = {El(Id(1), BabbleElement::kEnabled | BabbleElement::kElement, 0, {1, 2}),
                  El(Id(2), BabbleElement::kEnabled | BabbleElement::kSpeech, 5),
                  El(Id(3), BabbleElement::kEnabled | BabbleElement::kSpeech, 6)};
    return w;
}

class BabbleDataSetTest : public ::testing::Test {
protected:
    // Writes the image, copies it to console memory and starts a fresh set on the copy. The
    // reference returned is mSet itself, so a second Load replaces what an earlier reference
    // showed. Offsets recorded by the writer, such as bankNameOffset, are to be read after this
    // call.
    Babble2DataSet& Load(const BabbleDataWriter& writer, const char* name = "sets\\hub.bab") {
        mBytes = writer.Write();
        mBlock = ToConsole(mBytes);
        mSet = Babble2DataSet();
        mSet.Init(name, mBlock, static_cast<s32>(mBytes.size()), &mManager);
        return mSet;
    }

    Babble2Manager mManager;
    Babble2DataSet mSet;
    // The image as written. The fix-up works on mBlock in place, so comparing the two shows
    // whether the set has changed bytes it should leave alone.
    std::vector<u8> mBytes;
    u8* mBlock = nullptr;
};

TEST_F(BabbleDataSetTest, FixedUpTreeFindsEveryElementAndItsChildren) {
    Babble2DataSet& set = Load(TwoLines());
    ASSERT_TRUE(set.IsLoaded());
    for (u32 n : {1u, 2u, 3u}) {
        ASSERT_NE(set.FindElement(Id(n)), nullptr) << n;
        EXPECT_EQ(static_cast<u32>(set.FindElement(Id(n))->m_Id), Id(n));
    }
    EXPECT_EQ(set.FindElement(Id(4)), nullptr);
    Babble2Element* root = set.m_pRootEl;
    ASSERT_NE(root, nullptr);
    // The child links and the index are separate ways into the tree; equal pointers show that both
    // lead to the same elements in the block.
    EXPECT_EQ(root->GetChild(0), set.FindElement(Id(2)));
    EXPECT_EQ(root->GetChild(1), set.FindElement(Id(3)));
    EXPECT_EQ(root->GetChild(1)->m_Speaker, 6);
}

TEST_F(BabbleDataSetTest, WrongMagicOrVersionRegistersButFindsNothing) {
    // The neighbours of 27 on both sides, so a check that merely asked for a minimum or a maximum
    // version would let one of them through.
    for (const u8 version : {26, 28}) {
        BabbleDataWriter w = TwoLines();
        w.version = version;
        Babble2DataSet& set = Load(w);
        // Being used and having a tree are separate states: a refused block still occupies its
        // set, and lookups in it return null.
        EXPECT_TRUE(set.IsUsed());
        EXPECT_EQ(set.FindElement(Id(2)), nullptr) << int{version};
    }
    BabbleDataWriter w = TwoLines();
    w.magic = 0x42424220u;
    EXPECT_EQ(Load(w).FindElement(Id(2)), nullptr);
}

TEST_F(BabbleDataSetTest, DuplicateIdsFindTheOneNearerTheRoot) {
    BabbleDataWriter w;
    // Both lines carry Id(7) and differ in their speaker, which is how the test tells which one
    // was found. Id(7) is above the root's Id(1), so both fall on the same side of it and one ends
    // up below the other.
    w.elements = {El(Id(1), BabbleElement::kEnabled | BabbleElement::kAll, 0, {1, 2}),
                  El(Id(7), BabbleElement::kEnabled | BabbleElement::kSpeech, 1),
                  El(Id(7), BabbleElement::kEnabled | BabbleElement::kSpeech, 2)};
    // Element 2 goes in first: it is the root's neighbour, element 1 lies below it.
    w.indexOrder = std::vector<int>{0, 2, 1};
    // The search stops at its first match, so the order of insertion decides: speaker 2 here,
    // speaker 1 once element 1 goes in first.
    EXPECT_EQ(Load(w).FindElement(Id(7))->m_Speaker, 2);
    w.indexOrder = std::vector<int>{0, 1, 2};
    EXPECT_EQ(Load(w).FindElement(Id(7))->m_Speaker, 1);
}

TEST_F(BabbleDataSetTest, IndexComparesIdsUnsigned) {
    BabbleDataWriter w;
    // Ids with the top bit set sort above small ones; a signed comparison would look left for them.
    w.elements = {El(0x00000010u, BabbleElement::kEnabled | BabbleElement::kAll, 0, {1, 2}),
                  El(0x90000000u, BabbleElement::kEnabled | BabbleElement::kSpeech, 1),
                  El(0x00000004u, BabbleElement::kEnabled | BabbleElement::kSpeech, 2)};
    // The search starts at 0x10. Unsigned, 0x90000000 is larger and 0x4 smaller, so they lie on
    // opposite sides; read as signed, both would be smaller.
    Babble2DataSet& set = Load(w);
    ASSERT_NE(set.FindElement(0x90000000u), nullptr);
    EXPECT_EQ(set.FindElement(0x90000000u)->m_Speaker, 1);
    EXPECT_EQ(set.FindElement(0x00000004u)->m_Speaker, 2);
}

TEST_F(BabbleDataSetTest, FileNameHashUsesTheNameAfterTheLastBackslashUpToTheLastDot) {
    struct Case {
        const char* path;
        const char* name;
    };
    // Only a backslash separates directories, so "dir/x.bab" keeps its "dir/". Only the last dot
    // ends the name, so "c.d.bab" gives "c.d", and a path ending in a backslash gives an empty
    // name.
    const Case cases[] = {{"a\\b\\c.d.bab", "c.d"}, {"name", "name"}, {"hub.bab", "hub"}, {"x\\", ""}, {"dir/x.bab", "dir/x"}};
    for (const Case& c : cases) {
        Babble2DataSet set;
        // The call both returns the hash and stores the stripped name in m_Filename. The hash
        // covers the stripped name, so "hub.bab" gives the same value whatever backslashed
        // directory stands before it.
        EXPECT_EQ(set.CreateHashFromFilename(c.path), audio::MakeAudioHash(c.name)) << c.path;
        EXPECT_STREQ(set.m_Filename, c.name) << c.path;
    }
    // The dialogue hash is the one audio hash: characters above 0x7F count as signed bytes.
    EXPECT_EQ(Babble2ExternalLinkage::MakeAudioHash("caf\xE9"), 0x1A495CE2u);
    EXPECT_EQ(Babble2ExternalLinkage::MakeAudioHash(nullptr), 0u);
}

TEST_F(BabbleDataSetTest, SpeechBankIsNamedForTheLanguageInTheSetsOwnBuffer) {
    Morwel::Modules::Locale locale;
    Morwel::Modules::Locale::Language().Set("FR-FR");
    BabbleDataWriter w = TwoLines();
    w.bankName = "hub";
    w.spareRoom = 0;  // no room at all: the block is never written past the name
    Babble2DataSet& set = Load(w);
    // Put together as the bank name, a slash, the language and "_S.sdt".
    EXPECT_STREQ(set.GetBankName(), "hub/FR-FR_S.sdt");
    const u32 name = w.bankNameOffset;
    // Eight bytes take in the three letters of "hub" and the five bytes after them, where a longer
    // name built in place would have spilled over. The lookup below checks that the elements still
    // read correctly as well.
    EXPECT_EQ(std::memcmp(mBlock + name, mBytes.data() + name, 8), 0);
    EXPECT_EQ(set.FindElement(Id(2))->m_Speaker, 5);

    // The bank is asked for until it is known.
    static int asked = 0;
    asked = 0;
    // Answers -1 to the first question and 4 from then on. Three calls to GetBankId lead to two
    // questions: the failure is not remembered, the id is.
    Babble2DataSet::ms_BankExists = [](const char*) { return ++asked < 2 ? -1 : 4; };
    EXPECT_EQ(set.GetBankId(), -1);
    EXPECT_EQ(set.GetBankId(), 4);
    EXPECT_EQ(set.GetBankId(), 4);
    EXPECT_EQ(asked, 2);

    // No bank name, or one that leads out of the disc: no bank, and the lines stay silent.
    for (const char* unsafe : {"../up", "/abs", "a/../../b", "c:x"}) {
        w.bankName = unsafe;
        Morwel::PlatformTraceCapture trace;
        EXPECT_EQ(Load(w).GetBankName(), nullptr) << unsafe;
        EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
        // The hook above would answer 4 by now, so -1 shows that a set without a usable name does
        // not put the question at all. mSet is the set that Load has just filled.
        EXPECT_EQ(mSet.GetBankId(), -1);
    }
    w.bankName.reset();
    EXPECT_EQ(Load(w).GetBankName(), nullptr);
    EXPECT_EQ(mSet.GetBankId(), -1);
    // A missing bank silences the lines but does not unload the tree.
    EXPECT_NE(mSet.FindElement(Id(3)), nullptr);
    // The hook is a static member shared by every set, so it is cleared for the tests that follow.
    Babble2DataSet::ms_BankExists = nullptr;
}

// The disc names banks with backslashes and the sound runtime registers them under forward slashes: the
// set asks for its bank as registered, and a bank that is not there is said once, however often asked.
TEST_F(BabbleDataSetTest, BackslashedBankIsAskedForAsRegisteredAndAMissingOneIsSaidOnce) {
    Morwel::Modules::Locale locale;
    Morwel::Modules::Locale::Language().Set("EN-GB");
    BabbleDataWriter w = TwoLines();
    w.bankName = "DPR\\Speech";
    Babble2DataSet& set = Load(w);
    EXPECT_STREQ(set.GetBankName(), "DPR/Speech/EN-GB_S.sdt");
    static std::string asked;
    asked.clear();
    // Answers -1 whatever the name, so both calls below ask again; the single trace line shows
    // that the message is limited, not the asking.
    Babble2DataSet::ms_BankExists = [](const char* name) {
        asked = name;
        return -1;
    };
    {
        Morwel::PlatformTraceCapture trace;
        EXPECT_EQ(set.GetBankId(), -1);
        EXPECT_EQ(set.GetBankId(), -1);
        ASSERT_EQ(trace.Lines().size(), 1u) << trace.Text();
        EXPECT_NE(trace.Text().find("DPR/Speech/EN-GB_S.sdt"), std::string::npos) << trace.Text();
    }
    EXPECT_EQ(asked, "DPR/Speech/EN-GB_S.sdt");
    // A backslashed way out of the disc is refused like a slashed one.
    w.bankName = "..\\up";
    // Turning backslashes into slashes makes this "../up", so the check for a way out has to hold
    // for the converted form too.
    EXPECT_EQ(Load(w).GetBankName(), nullptr);
    Babble2DataSet::ms_BankExists = nullptr;
}

TEST_F(BabbleDataSetTest, EventsFollowTheCountedWordList) {
    BabbleDataWriter w = TwoLines();
    // The events lie behind the words, so finding them means skipping as many words as the count
    // says, three here. The first event's three data bytes then have to be stepped over to reach
    // the second.
    w.elements[2].words = std::vector<u32>{0x11111111u, 0x22222222u, 0x33333333u};
    w.elements[2].events = {Event(0x54524931u /* TRI1 */, 0, {1, 2, 3}), Event(0x58585858u, 1)};
    Babble2DataSet& set = Load(w);
    Babble2Element* e = set.FindElement(Id(3));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->GetNEvents(), 2u);
    EXPECT_EQ(static_cast<u32>(e->GetEvent(0)->m_FourCC), 0x54524931u);
    EXPECT_EQ(static_cast<u32>(e->GetEvent(0)->m_DataLengthBytes), 3u);
    EXPECT_EQ(static_cast<u32>(e->GetEvent(1)->m_FourCC), 0x58585858u);
}

TEST_F(BabbleDataSetTest, DamagedBlocksLoadEmptyWithOneLine) {
    struct Case {
        const char* name;
        void (*damage)(BabbleDataWriter&);
    };
    const Case cases[] = {
        {"child naming its parent", [](BabbleDataWriter& w) { w.elements[2].children = {0}; }},
        {"child shared by two parents", [](BabbleDataWriter& w) { w.elements[1].children = {2}; }},
        {"root past the end", [](BabbleDataWriter& w) { w.rootOffset = 0x7FFFFFF0; }},
        {"root negative", [](BabbleDataWriter& w) { w.rootOffset = -8; }},
        {"index past the end", [](BabbleDataWriter& w) { w.indexOffset = 0x10000; }},
        {"index inside an element", [](BabbleDataWriter& w) { w.indexOffset = static_cast<s32>(w.Write().size()) - 60; }},
        {"child list past the end", [](BabbleDataWriter& w) { w.elements[2].children.assign(255, 1); }},
        {"patch index past the table", [](BabbleDataWriter& w) { w.elements[1].babblePatch = 200; }},
        {"word count past the end", [](BabbleDataWriter& w) { w.elements[1].words = std::vector<u32>{}; w.elements[1].events = {Event(1, 0)}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BabbleDataWriter w = TwoLines();
        c.damage(w);
        std::vector<u8> bytes = w.Write();
        // The writer produces a consistent count, so this case is damaged in the finished bytes.
        // Write has to run first, as it fills in elementOffsets.
        if (std::strcmp(c.name, "word count past the end") == 0) {
            // The word count of element 1 claims far more words than the block holds.
            const u32 count = w.elementOffsets[1] + 16;
            bytes[count] = 0x0F;
        }
        // Write lays out the whole list of 255 children, so the end is cut off to make the list
        // run past it. Init gets the shortened size.
        if (std::strcmp(c.name, "child list past the end") == 0) bytes.resize(bytes.size() - 600);
        u8* block = ToConsole(bytes);
        // Taken before Init, for the comparison at the end: the checks must be complete before the
        // first offset is changed, or a refused block would be left half fixed up.
        const std::vector<u8> before(block, block + bytes.size());
        Morwel::PlatformTraceCapture trace;
        Babble2DataSet set;
        set.Init("bad.bab", block, static_cast<s32>(bytes.size()), &mManager);
        EXPECT_TRUE(set.IsUsed());
        EXPECT_FALSE(set.IsLoaded());
        for (u32 n : {1u, 2u, 3u}) EXPECT_EQ(set.FindElement(Id(n)), nullptr);
        EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
        // Nothing was fixed up: the block is as loaded.
        EXPECT_EQ(std::memcmp(block, before.data(), before.size()), 0);
    }
}

TEST_F(BabbleDataSetTest, TreeDeeperThanTheLimitLoadsEmpty) {
    // Tests both sides of the limit: a chain of exactly kMaxDepth elements, the root included,
    // still loads, and one more element makes the set empty.
    for (const u32 depth : {Babble2DataSet::kMaxDepth, Babble2DataSet::kMaxDepth + 1}) {
        BabbleDataWriter w;
        for (u32 i = 0; i < depth; ++i) {
            w.elements.push_back(El(Id(i), BabbleElement::kEnabled | BabbleElement::kAll));
            // Each element has the next one as its sole child, so the number of elements is also
            // the depth. The last gets none, as there is no element after it.
            if (i + 1 < depth) w.elements.back().children = {static_cast<int>(i + 1)};
        }
        Morwel::PlatformTraceCapture trace;
        EXPECT_EQ(Load(w).IsLoaded(), depth <= Babble2DataSet::kMaxDepth) << depth;
    }
}

TEST_F(BabbleDataSetTest, BlockOutsideConsoleMemoryIsNotFixedUp) {
    // The same content loads from console memory in the first test, so the refusal here comes from
    // where the vector's bytes lie, not from what they hold.
    std::vector<u8> bytes = TwoLines().Write();
    Morwel::PlatformTraceCapture trace;
    Babble2DataSet set;
    set.Init("host.bab", bytes.data(), static_cast<s32>(bytes.size()), &mManager);
    EXPECT_FALSE(set.IsLoaded());
    EXPECT_EQ(trace.Lines().size(), 1u);
}

}  // namespace babble_data_set_test
