#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "data_asset_harness.h"
#include "modules/FrontEnd/QuilletDataBase.h"
#include "modules/FrontEnd/StringTableDataManager.h"
#include "modules/FrontEnd/TxData.h"
#include "testing/byte_writer.h"
#include "testing/tx_writer.h"

namespace {

using Morwel::CQuilletDataBase;
using Morwel::TxData;

std::u16string Text(const char16_t* text) { return text != nullptr ? std::u16string(text) : u"<null>"; }

class StringTables : public ::testing::Test {
protected:
    void SetUp() override { Morwel::g_TxData.Reset(); }
    void TearDown() override { Morwel::g_TxData.Reset(); }

    std::u16string Lookup(const char* name) { return Text(CQuilletDataBase::GetSingleton().GetLocalizedString(name)); }
    std::vector<u8> Table(const char* name, const char16_t* text) {
        return Testing::TxWriter().Add(name, text).Build();
    }

    TestAssets::Registry registry;
    Morwel::StringTableDataManager manager;
};

// The name hash is FNV-1 over lower-cased, sign-widened bytes; null hashes to 0.
TEST(TxHash, Fnv1FoldedAndSigned) {
    EXPECT_EQ(TxData::GetLocalizedStringHash("a"), 0x050C5D7Eu);
    EXPECT_EQ(TxData::GetLocalizedStringHash("A"), 0x050C5D7Eu);
    EXPECT_EQ(TxData::GetLocalizedStringHash("\xE9"), 0xFAF3A2F6u);
    EXPECT_EQ(TxData::GetLocalizedStringHash("FrontEnd.tx"), 0xE3595391u);
    EXPECT_EQ(TxData::GetLocalizedStringHash(""), 0x811C9DC5u);
    EXPECT_EQ(TxData::GetLocalizedStringHash(nullptr), 0u);
}

// A table loaded through the registry answers names in any letter case, and Ready the table's name.
TEST_F(StringTables, LookupThroughRegistry) {
    Testing::TxWriter writer;
    for (int i = 0; i < 50; ++i) writer.Add("Text" + std::to_string(i), u"Value " + std::u16string(1, char16_t(u'A' + i % 26)));
    writer.Add("Title", u"Caf\u00E9 \u65E5\u672C");
    registry.Load(writer.Build(), "global\\localised\\FrontEnd.tx", "TX");

    EXPECT_TRUE(CQuilletDataBase::GetSingleton().Ready(CQuilletDataBase::g_pFrontend));
    EXPECT_TRUE(CQuilletDataBase::GetSingleton().Ready("FRONTEND.TX"));
    EXPECT_FALSE(CQuilletDataBase::GetSingleton().Ready("Other.tx"));
    EXPECT_EQ(Lookup("title"), u"Caf\u00E9 \u65E5\u672C");
    EXPECT_EQ(Lookup("TITLE"), u"Caf\u00E9 \u65E5\u672C");
    EXPECT_EQ(Lookup("Title"), u"Caf\u00E9 \u65E5\u672C");  // a second lookup of a converted text
    EXPECT_EQ(Lookup("text37"), u"Value L");
    EXPECT_EQ(Lookup("Missing"), u"<null>");

    const s32 index = CQuilletDataBase::GetSingleton().GetStringIndex("Text3");
    EXPECT_EQ(static_cast<u32>(index), Testing::TxWriter::Hash("text3"));
    EXPECT_EQ(Text(CQuilletDataBase::GetSingleton().GetLocalizedString(index)), u"Value D");
    EXPECT_EQ(CQuilletDataBase::GetSingleton().GetStringIndex("Missing"), -1);
}

// With two tables holding one name the higher slot answers; after it goes the other answers again.
TEST_F(StringTables, DuplicatesResolveBySlot) {
    registry.Load(Table("Name", u"first"), "a\\One.tx", "TX");
    const u8* second = registry.Load(Table("Name", u"second"), "a\\Two.tx", "TX");
    EXPECT_EQ(Lookup("name"), u"second");
    registry.Unload(second);
    EXPECT_EQ(Lookup("name"), u"first");
    EXPECT_FALSE(CQuilletDataBase::GetSingleton().Ready("Two.tx"));
}

// A freed slot is reused: the new table in slot 1 is searched after the tables in slots 2 and 3.
TEST_F(StringTables, FreedSlotIsReusedInOrder) {
    registry.Load(Table("Other", u"zero"), "a\\Zero.tx", "TX");
    const u8* one = registry.Load(Table("Name", u"one"), "a\\One.tx", "TX");
    registry.Load(Table("Name", u"two"), "a\\Two.tx", "TX");
    registry.Load(Table("Other", u"three"), "a\\Three.tx", "TX");
    registry.Unload(one);
    registry.Load(Table("Name", u"new one"), "a\\New.tx", "TX");
    EXPECT_EQ(Morwel::g_TxData.m_Resources[1].m_FilenameHash, TxData::GetFilenameHash("New.tx"));
    EXPECT_EQ(Lookup("Name"), u"two");
    EXPECT_EQ(Lookup("Other"), u"three");
}

// A fifth table is dropped; a table with a wrong header takes a slot and answers nothing.
TEST_F(StringTables, FullSlotsAndBadHeaders) {
    Morwel::PlatformTraceCapture trace;
    registry.Load(Testing::TxWriter().Add("Name", u"bad magic").Magic(0x20205855).Build(), "a\\Magic.tx", "TX");
    registry.Load(Testing::TxWriter().Add("Name", u"bad version").Version(2).Build(), "a\\Version.tx", "TX");
    registry.Load(std::vector<u8>{0x20, 0x20}, "a\\Short.tx", "TX");
    registry.Load(Table("Name", u"good"), "a\\Good.tx", "TX");
    registry.Load(Table("Fifth", u"dropped"), "a\\Fifth.tx", "TX");
    EXPECT_TRUE(CQuilletDataBase::GetSingleton().Ready("Magic.tx"));
    EXPECT_TRUE(CQuilletDataBase::GetSingleton().Ready("Short.tx"));
    EXPECT_FALSE(CQuilletDataBase::GetSingleton().Ready("Fifth.tx"));
    EXPECT_EQ(Lookup("Name"), u"good");
    EXPECT_EQ(Lookup("Fifth"), u"<null>");
    EXPECT_TRUE(trace.Contains("TxData::OnLoad - WARNING Magic.tx is not a string table"));
}

// The hash 0xFFFFFFFF has a text, but as an index it reads as "not found".
TEST_F(StringTables, AllOnesHash) {
    registry.Load(Testing::TxWriter().AddHash(0xFFFFFFFFu, u"edge").Build(), "a\\Edge.tx", "TX");
    EXPECT_EQ(Text(Morwel::g_TxData.GetLocalizedString(0xFFFFFFFFu)), u"edge");
    EXPECT_EQ(Text(CQuilletDataBase::GetSingleton().GetLocalizedString(s32{-1})), u"edge");
}

struct CorruptCase {
    const char* label;
    std::vector<u8> bytes;
    u32 lookup;
};

std::vector<CorruptCase> CorruptTables() {
    std::vector<CorruptCase> cases;
    const u32 id = 0x80000000u;
    {
        Testing::ByteWriter out;
        Testing::TxWriter::Header(out);
        Testing::TxWriter::Node(out, id, u"root", 0x1000, Testing::TxWriter::kNoChild);
        cases.push_back({"ChildBeyondTable", out.Data(), 1});
    }
    {
        Testing::ByteWriter out;
        Testing::TxWriter::Header(out);
        Testing::TxWriter::Node(out, id, u"root", Testing::TxWriter::kNoChild, Testing::TxWriter::kNoChild);
        out.PatchBE32(12, 0x7FFFFFF0u);
        cases.push_back({"LengthBeyondTable", out.Data(), 1});
    }
    {
        Testing::ByteWriter out;
        Testing::TxWriter::Header(out);
        Testing::TxWriter::Node(out, id, u"root", 8, 8);  // both children are the root itself
        cases.push_back({"CycleLeft", out.Data(), 1});
        cases.push_back({"CycleRight", out.Data(), 0xF0000000u});
    }
    {
        Testing::ByteWriter out;
        Testing::TxWriter::Header(out);
        const std::size_t root = Testing::TxWriter::Node(out, id, u"r", 0, Testing::TxWriter::kNoChild);
        const std::size_t child = Testing::TxWriter::Node(out, 0x90000000u, u"c", Testing::TxWriter::kNoChild, 8);
        out.PatchBE32(root + 8 + 4, static_cast<u32>(child));
        cases.push_back({"MisorderedLeftChild", out.Data(), 1});
    }
    {
        Testing::ByteWriter out;
        Testing::TxWriter::Header(out);
        out.BE32(id).BE32(4).BE16('a').BE16('b').BE32(Testing::TxWriter::kNoChild).BE32(Testing::TxWriter::kNoChild);
        cases.push_back({"UnterminatedText", out.Data(), id});
    }
    {
        // An odd length puts the next node, and so its text, at an odd offset.
        Testing::ByteWriter out;
        Testing::TxWriter::Header(out);
        out.BE32(id).BE32(3).U8(0).U8(0).U8(0).BE32(Testing::TxWriter::kNoChild).BE32(27);
        Testing::TxWriter::Node(out, 0x90000000u, u"x", Testing::TxWriter::kNoChild, Testing::TxWriter::kNoChild);
        cases.push_back({"MisalignedText", out.Data(), 0x90000000u});
    }
    {
        Testing::ByteWriter out;
        Testing::TxWriter::Header(out);
        out.BE32(id).BE32(2);  // the table ends inside its first node
        cases.push_back({"TruncatedNode", out.Data(), id});
    }
    return cases;
}

// A damaged table ends the search with one diagnostic line, never reads outside itself and never loops.
TEST_F(StringTables, CorruptTablesAreRefusedAtLookup) {
    for (const CorruptCase& c : CorruptTables()) {
        Morwel::g_TxData.Reset();
        Morwel::PlatformTraceCapture trace;
        const u8* data = registry.Load(c.bytes, std::string("a\\") + c.label + ".tx", "TX");
        EXPECT_EQ(Morwel::g_TxData.GetLocalizedString(c.lookup), nullptr) << c.label;
        EXPECT_TRUE(trace.Contains("TxData::GetLocalizedString - WARNING corrupt string table")) << c.label;
        registry.Unload(data);
    }
}

// Unloading data that no slot holds changes nothing; an unloaded slot keeps its name hash.
TEST_F(StringTables, UnloadUnknownDataAndForgetSlot) {
    const u8* data = registry.Load(Table("Name", u"x"), "a\\Keep.tx", "TX");
    int other = 0;
    Morwel::g_TxData.OnUnload(&other);
    EXPECT_EQ(Lookup("Name"), u"x");
    registry.Unload(data);
    EXPECT_EQ(Morwel::g_TxData.m_Resources[0].m_pData, nullptr);
    EXPECT_EQ(Morwel::g_TxData.m_Resources[0].m_FilenameHash, TxData::GetFilenameHash("Keep.tx"));
}

}  // namespace
