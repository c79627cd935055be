// Animated-material files: every field decoded by its base, colour base and range recomputed, hashes,
// token tables against the records, and damaged files refused with one diagnostic.
#include <cstring>
#include <functional>

#include "BrisaTokens.h"
#include "Common/ELFHASH.h"
#include "Common/KeyTables.h"
#include "Common/PlatformTraceCapture.h"
#include "groper_fixture.h"

namespace GroperTest {
namespace {

using Testing::BindGroupDesc;
using Testing::GroperDesc;
using Testing::GroperPassDesc;
using Testing::GroperUVDesc;
using Testing::GroperWaveDesc;

// The first pass gives its members set, mostly differing values, so a member read from a
// neighbour's offset shows up as a wrong number. The decode test and the token test load both
// passes; the damage test drops the second one.
GroperDesc FullGroper() {
    GroperDesc desc;
    desc.name = "Lava_Flow";
    GroperPassDesc a;
    a.head.fill(0xEE);  // loading recomputes colour base and range whatever these bytes hold
    // The empty middle name still takes its slot. The loaded pass has a texture count of 3, a null
    // name pointer at index 1 and handle 0 there, and bit 1 of `baseTextureFlags` (0x2) is set for
    // that same slot.
    a.textures = {"lava0", "", "lava2"};
    a.flags = 0x10 | 0x2;
    a.baseTextureFlags = 0x2;
    a.duration = 2.5f;
    a.fadeIn = 0.25f;
    a.fadeOut = 0.5f;
    a.loop = 4.0f;
    a.pause = 0.125f;
    a.animSpeed = 12.0f;
    // The initialiser is positional: id 7, type 4, base 0.5, phase 0.25, frequency 2, amplitude
    // 0.75, clamp from -1 to 3, then six variances, from the base's (0.1) to the upper clamp's
    // (0.6). Index 3 is used so that the slots before it must load as null.
    a.waves[3] = GroperWaveDesc{7, 4, 0.5f, 0.25f, 2.0f, 0.75f, -1.0f, 3.0f, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}};
    GroperUVDesc scroll;
    scroll.type = 3;
    scroll.speedU = -0.5f;
    scroll.quantiseV = 0.25f;
    scroll.wave = GroperWaveDesc{1, 6, 0.0f, 0.5f, 3.0f, 1.0f, 0.0f, 1.0f, {}};
    GroperUVDesc plain;
    plain.type = 2;
    // Element 12 of the flat array is the first of the fourth row, so it has to arrive as `wa.x`.
    // The rest keeps its default, which the test samples through `za.z` being 1.
    plain.matrix[12] = 9.0f;
    a.uvs = {scroll, plain};
    a.rgba0 = 0x40302010u;
    a.rgba1 = 0x80FF0020u;
    a.cullType = 2;
    a.shaderType = 1;
    a.rgbGrope = 2;
    a.alphaGrope = 1;
    a.materialFlags = 0x1 | 0x8 | 0x40;
    a.layer = -3;
    a.mipMapBias = -0.5f;
    a.surface = 1;
    a.zBias = 7;
    a.renderRegionName = "Mirror";
    a.layerGroupName = "FX";
    a.blendMode = 6;
    a.bindWidth = 128;
    a.bindHeight = 64;
    a.textureMode = 5;
    a.alphaTestMode = 6;
    a.alphaTestValue = 200;
    a.zTestMode = 4;
    GroperPassDesc b;  // no steps, no wave forms, no textures: every offset 0
    desc.passes = {a, b};
    return desc;
}

TEST_F(Gropers, GroperFileDecodesEveryFieldFromItsBase) {
    cGroper* g = LoadGroper(FullGroper());
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->mpName, "Lava_Flow");
    // The name keeps its capitals while the hash equals that of the lower-case spelling, so a
    // search by hash finds the groper whatever case the caller writes.
    EXPECT_EQ(g->mNameHash, ELFHASH::BuildHash("lava_flow", 0));
    ASSERT_EQ(g->mPassCount, 2u);
    const cGroperPass& a = g->mpPasses[0];
    EXPECT_STREQ(a.mpTextureNames[0], "lava0");
    EXPECT_EQ(a.mpTextureNames[1], nullptr);
    EXPECT_STREQ(a.mpTextureNames[2], "lava2");
    EXPECT_EQ(a.mFlags, 0x12u);
    EXPECT_EQ(a.mBaseTextureFlags, 0x2u);
    EXPECT_FLOAT_EQ(a.mDuration, 2.5f);
    EXPECT_FLOAT_EQ(a.mFadeInTime, 0.25f);
    EXPECT_FLOAT_EQ(a.mFadeOutTime, 0.5f);
    EXPECT_FLOAT_EQ(a.mLoopTime, 4.0f);
    EXPECT_FLOAT_EQ(a.mPauseTime, 0.125f);
    EXPECT_FLOAT_EQ(a.mAnimSpeed, 12.0f);
    EXPECT_EQ(a.mpWaveForms[0], nullptr);
    // An ASSERT rather than an EXPECT, because the next line dereferences the pointer and a null
    // would end the whole test program instead of this test.
    ASSERT_NE(a.mpWaveForms[3], nullptr);
    const cParticleWaveForm& w = *a.mpWaveForms[3];
    EXPECT_EQ(w.mID, 7u);
    EXPECT_EQ(w.mType, 4u);
    EXPECT_FLOAT_EQ(w.mBase, 0.5f);
    EXPECT_FLOAT_EQ(w.mPhase, 0.25f);
    EXPECT_FLOAT_EQ(w.mFreq, 2.0f);
    EXPECT_FLOAT_EQ(w.mAmp, 0.75f);
    EXPECT_FLOAT_EQ(w.mClampMin, -1.0f);
    EXPECT_FLOAT_EQ(w.mClampMax, 3.0f);
    EXPECT_FLOAT_EQ(w.mBaseVariance, 0.1f);
    EXPECT_FLOAT_EQ(w.mClampMaxVariance, 0.6f);
    // Colour base and range from RGBA0 = 0x40302010 and RGBA1 = 0x80FF0020, bytes from bit 0 up.
    EXPECT_EQ(a.mRGBAVec0.x, 16.0f);
    EXPECT_EQ(a.mRGBAVec0.y, 32.0f);
    EXPECT_EQ(a.mRGBAVec0.z, 48.0f);
    EXPECT_EQ(a.mRGBAVec0.w, 64.0f);
    EXPECT_EQ(a.mRGBAVar.x, 32.0f - 16.0f);
    // The range is RGBA1 minus RGBA0 for each channel and keeps its sign. Here RGBA1 holds the
    // bytes 32, 0, 255, 128 from bit 0 up, so the ranges are 16, -32, 207 and 64; clamping at 0
    // would break a channel that gets darker.
    EXPECT_EQ(a.mRGBAVar.y, 0.0f - 32.0f);
    EXPECT_EQ(a.mRGBAVar.z, 255.0f - 48.0f);
    EXPECT_EQ(a.mRGBAVar.w, 128.0f - 64.0f);
    EXPECT_EQ(a.mCullType, 2);
    EXPECT_EQ(a.mShaderType, 1);
    EXPECT_EQ(a.mTextureCount, 3);
    EXPECT_EQ(a.mRGBGrope, 2);
    EXPECT_EQ(a.mAlphaGrope, 1);
    ASSERT_EQ(a.mUVCount, 2);
    ASSERT_NE(a.mpUVs[0].mpWaveForm, nullptr);  // relative to the pass, not the step
    EXPECT_FLOAT_EQ(a.mpUVs[0].mpWaveForm->mFreq, 3.0f);
    EXPECT_EQ(a.mpUVs[0].mType, 3u);
    EXPECT_FLOAT_EQ(a.mpUVs[0].mSpeedU, -0.5f);
    EXPECT_FLOAT_EQ(a.mpUVs[0].mQuantiseV, 0.25f);
    EXPECT_EQ(a.mpUVs[1].mpWaveForm, nullptr);
    EXPECT_FLOAT_EQ(a.mpUVs[1].mMatrix.wa.x, 9.0f);
    EXPECT_FLOAT_EQ(a.mpUVs[1].mMatrix.za.z, 1.0f);
    const cGroperMaterialSettings& m = a.mMaterialSettings;
    EXPECT_EQ(m.mFlags, 0x49u);
    EXPECT_EQ(m.mLayer, -3);
    EXPECT_FLOAT_EQ(m.mMipMapBias, -0.5f);
    EXPECT_EQ(m.mSurface, 1u);
    EXPECT_EQ(m.mZBias, 7);
    EXPECT_STREQ(m.mpRenderRegionName, "Mirror");  // relative to the pass
    EXPECT_STREQ(m.mpLayerGroupName, "FX");
    EXPECT_EQ(m.mBlendMode, 6);
    EXPECT_EQ(m.mBindWidth, 128);
    EXPECT_EQ(m.mBindHeight, 64);
    EXPECT_EQ(m.mTextureMode, 5);
    EXPECT_EQ(m.mAlphaTestMode, 6);
    EXPECT_EQ(m.mAlphaTestValue, 200);
    EXPECT_EQ(m.mZTestMode, 4);
    const cGroperPass& b = g->mpPasses[1];
    EXPECT_EQ(b.mpUVs, nullptr);
    EXPECT_EQ(b.mUVCount, 0);
    for (const cParticleWaveForm* wave : b.mpWaveForms) {
        EXPECT_EQ(wave, nullptr);
    }
    EXPECT_EQ(b.mMaterialSettings.mpRenderRegionName, nullptr);
    // Slots are counted, not names: the first pass gives 3 including its nameless slot, and the
    // second gives 0.
    EXPECT_EQ(g->GetTextureCount(), 3u);
    // Textures registered at attach, the base-texture slot left at 0.
    EXPECT_EQ(renderer.textures.at(a.mTextureHandles[0]), "lava0");
    EXPECT_EQ(a.mTextureHandles[1], 0);
    // `at` throws for a handle the renderer does not hold, so this also proves that the
    // registration is still alive after loading.
    EXPECT_EQ(renderer.textures.at(a.mTextureHandles[2]), "lava2");
}

TEST_F(Gropers, BindGroupFileDecodesBindingsAndStatesFromTheirBinding) {
    BindGroupDesc desc;
    desc.baseTexture = "Wall_Base";
    desc.node = "Props/Wall";
    desc.baseTextureHash = 0x1111;
    desc.nodeHash = 0x2222;
    desc.flags = 0x5;
    // The first state has a name and no explicit hash, the second a hash and no name. The second
    // binding is empty throughout, so its offsets are 0 and its state array must load as null.
    desc.bindings = {{0x1, 1.5f, "Damage", 0x3333, {{"Crack", std::nullopt}, {"", 0x44}}},
                     {0, 0.0f, "", 0, {}}};
    cGroperBindGroup* g = LoadGroup(desc);
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->mpBaseTextureName, "Wall_Base");
    // The name wins over the stored hash: the file says 0x1111, yet the loaded value is computed
    // from the name. The node below behaves the same way with 0x2222.
    EXPECT_EQ(g->mBaseTextureHash, ELFHASH::BuildHash("Wall_Base", 0));
    EXPECT_STREQ(g->mpVodezNodeName, "Props/Wall");
    EXPECT_EQ(g->mVodezNodeHash, ELFHASH::BuildHash("Props/Wall", 0));
    EXPECT_EQ(g->mFlags, 0x5u);
    EXPECT_NE(g->mpInstanceTemplate, nullptr);  // the renderer's template reader
    // A group starts without instances, and a file that carries a nonzero word at offset 36, where
    // the list would be, is refused in the damage test.
    EXPECT_EQ(g->mpInstances, nullptr);
    ASSERT_EQ(g->mBindingCount, 2u);
    const cGroperBinding& b = g->mpBindings[0];
    EXPECT_EQ(b.mFlags, 1u);
    EXPECT_FLOAT_EQ(b.mCrossFadeTime, 1.5f);
    EXPECT_STREQ(b.mpVodezVarName, "Damage");
    // Unlike the group's own two hashes, this one stays as stored although the binding has a
    // variable name.
    EXPECT_EQ(b.mVodezVarHash, 0x3333u);
    ASSERT_EQ(b.mStateCount, 2u);
    EXPECT_STREQ(b.mpStates[0].mpGroperName, "Crack");
    EXPECT_EQ(b.mpStates[0].mGroperHash, ELFHASH::BuildHash("crack", 0));
    EXPECT_EQ(b.mpStates[1].mpGroperName, nullptr);  // a state without a name loads
    EXPECT_EQ(b.mpStates[1].mGroperHash, 0x44u);
    EXPECT_EQ(g->mpBindings[1].mpStates, nullptr);

    // Without names the stored hashes stay.
    BindGroupDesc bare;
    bare.baseTextureHash = 0x1111;
    bare.nodeHash = 0x2222;
    cGroperBindGroup* h = LoadGroup(bare);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->mBaseTextureHash, 0x1111u);
    EXPECT_EQ(h->mVodezNodeHash, 0x2222u);
}

// Reads the file member a token names at its file offset, for comparison with the native member.
double FileValue(const std::vector<std::uint8_t>& file, std::size_t record, const sBrisaMemberToken& t) {
    // `t.mFileOffset` counts from the start of the record, so `record` must be the record's own
    // offset in the file, such as `layout.passes[0]`.
    const std::uint8_t* p = file.data() + record + t.mFileOffset;
    // The file is big-endian, so the bytes 00 00 00 C0 give 192. Four bytes are read whatever the
    // member's type, so even a one-byte member needs three more bytes of file behind it.
    const std::uint32_t w = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    switch (t.mType) {
        case BRISA_MEMBER_U8: return p[0];
        case BRISA_MEMBER_U16: return (p[0] << 8) | p[1];
        case BRISA_MEMBER_FP32: {
            float f;
            // Copies the bits instead of converting the number: 0x40200000 becomes 2.5, where a
            // cast would give about 1.08e9.
            std::memcpy(&f, &w, 4);
            return f;
        }
        case BRISA_MEMBER_S32: return static_cast<std::int32_t>(w);
        // Reduced to 0 or 1, so one bit is compared and the other flags in the same word do not
        // matter.
        case BRISA_MEMBER_FLAG: return (w & t.mMask) != 0;
        default: return w;
    }
}
// The counterpart of FileValue for a loaded record: it goes through the token's native offset and
// reads host byte order directly. A double holds each u32, s32 and float exactly, so the two
// results can be compared for equality.
double NativeValue(const void* record, const sBrisaMemberToken& t) {
    const std::uint8_t* p = t.Member(record);
    switch (t.mType) {
        case BRISA_MEMBER_U8: return *p;
        case BRISA_MEMBER_U16: return *reinterpret_cast<const u16*>(p);
        case BRISA_MEMBER_FP32: return *reinterpret_cast<const float*>(p);
        case BRISA_MEMBER_S32: return *reinterpret_cast<const s32*>(p);
        case BRISA_MEMBER_FLAG: return (*reinterpret_cast<const u32*>(p) & t.mMask) != 0;
        default: return *reinterpret_cast<const u32*>(p);
    }
}

TEST_F(Gropers, TokenTablesNameEachMemberAtItsFileAndNativePlace) {
    const GroperDesc desc = FullGroper();
    Testing::GroperFileLayout layout;
    const std::vector<std::uint8_t> file = Testing::GroperFileWriter::Build(desc, &layout);
    // Load takes the bytes by value, so `file` stays as the writer made it, and the loader works
    // on the fixture's copy.
    cGroper* g = static_cast<cGroper*>(Load(file, false));
    ASSERT_NE(g, nullptr);
    const cBrisaTokenTable* passTable = GROPERS::GetpGroperPassTokenTable();
    // The count is fixed here on purpose of the contract: adding or dropping a token of the pass
    // table must be matched in this number.
    EXPECT_EQ(passTable->GetCount(), 61u);
    // Every number and flag of the pass reads the same through the file offset and the native offset.
    const std::uint8_t* fileBytes = file.data();
    for (const sBrisaMemberToken* t = passTable->mpTokens; t->mType != BRISA_MEMBER_NONE; ++t) {
        // Strings cannot go through FileValue, since the file holds an offset and the record a
        // pointer. The addresses are compared: offset 0 means null, anything else is counted from
        // the pass inside the loaded block.
        if (t->mType == BRISA_MEMBER_STRING) {
            const char* native = *reinterpret_cast<const char* const*>(t->Member(&g->mpPasses[0]));
            const std::uint8_t* at = fileBytes + layout.passes[0] + t->mFileOffset;
            const std::uint32_t offset = (std::uint32_t{at[0]} << 24) | (at[1] << 16) | (at[2] << 8) | at[3];
            EXPECT_EQ(native, offset == 0 ? nullptr : static_cast<const char*>(g->mpBlock) + layout.passes[0] + offset)
                << t->mpString;
            continue;
        }
        EXPECT_EQ(FileValue(file, layout.passes[0], *t), NativeValue(&g->mpPasses[0], *t)) << t->mpString;
    }
    // Spot checks of the table's contract: kinds, file offsets, enumerations and lookup by name.
    const sBrisaMemberToken* blend = passTable->GetpToken("blendmode");
    // The lookup was given lower case while the other lookups here use capitals, so it must ignore
    // case.
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->mType, BRISA_MEMBER_U16);
    // Counted from the start of the pass, although the native member sits in the nested material
    // settings.
    EXPECT_EQ(blend->mFileOffset, 192u);
    ASSERT_NE(blend->GetpEnumTable(), nullptr);
    EXPECT_STREQ(blend->GetpEnumTable()->GetpString(25), "SRCADDDEST");
    const sBrisaMemberToken* hold = passTable->GetpToken("FLAG_HOLD");
    ASSERT_NE(hold, nullptr);
    // A flag token pairs the offset of its whole 32-bit word with the mask of its bit, so tokens
    // for other bits of that word can carry the same offset.
    EXPECT_EQ(hold->mMask, 0x80u);
    EXPECT_EQ(hold->mFileOffset, 96u);
    EXPECT_STREQ(passTable->mpTokens[0].mpString, "ALPHATESTMODE");
    const sBrisaMemberToken* type = gGroperWaveTokenTable.GetpToken("TYPE");
    ASSERT_NE(type, nullptr);
    // GetpString takes a key, not a position. Key 3 is SQUARE, while the entry at position 3 is
    // SAW with key 4, so indexing `mpData` by a wave type would name the wrong one.
    EXPECT_STREQ(type->GetpEnumTable()->GetpString(3), "SQUARE");
    EXPECT_EQ(type->GetpEnumTable()->mpData[3].mKey, 4u);  // listed NONE, NOISE, NOISE_SMOOTH, SAW ...
    EXPECT_EQ(GROPERS::GetpGroperUVTokenTable()->GetCount(), 8u);
    EXPECT_EQ(GROPERS::GetpGroperBindGroupTokenTable()->GetCount(), 5u);
    EXPECT_EQ(GROPERS::GetpGroperBindingTokenTable()->GetpToken("CROSSFADETIME")->mFileOffset, 4u);
    EXPECT_EQ(GROPERS::GetpGroperStateTokenTable()->GetpToken("GROPER")->mType, BRISA_MEMBER_STRING);
    EXPECT_EQ(GROPERS::GetpGroperTokenTable()->GetpToken("NAME")->mFileOffset, 4u);
    // The editor writes through the native offset.
    const sBrisaMemberToken* layer = passTable->GetpToken("LAYER");
    *reinterpret_cast<s32*>(layer->Member(&g->mpPasses[1])) = 12;
    // A token's offset is relative to the record, so the token that served pass 0 in the loop
    // reaches the same member of pass 1.
    EXPECT_EQ(g->mpPasses[1].mMaterialSettings.mLayer, 12);
}

// One way to spoil a good file: `what` labels a failure, `bindGroup` selects both the writer and
// the loader, and `spoil` changes the bytes in place.
struct Damage {
    const char* what;
    bool bindGroup;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
};

// Writes big-endian, the order the loader expects: 0x00010002 is stored as 00 01 00 02. The index
// is not checked, so all four bytes must already exist in the file.
void Put32(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
    f[at] = static_cast<std::uint8_t>(v >> 24);
    f[at + 1] = static_cast<std::uint8_t>(v >> 16);
    f[at + 2] = static_cast<std::uint8_t>(v >> 8);
    f[at + 3] = static_cast<std::uint8_t>(v);
}

TEST_F(Gropers, DamagedFilesAreRefusedWithOneDiagnostic) {
    // File offsets of the first pass and, below, the first binding. Offsets stored inside either
    // record count from that record, so a patch adds them to these bases. The files cut to 20 and
    // 40 bytes end four bytes before them.
    const std::size_t pass0 = 24;
    const std::size_t binding0 = 44;
    // The offsets cover different mistakes in a range check. The file's size is one past its last
    // byte; eight bytes before the end starts inside but cannot hold the record; 0xFFFFFFF0 plus a
    // length of 0x20 wraps to 0x10 in 32 bits and would look valid.
    const std::vector<Damage> cases = {
        {"groper version", false, [](auto& f) { Put32(f, 0, 0x00010001); }},
        {"groper shorter than its root", false, [](auto& f) { f.resize(20); }},
        {"name outside", false, [](auto& f) { Put32(f, 4, static_cast<std::uint32_t>(f.size())); }},
        {"name not terminated", false, [](auto& f) {
             while (f.back() == 0) f.pop_back();
         }},
        {"pass count beyond the block", false, [](auto& f) { Put32(f, 12, 0x00100000); }},
        {"pass array outside", false, [](auto& f) { Put32(f, 16, 0xFFFFFFF0u); }},
        {"texture count 9", false, [=](auto& f) { f[pass0 + 158] = 9; }},
        {"texture name outside", false, [=](auto& f) { Put32(f, pass0 + 32, 0x7FFFFFFF); }},
        {"step array beyond the block", false, [=](auto& f) { f[pass0 + 159] = 250; }},
        {"steps without an array", false, [=](auto& f) { Put32(f, pass0 + 144, 0); }},
        {"wave form outside", false, [=](auto& f) { Put32(f, pass0 + 140, static_cast<std::uint32_t>(f.size() - pass0 - 8)); }},
        {"region name outside", false, [=](auto& f) { Put32(f, pass0 + 184, 0x10000); }},
        {"bind group version", true, [](auto& f) { Put32(f, 0, 0x00010002); }},
        {"bind group shorter than its root", true, [](auto& f) { f.resize(40); }},
        {"six bindings", true, [](auto& f) { Put32(f, 24, 6); }},
        {"binding array outside", true, [](auto& f) { Put32(f, 32, static_cast<std::uint32_t>(f.size() - 8)); }},
        {"63 states", true, [=](auto& f) { Put32(f, binding0 + 16, 63); }},
        {"state array outside", true, [=](auto& f) { Put32(f, binding0 + 20, 0x80000000u); }},
        {"state name outside", true, [=](auto& f) {
             // Finds the state array from the low half of its offset at binding + 20, which is
             // enough while the file is under 64 KB. The patch below then hits the first word of
             // the first state, its name offset.
             const std::size_t states = binding0 + ((f[binding0 + 22] << 8) | f[binding0 + 23]);
             Put32(f, states, 0xFFFF);
         }},
        {"variable name outside", true, [=](auto& f) { Put32(f, binding0 + 8, 0xFFFFFF); }},
        {"an instance list in the file", true, [](auto& f) { Put32(f, 36, 0x40); }},
        {"base texture name outside", true, [](auto& f) { Put32(f, 4, 0x1000); }},
    };
    GroperDesc groper = FullGroper();
    groper.passes.pop_back();
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        // Each case starts from a newly built good file, so the patch is the only thing wrong with
        // it.
        std::vector<std::uint8_t> file = d.bindGroup ? Testing::BindGroupFileWriter::Build(Group("Wall", {"Crack", "Smash"}))
                                                     : Testing::GroperFileWriter::Build(groper);
        d.spoil(file);
        // Created inside the loop and after the build, so the single line counted below belongs to
        // this case's load.
        Morwel::PlatformTraceCapture trace;
        EXPECT_EQ(Load(file, d.bindGroup), nullptr);
        EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
        // A refusal must undo whatever was done before the fault was found: nothing linked in
        // either list, the heap back at its count from SetUp and no handle left with the renderer.
        EXPECT_EQ(GROPERS::mpGropers, nullptr);
        EXPECT_EQ(GROPERS::mpBindGroups, nullptr);
        EXPECT_EQ(heap.live, baseline);
        EXPECT_EQ(renderer.Held(), 0u);
    }
    // 64 textures over eight passes is beyond a groper's 62.
    GroperDesc many;
    many.name = "Many";
    for (int i = 0; i < 8; ++i) {
        many.passes.push_back(OnePass("p" + std::to_string(i), 8).passes[0]);
    }
    Morwel::PlatformTraceCapture trace;
    EXPECT_EQ(LoadGroper(many), nullptr);
    EXPECT_EQ(trace.Lines().size(), 1u);
    // Seven passes of 8 and one of 6 make 62, exactly the limit, so the same groper now has to
    // load.
    many.passes.back().textures.resize(6);
    EXPECT_NE(LoadGroper(many), nullptr);
}

}  // namespace
}  // namespace GroperTest
