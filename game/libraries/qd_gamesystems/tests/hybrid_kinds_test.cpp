// The entity kinds of the level data: their registrations as entity files see them, creation and
// copies, the presentation node's events, and what the kinds with code of their own do with their
// fields, from entity files built by the fixture writer.
#include <bit>
#include <cmath>
#include <map>

#include "render_channel.h"
#include "BrisaFX.h"
#include "Common/PlatformTraceCapture.h"
#include "ParticleRender.h"
#include "animated_character.h"
#include "hybrid_fixture.h"
#include "hybrids/HybridModels.h"
#include "hybrids/HybridRender.h"
#include "hybrids/Quorvane/HybridQuorvaneGamePieces.h"
#include "hybrids/Quorvane/HybridQuorvaneProps.h"
#include "hybrids/Quorvane/HybridRotatingEntity.h"
#include "hybrids/presentation/PresentationBase.h"
#include "hybrids/rfw/HybridBrisaEffect.h"
#include "hybrids/rfw/HybridBrisaKinds.h"
#include "hybrids/rfw/HybridVignetteEffect.h"
#include "hybrids/scripts/HybridScriptWanderMusicActions.h"
#include "testing/entity_file_writer.h"
#include "testing/manual_clock.h"
#include "script_manager/ScriptManager.h"
#include "timetable_manager/TimeTableManager.h"

namespace {

using namespace HybridTest;
using Testing::EntityFileWriter;

// The nearest float to pi. The expectations built from it are compared with tolerances between
// 1e-6 and 1e-4, because the code under test accumulates its angles in single precision.
constexpr float kPi = 3.14159265f;

// The ELF hash written out again: lower-case folding, signed bytes, top nibble folded back.
u32 ElfHash(const std::string& text) {
    // Worked out here without the library's own hash, so that a change to that hash shows up as a
    // mismatch instead of moving both sides of a comparison. "Ab" gives 97 after the first letter
    // (folded to 'a') and 97 * 16 + 98 = 1650 after the second, the same as "ab".
    u32 h = 0;
    for (const char ch : text) {
        // The signed cast matters for bytes from 0x80 up: 0xE9 becomes -23, and adding it as a u32
        // wraps and so takes 23 away. Plain ASCII names hash the same either way.
        s32 c = static_cast<std::int8_t>(ch);
        if (c >= 'A' && c <= 'Z') {
            c += 'a' - 'A';
        }
        h = (h << 4) + static_cast<u32>(c);
        // The top four bits are folded back into bits 4 to 7 and then cleared, so the result stays
        // within 28 bits. For example 0x12345678 has g = 0x10000000, the xor with 0x10 gives
        // 0x12345668, and clearing g leaves 0x02345668.
        const u32 g = h & 0xF0000000u;
        if (g != 0) {
            h ^= g >> 24;
        }
        h &= ~g;
    }
    return h;
}

// The fixture for the level's own entity kinds. Entities come from file images built by the writer
// and loaded as a stream's parse would, so the tests cover the stored names, the seed defaults and
// each kind's Init together.
class HybridKindsTest : public HybridFixture {
protected:
    // Leaves out the fixture's test plugins and entities, so that the registry holds just the
    // program's list and its plugin kinds can be counted and checked for duplicates. The fixture's
    // Seed, Make and MakeLive build TestEntity, which is not registered here, so these tests load
    // files or use MakeLiveEntity instead.
    void RegisterTypes() override { HybridRegisterTypeList(); }

    // Copies a file image into console memory and hands back the pointer, for tests that call the
    // asset handler themselves because they expect a refusal or unload the file later. The copy is
    // not freed here; its memory goes when the fixture resets the console memory.
    char* Place(const std::vector<u8>& bytes) {
        auto* data = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()), 4));
        std::memcpy(data, bytes.data(), bytes.size());
        return data;
    }
    // Loads the file as a streamed asset does and makes its entity live; the entity, or null.
    template <typename T>
    T* Load(EntityFileWriter& writer, const char* name) {
        // The name is written into the file here, just before it is built, because the loaded
        // entity is then looked up by that same name. Two entities loaded in one test therefore
        // need different names.
        const std::vector<u8> bytes = writer.Name(name).Build();
        // The cast is unchecked: T has to be the class registered for the kind name the writer was
        // given. A null for a refused file passes through it as null, which is why the callers
        // assert on the result first.
        return static_cast<T*>(HybridTest::LoadLiveEntity(bytes, name));
    }
    // A constructed entity of kind T in console memory, as an owner's storage for copies.
    template <typename T>
    static T* Storage() {
        // Room for exactly one T on a 16-byte boundary, with the object built in place there.
        // Nothing here destroys it again, so it lasts until the fixture resets the memory, which
        // is long enough for the checks on a copy.
        void* memory = OSAllocFromMEM2ArenaLo(sizeof(T), 16);
        return static_cast<T*>(HybridConstruct<T>(memory));
    }
    // Looks the kind up by the hash worked out above, so a kind registered under another hash is
    // not found and the caller's check for null fails. Callers need to check before they use the
    // record.
    static const HybridInfo* Info(const char* typeName) {
        return gHybridManager.GetpHybridInfoByNameHash(ElfHash(typeName));
    }
};

// [SECTION] The catalogue

struct Field {
    // The field's name as entity files spell it. It is compared letter by letter and also through
    // its hash.
    const char* name;
    // Bytes the field takes in the seed: 4 for a number, flag or text, 8 for an array, 16 for a
    // vector or an entity reference.
    u32 size;
};

// What one kind is expected to register. The order of both lists is part of the expectation: a
// plugin's position is its slot and a field's position is its number.
struct KindRow {
    const char* name;
    // Plugin kind numbers, one per slot, so a kind that appears several times stands for several
    // plugins of that kind.
    std::vector<u32> plugins;  // slot order
    std::vector<Field> fields;  // ordinal order
};

// Takes the kind first and the count second, the other way round from the vector's constructor:
// Repeat(2, 10) is ten slots of kind 2.
std::vector<u32> Repeat(u32 kind, u32 count) { return std::vector<u32>(count, kind); }
// Strings the parts together in the order given. The chip's {{3}, Repeat(2, 10), {108}} becomes
// twelve slots: kind 3 in slot 0, kind 2 in slots 1 to 10 and kind 108 in slot 11.
std::vector<u32> Join(std::initializer_list<std::vector<u32>> parts) {
    std::vector<u32> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The expected registrations, written out by hand instead of read from the registry. When a kind
// gains, loses or reorders a plugin or a field, its row here has to change with it.
const std::vector<KindRow>& Catalogue() {
    static const std::vector<Field> filter = {{"FilterFlags", 4}};
    // Filled in on the first call and then copied into the rows, so the filling has to stay above
    // the definition of the rows. If it came later, the vignette's row would keep an empty field
    // list.
    static std::vector<Field> vignette;
    // Makes the filling happen once. A second pass would grow the list of names, which may move
    // its strings, and the text pointers already copied into the rows would then point at freed
    // memory.
    if (vignette.empty()) {
        // Each of the 20 words gives two fields, a colour and then a weight, 40 in all. Word n
        // therefore owns numbers 2n and 2n + 1: "Tutorial" is word 6, so its colour is field 12
        // and its weight field 13, numbers the vignette test passes to Tweak.
        const char* words[] = {"Default",       "DangerMode",     "FlyingMinHeight", "FlyingMaxHeight", "PauseScreen",
                               "Legacy5",       "Tutorial",       "Legacy7",         "Legacy8",         "Legacy9",
                               "LowHealth",     "MorningInside",  "MorningOutside",  "NoonInside",      "NoonOutside",
                               "SunsetInside",  "SunsetOutside",  "NightInside",     "NightOutside",    "Legacy19"};
        // Static because the fields hold bare pointers into these strings, and the rows outlive
        // this block.
        static std::vector<std::string> names;
        for (const char* word : words) {
            names.push_back(std::string(word) + "Colour");
            names.push_back(std::string(word) + "BlendWeight");
        }
        // A loop of its own, after the last name has been added. Taking the pointers while the
        // vector still grows would leave some of them dangling, since a reallocation moves the
        // strings, and short strings keep their text inside the object itself.
        for (const std::string& name : names) vignette.push_back({name.c_str(), 4});
    }
    // Spellings such as "NPC Converstation Point" and "Event - Negative SCrowd" are part of the
    // data. Fields are found by the hash of their name, so a corrected spelling would be a
    // different field. Empty braces at the end of a row mean that the kind has no fields.
    static const std::vector<KindRow> rows = {
        {"HybridQuorvaneQuadrelChip", Join({{3}, Repeat(2, 10), {108}}), {}},
        {"HybridQuorvaneGameShowBonusNode", Join({{3}, Repeat(2, 5), {1}}), {}},
        {"HybridQuorvaneGameShowWhirligo", Join({{4, 0}, Repeat(2, 6)}), {}},
        {"HybridQuorvaneVimboDevice", {4, 0, 1, 1}, {}},
        {"HybridQuorvaneGameShowTheme", {3, 1, 1}, {}},
        {"HybridSurjoPart", {},
         {{"Score", 4}, {"PartScale", 4}, {"OutlineScale", 4}, {"MaxRotation", 4}, {"RotationStep", 4},
          {"PositionStep", 4}, {"RotationTolerance", 4}, {"PositionTolerance", 4}, {"GraspTolerance", 4},
          {"JumpDelay", 4}, {"OutlineCount", 4}, {"ExtractionSpeed", 4}, {"ExtractionDuration", 4}}},
        {"HybridQuorvaneAnimatedLoopingEntity", {4, 0}, {{"AnimationState", 4}}},
        {"HybridQuorvaneCharacter", Join({{4}, Repeat(5, 12), {0}}), filter},
        {"HybridQuorvaneSimpleAnim", {3, 87}, {}},
        {"HybridQuorvaneAnimatedGroper", {4, 0, 1}, {}},
        {"HybridQuorvaneRenderFade", {3, 108}, {}},
        {"HybridQuorvaneRenderGroper", {3, 1}, {}},
        {"HybridQuorvanePhysicsObject", Join({{3}, Repeat(1, 6), {8}}), {{"Start On", 4}}},
        {"HybridRotatingEntity", {3}, {{"FilterFlags", 4}, {"RotationSpeed", 16}, {"Type", 4}}},
        {"HybridQuorvaneAnimatedEntity", {4, 0}, filter},
        {"HybridBlendableBrisa", {2}, {{"BlendZeroValue", 4}, {"BlendOneValue", 4}}},
        {"HybridTimeTableGroper", {1}, {{"Normalised time input array", 8}, {"Groper state output array", 8}}},
        {"HybridTimeTableBrisa", {2}, {{"Normalised time input array", 8}, {"Brisa state output array", 8}}},
        {"HybridVignetteEffect", {2}, vignette},
        {"HybridBrisaControl", {},
         {{"LOD0", 4}, {"LOD1", 4}, {"LOD2", 4}, {"LOD3", 4}, {"LOD4", 4}, {"LOD5", 4}, {"LOD6", 4}, {"LOD7", 4}}},
        {"HybridBrisaEffect", {2, 19}, filter},
        {"HybridBrisaEffectFollower", {2, 19, 123}, filter},
        {"HybridBloom", {52}, {}},
        {"HybridBrisaEffectBlender", {2},
         {{"Type", 4}, {"Base", 4}, {"Phase", 4}, {"Freq", 4}, {"Amp", 4}, {"ClampMin", 4}, {"ClampMax", 4},
          {"BaseVariance", 4}, {"PhaseVariance", 4}, {"FreqVariance", 4}, {"AmpVariance", 4},
          {"ClampMinVariance", 4}, {"ClampMaxVariance", 4}}},
        {"HybridBloomRay", {54}, {}},
        {"HybridBrisaEffectTargetable", {2, 19, 28}, {}},
        {"HybridFogMap", {65}, {}},
        {"HybridGrade", {},
         {{"TintRGBA", 4}, {"FogRGBA", 4}, {"FogNear", 4}, {"FogFar", 4}, {"BloomRGBA", 4}, {"BloomBalance", 4},
          {"BloomSpread", 4}, {"BloomLumSpread", 4}, {"BloomLuminance", 4}}},
        {"HybridLight", {41}, {}},
        {"HybridBrisaTest", {2}, {{"CircleRadius", 4}, {"CircleSpeed", 4}, {"BrisaBlend", 4}, {"RotateEmitter", 4}}},
        {"HybridLightModulator", {42}, {}},
        {"HybridModel", {43}, {}},
        {"HybridModelFading", {43, 108}, {}},
        {"HybridWorld", {12, 43}, {{"LoadingScreenDisable", 4}}},
        {"HybridRender", {3}, filter},
        {"HybridLocator", {},
         {{"Staircase Node", 4}, {"Legacy Node 1", 4}, {"Legacy Node 2", 4}, {"Legacy Node 3", 4}, {"Combat Node", 4},
          {"Combat Node Radius", 4}, {"Additional Player Restrain Radius", 4}, {"NPC Converstation Point", 4}}},
        {"HybridAnimModel", {4, 0}, {}},
        {"HybridBarrier", {8, 24}, filter},
        {"HybridRenderDebugText_OnlyUseInSandbox", {92}, {}},
        {"HybridScriptWanderMusicActions", {}, {}},
        {"HybridScriptHub", {}, {{"Actor", 16}, {"Motion", 4}, {"Delay", 4}, {"Loop", 4}}},
        {"HybridAudioTrigger", {30}, {{"FilterFlags", 4}, {"LineOnEnter", 4}, {"LineOnExit", 4}, {"LineOnInside", 4}}},
        {"HybridAmbiencePlayer", {21},
         {{"PlayMsg", 4}, {"StopMsg", 4}, {"Retrigger", 4}, {"TimeofDay", 4}, {"Priority", 4}}},
        {"HybridAmbienceSplinePlayer", {19},
         {{"PlayMsg", 4}, {"StopMsg", 4}, {"Bezier", 8}, {"Retrigger", 4}, {"TimeofDay", 4}, {"Priority", 4},
          {"Streamed?", 4}, {"SnapTo Ctrl Pts", 4}}},
        {"HybridAmbienceCrowdPlayer", {},
         {{"PlayMsg", 4}, {"StopMsg", 4}, {"Retrigger", 4}, {"Priority", 4}, {"Category", 4},
          {"Event - Crowd (Positive)", 4}, {"Event - Crowd (Negative)", 4}, {"Event - No Crowd", 4}, {"Streamed?", 4}}},
        {"HybridAmbienceCrowdSplinePlayer", {},
         {{"PlayMsg", 4}, {"StopMsg", 4}, {"Bezier", 8}, {"Retrigger", 4}, {"Category", 4}, {"Event - Positive Crowd", 4},
          {"Event - Negative SCrowd", 4}, {"Event - No Crowd", 4}, {"Priority", 4}, {"Streamed?", 4},
          {"SnapTo Ctrl Pts", 4}}},
        {"HybridSoundFXPlayer", {19}, {{"PlayMsg", 4}, {"StopMsg", 4}}},
        {"HybridMusicPlayer", {20}, {{"PlayMsg", 4}}},
        {"HybridReverbPlayer", {23}, {{"SetReverbMsg", 4}, {"Level", 4}, {"Type", 4}}},
        {"HybridMixerPlayer", {22}, {{"ApplyMsg", 4}}},
        {"HybridBrisaEffectTimerTrigger", {},
         {{"FilterFlags", 4}, {"RepeatBase", 4}, {"RepeatVariance", 4}, {"DurationBase", 4}, {"DurationVariance", 4},
          {"Effect1", 16}, {"Effect2", 16}, {"Effect3", 16}, {"Effect4", 16}, {"Effect5", 16}}},
        {"HybridBrisaEffectTrigger", {30}, {{"TriggerState", 4}, {"Action", 4}, {"BrisaEffect", 16}}},
        {"HybridLocationTrigger", {30}, {{"StringId", 4}, {"ShowNotifier", 4}, {"IsMapLocation", 4}, {"MapPosition", 16}}},
        {"HybridLocationTriggerTql", {30},
         {{"StringId", 4}, {"ShowNotifier", 4}, {"LocationBehaviour", 4}, {"ActivateList", 8}}},
        {"HybridScriptTrigger", {29}, {}},
        {"HybridGameStart", {}, {{"FadeUpTime", 4}, {"StartUpFrameNum", 4}, {"IdleFrameNum", 4}, {"TimeOut", 4}}},
        {"HybridCutscenePreloadTrigger", {29},
         {{"StartOff", 4}, {"LoadZone1", 4}, {"LoadZone2", 4}, {"LoadZone3", 4}, {"LoadZone4", 4}}},
    };
    return rows;
}

// Every kind: its stored name and hash, its slots in order with the first slot of each plugin kind,
// each slot's plugin registered, its end row, and its fields in ordinal order.
TEST_F(HybridKindsTest, CatalogueAsRegistered) {
    // The trace carries the kind's name, so a failed check inside the nested loops tells which row
    // it belongs to.
    for (const KindRow& row : Catalogue()) {
        SCOPED_TRACE(row.name);
        const HybridInfo* info = Info(row.name);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->mpName, row.name);
        EXPECT_EQ(info->mNameHash, ElfHash(row.name));
        EXPECT_EQ(info->mpRefusedPlugin, nullptr);
        // Has to stop the test when it fails, because the loop below and the end row after it
        // index the record's slots with the row's count.
        ASSERT_EQ(info->mPlugInCount, row.plugins.size());
        std::map<u32, u32> first;
        for (u32 slot = 0; slot < row.plugins.size(); ++slot) {
            // A slot knows its plugin in two ways: by kind, a sparse number such as 108, and by
            // type id, the index under which the plugin was registered. Both are followed here,
            // and they must lead to the same kind.
            const HybridPluginOffset& entry = info->mpOffsets[slot];
            EXPECT_EQ(entry.Kind(), row.plugins[slot]) << "slot " << slot;
            // emplace leaves an existing entry alone, so the map keeps the lowest slot of each
            // kind. For the chip it holds 3 at slot 0, 2 at slot 1 and 108 at slot 11.
            first.emplace(row.plugins[slot], slot);
            const HybridPluginInfo* plugin = gHybridManager.GetpPluginInfo(entry.PluginTypeID());
            ASSERT_NE(plugin, nullptr) << "slot " << slot;
            EXPECT_EQ(plugin->mEnum, row.plugins[slot]);
        }
        // The row just behind the last plugin closes the list with these two fixed values. A kind
        // without plugins has it as its first row.
        const HybridPluginOffset& end = info->mpOffsets[row.plugins.size()];
        EXPECT_EQ(end.mOffset, 0xFFFFFFFFu);
        EXPECT_EQ(end.mPacked, 0xFFFFFFFEu);
        // Goes through the whole range of kinds and not just those in the row, so that an entry
        // for a plugin the kind does not have is noticed too. An absent kind is marked 0xFF, which
        // therefore cannot serve as a slot number.
        for (u32 kind = 0; kind < kHybridPluginKinds; ++kind) {
            const auto at = first.find(kind);
            EXPECT_EQ(info->mpFirstPluginOffset[kind], at == first.end() ? 0xFFu : at->second) << "kind " << kind;
        }
        // A kind without fields may have no attribute table at all; that counts as zero fields,
        // and the loop below then does not touch the table.
        const u32 fields = info->mpAttributeTable != nullptr ? info->mpAttributeTable->mEntryCount : 0;
        ASSERT_EQ(fields, row.fields.size());
        for (u32 i = 0; i < fields; ++i) {
            const HybridAttributeEntry& entry = info->mpAttributeTable->mpEntries[i];
            EXPECT_STREQ(entry.mpName, row.fields[i].name);
            EXPECT_EQ(entry.mEnum, i);
            EXPECT_EQ(entry.mTypeSize, row.fields[i].size) << entry.mpName;
            EXPECT_EQ(entry.mNameHash, ElfHash(row.fields[i].name));
            // The field must end inside the seed, or copying a value from a file would write past
            // it. The bound is at least the size of the base seed, so a kind whose recorded seed
            // size is smaller is measured against HybridSeed.
            EXPECT_LE(entry.mOffset + entry.mTypeSize, std::max<u32>(info->mSeedSize, sizeof(HybridSeed)));
        }
    }
}

// Every registered plugin kind: each attribute's number, which live tuning hands to Tweak, is its place
// in its kind's table, so that no two fields of a kind share one.
TEST_F(HybridKindsTest, PluginAttributesAreNumberedByTheirPlace) {
    // Collected by kind while walking the type ids, which run from 0 to the plugin count. The
    // insertion fails when two registrations claim one kind, and that is how a duplicate is found.
    std::map<u32, const HybridPluginInfo*> kinds;
    for (u32 t = 0; t < gHybridManager.mPluginCount; ++t) {
        const HybridPluginInfo* plugin = gHybridManager.GetpPluginInfo(t);
        ASSERT_NE(plugin, nullptr) << t;
        EXPECT_TRUE(kinds.emplace(plugin->mEnum, plugin).second) << "kind " << plugin->mEnum << " twice";
    }
    // The number of plugin kinds in the program's list. It has to be raised or lowered together
    // with that list; a plugin that drops out of the registration fails here even if no entity
    // kind uses it.
    EXPECT_EQ(kinds.size(), 46u);
    for (const auto& [kind, plugin] : kinds) {
        // A plugin without attributes has nothing to number.
        if (plugin->mpAttributeTable == nullptr) {
            continue;
        }
        for (u32 i = 0; i < plugin->mpAttributeTable->mEntryCount; ++i) {
            EXPECT_EQ(plugin->mpAttributeTable->mpEntries[i].mEnum, i)
                << plugin->mpName << " " << plugin->mpAttributeTable->mpEntries[i].mpName;
        }
    }
}

// The chip's ten effects: the first effect slot answers kind 2, the n-th the n-th effect member.
TEST_F(HybridKindsTest, PluginsFoundByKindAndIndex) {
    // The chip's record is passed in explicitly because MakeLiveEntity otherwise takes the class's
    // own sInfo.
    auto* chip = MakeLiveEntity<cHybridQuorvaneQuadrelChip>("Chip", gHybridQuorvaneQuadrelChipInfo);
    ASSERT_NE(chip, nullptr);
    // Asking without an index gives the same plugin as index 0. Indices count within the kind and
    // not over all slots, so index 5 is the sixth effect although it sits in slot 6.
    EXPECT_EQ(gHybridManager.GetpPlugin(chip, ePLUGIN_BRISA), &chip->m_BrisaEffect[0]);
    EXPECT_EQ(gHybridManager.GetpPluginIndexed(chip, ePLUGIN_BRISA, 5), &chip->m_BrisaEffect[5]);
    EXPECT_EQ(gHybridManager.GetpPluginIndexed(chip, ePLUGIN_BRISA, 9), &chip->m_BrisaEffect[9]);
    // Ten effects have the indices 0 to 9. Index 10 must give null and must not run on into the
    // fade plugin, which occupies the next slot.
    EXPECT_EQ(gHybridManager.GetpPluginIndexed(chip, ePLUGIN_BRISA, 10), nullptr);
    EXPECT_EQ(gHybridManager.GetpPlugin(chip, ePLUGIN_FADE), &chip->m_Fade);
    EXPECT_EQ(gHybridManager.GetpPlugin(chip, ePLUGIN_ANIMATE), nullptr);
    const HybridInfo& info = gHybridQuorvaneQuadrelChipInfo;
    EXPECT_EQ(info.mpFirstPluginOffset[ePLUGIN_BRISA], 1u);
    // Slot 0 holds the render plugin, so effect 5 is in slot 1 + 5 = 6. The recorded offset is in
    // bytes from the start of the entity, which is what the pointer difference gives.
    EXPECT_EQ(info.mpOffsets[6].mOffset, static_cast<u32>(reinterpret_cast<u8*>(&chip->m_BrisaEffect[5]) - reinterpret_cast<u8*>(chip)));
}

// Seeds as CreateHybridSeed builds them: the kinds' defaults in their fields (big-endian), and each
// plugin seed sized by its plugin's seed, rounded up to 16 bytes.
TEST_F(HybridKindsTest, SeedDefaultsAndPluginSeedSizes) {
    // One expected default. Floats are given as their bit pattern, so that one comparison of words
    // serves numbers, colours and floats alike, and the match is exact.
    struct Default {
        const char* kind;
        const char* field;
        u32 word;
    };
    const Default defaults[] = {
        {"HybridSurjoPart", "Score", 100},
        {"HybridSurjoPart", "OutlineScale", std::bit_cast<u32>(1.2f)},
        {"HybridSurjoPart", "JumpDelay", std::bit_cast<u32>(0.3f)},
        {"HybridSurjoPart", "OutlineCount", 8},
        {"HybridSurjoPart", "ExtractionDuration", std::bit_cast<u32>(15.0f)},
        {"HybridGrade", "TintRGBA", 0x80808080u},
        {"HybridGrade", "FogFar", std::bit_cast<u32>(100.0f)},
        {"HybridGrade", "BloomSpread", 4},
        {"HybridGrade", "BloomLuminance", std::bit_cast<u32>(0.5f)},
        {"HybridBrisaControl", "LOD0", std::bit_cast<u32>(100.0f)},
        {"HybridBrisaControl", "LOD3", std::bit_cast<u32>(70.0f)},
        {"HybridBrisaControl", "LOD7", std::bit_cast<u32>(30.0f)},
        {"HybridBrisaEffectBlender", "Type", 0},
        {"HybridBrisaEffectBlender", "Freq", std::bit_cast<u32>(1.0f)},
        {"HybridBrisaEffectBlender", "Amp", std::bit_cast<u32>(1.0f)},
        {"HybridBrisaEffectBlender", "ClampMin", 0},
        {"HybridBrisaEffectBlender", "ClampMax", std::bit_cast<u32>(1.0f)},
        {"HybridVignetteEffect", "DefaultColour", 0xFF00FFFFu},
        {"HybridVignetteEffect", "Legacy19Colour", 0xFF00FFFFu},
        {"HybridVignetteEffect", "NightOutsideBlendWeight", 0},
        {"HybridWorld", "LoadingScreenDisable", 0},
        {"HybridQuorvanePhysicsObject", "Start On", 0},
        {"HybridLocationTrigger", "ShowNotifier", 1},
        {"HybridLocationTrigger", "IsMapLocation", 1},
        {"HybridLocationTrigger", "StringId", 0},
        {"HybridLocationTriggerTql", "ShowNotifier", 1},
        {"HybridLocationTriggerTql", "LocationBehaviour", 1},
        {"HybridGameStart", "FadeUpTime", std::bit_cast<u32>(0.5f)},
        {"HybridGameStart", "StartUpFrameNum", 3},
        {"HybridGameStart", "IdleFrameNum", 1},
        {"HybridGameStart", "TimeOut", std::bit_cast<u32>(30.0f)},
        {"HybridCutscenePreloadTrigger", "StartOff", 0},
        {"HybridCutscenePreloadTrigger", "LoadZone4", 0},
        {"HybridAmbiencePlayer", "Retrigger", 0},
        {"HybridAmbiencePlayer", "TimeofDay", 15},
        {"HybridAmbiencePlayer", "Priority", 2},
        {"HybridAmbienceSplinePlayer", "Retrigger", 30},
        {"HybridAmbienceSplinePlayer", "TimeofDay", 15},
        {"HybridAmbienceSplinePlayer", "Priority", 1},
        {"HybridAmbienceSplinePlayer", "Streamed?", 1},
        {"HybridAmbienceSplinePlayer", "SnapTo Ctrl Pts", 0},
        {"HybridAmbienceCrowdPlayer", "Retrigger", 30},
        {"HybridAmbienceCrowdPlayer", "Priority", 2},
        {"HybridAmbienceCrowdPlayer", "Streamed?", 1},
        {"HybridAmbienceCrowdSplinePlayer", "Retrigger", 30},
        {"HybridAmbienceCrowdSplinePlayer", "Priority", 1},
        {"HybridAmbienceCrowdSplinePlayer", "Streamed?", 1},
        {"HybridBrisaEffectTimerTrigger", "RepeatBase", std::bit_cast<u32>(1.0f)},
        {"HybridBrisaEffectTimerTrigger", "DurationVariance", std::bit_cast<u32>(1.0f)},
        {"HybridBrisaEffectTimerTrigger", "Effect5", 0},
    };
    for (const Default& d : defaults) {
        SCOPED_TRACE(std::string(d.kind) + " " + d.field);
        auto* seed = reinterpret_cast<HybridSeed*>(mSeedBuffer);
        // The seed is built anew for each row in the same buffer, and no file is involved: what is
        // read back is what the kind's code puts there. Nothing of the previous row may be relied
        // on.
        ASSERT_NE(CreateHybridSeed(ElfHash(d.kind), seed, sizeof mSeedBuffer), nullptr);
        const HybridAttributeEntry* entry = Info(d.kind)->mpAttributeTable->Find(ElfHash(d.field));
        ASSERT_NE(entry, nullptr);
        // Offsets count from the start of the seed, which is also the start of the buffer. Reading
        // the four bytes as big-endian gives the same number on a little-endian host; 100.0f is
        // stored as 42 C8 00 00 and read as 0x42C80000.
        EXPECT_EQ(Zeph::Endian::big_get(mSeedBuffer + entry->mOffset, 4), d.word);
    }
    struct PluginSeed {
        const char* kind;
        u32 slot;
        u32 size;
    };
    // The notes give the plugin seed's own size, the column the size after rounding up to a
    // multiple of 16: 52 becomes 64, 84 becomes 96 and 20 becomes 32, while 48 and 64 stay as they
    // are.
    const PluginSeed sizes[] = {
        {"HybridQuorvaneQuadrelChip", 11, 64},  // fade: 52 bytes
        {"HybridModel", 0, 96},                 // model: 84
        {"HybridLight", 0, 96},                 // light: 88
        {"HybridLightModulator", 0, 48},        // modulator: 40
        {"HybridBloom", 0, 64},                 // bloom: 52
        {"HybridBloomRay", 0, 48},              // bloom ray: 48
        {"HybridFogMap", 0, 64},                // fog map: 52
        {"HybridWorld", 0, 32},                 // collision mesh: 32
        {"HybridBrisaEffectFollower", 2, 64},   // follower: 64
        {"HybridQuorvaneSimpleAnim", 1, 32},    // anim: 24
        {"HybridRenderDebugText_OnlyUseInSandbox", 0, 32},  // debug text: 20
    };
    for (const PluginSeed& s : sizes) {
        SCOPED_TRACE(s.kind);
        auto* seed = reinterpret_cast<HybridSeed*>(mSeedBuffer);
        const HybridInfo* info = CreateHybridSeed(ElfHash(s.kind), seed, sizeof mSeedBuffer);
        ASSERT_NE(info, nullptr);
        // The seeds lie one behind the other: first the entity's, then one for each plugin in slot
        // order. Each starts with a header that holds its size, so the only way to a slot is over
        // the ones before it; the chip's slot 11 is reached by stepping over the entity's seed and
        // eleven plugin seeds.
        auto* record = reinterpret_cast<u8*>(seed) + seed->mSize;
        for (u32 slot = 0; slot < s.slot; ++slot) {
            record += reinterpret_cast<HybridSeedHeader*>(record)->mSize;
        }
        const auto* header = reinterpret_cast<HybridSeedHeader*>(record);
        // Checking type and kind as well as size shows that the walk landed on a header. A wrong
        // size earlier in the chain would leave it somewhere in the middle of a seed.
        EXPECT_EQ(header->mType, static_cast<u32>(eHYBRIDSEED_PLUGIN));
        EXPECT_EQ(header->mID, info->mpOffsets[s.slot].Kind());
        EXPECT_EQ(header->mSize, s.size);
    }
}

// [SECTION] Creation and copies

// A file's matrix is the entity's before its Init runs; a field stored longer than its row copies only
// the row's four bytes and leaves the next field its default.
TEST_F(HybridKindsTest, CreationFromFiles) {
    // The prop keeps a copy of its matrix when it is initialised. If the translation were set
    // after Init, the copy would still hold the entity's starting matrix and not the file's 1, 2,
    // 3.
    EntityFileWriter rotating("HybridRotatingEntity");
    rotating.Translation(1.0f, 2.0f, 3.0f);
    auto* prop = Load<cHybridRotatingEntity>(rotating, "Prop");
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->mInitialMatrix.GetAxisW().x, 1.0f);
    EXPECT_EQ(prop->mInitialMatrix.GetAxisW().z, 3.0f);

    EntityFileWriter part("HybridSurjoPart");
    // Eight bytes for a four-byte field: the number 7, followed by 0x40400000, which is 3.0f. If
    // all eight were copied, the next field would read 3 in place of its default of 1.
    part.Raw(ElfHash("Score"), {0, 0, 0, 7, 0x40, 0x40, 0, 0});
    auto* surjo = Load<cHybridSurjoPart>(part, "Part");
    ASSERT_NE(surjo, nullptr);
    EXPECT_EQ(surjo->m_Score, 7u);
    EXPECT_EQ(surjo->m_PartScale, 1.0f) << "the stored value's extra bytes stay out of the next field";
}

// A surgery part given only "Score" keeps the other twelve defaults; without a seed all thirteen.
TEST_F(HybridKindsTest, SurgeryPartKeepsDefaults) {
    EntityFileWriter part("HybridSurjoPart");
    part.U32("Score", 250);
    auto* surjo = Load<cHybridSurjoPart>(part, "Part");
    ASSERT_NE(surjo, nullptr);
    // In the same order as the array of actual values below; a new field has to go into both at
    // the same place. Exact comparison is right here, since the values are stored and copied but
    // not computed with.
    const f32 expected[] = {1.0f, 1.2f, 90.0f, 30.0f, 0.5f, 15.0f, 0.5f, 1.5f, 0.3f};
    const f32 actual[] = {surjo->m_PartScale,         surjo->m_OutlineScale,   surjo->m_MaxRotation,
                          surjo->m_RotationStep,      surjo->m_PositionStep,   surjo->m_RotationTolerance,
                          surjo->m_PositionTolerance, surjo->m_GraspTolerance, surjo->m_JumpDelay};
    EXPECT_EQ(surjo->m_Score, 250u);
    for (u32 i = 0; i < 9; ++i) {
        EXPECT_EQ(actual[i], expected[i]) << i;
    }
    EXPECT_EQ(surjo->m_OutlineCount, 8u);
    EXPECT_EQ(surjo->m_ExtractionSpeed, 10.0f);
    EXPECT_EQ(surjo->m_ExtractionDuration, 15.0f);
    // Not created through the manager, so no default seed exists for it; Init has to fall back on
    // the defaults by itself when it gets a null seed.
    cHybridSurjoPart bare;
    bare.Init(nullptr);
    EXPECT_EQ(bare.m_Score, 100u);
    EXPECT_EQ(bare.m_ExtractionDuration, 15.0f);
}

// A copy stands unrotated at the creation point, unnamed, with the template's type; the chip's
// effects 5 and 6 stay two plugins of the copy; the template's render, effects and fade reach it.
TEST_F(HybridKindsTest, ChipCopies) {
    EntityFileWriter writer("HybridQuorvaneQuadrelChip");
    writer.Translation(5.0f, 6.0f, 7.0f);
    auto* chip = Load<cHybridQuorvaneQuadrelChip>(writer, "Red_Checker");
    ASSERT_NE(chip, nullptr);
    // Neighbouring effects get opposite states, so that a copy which mixed up the two slots, or
    // filled both from one, would be caught.
    chip->m_BrisaEffect[5].TurnOn();
    chip->m_BrisaEffect[6].TurnOff();  // effects start on by their seed's default
    chip->m_Normal.SetHiddenFlag(true);
    auto* copy = Storage<cHybridQuorvaneQuadrelChip>();
    // The target is deliberately left dirty: a name, a position, a flag and an effect state that
    // differ from the template's. The checks below then cannot pass on values that merely happened
    // to be there.
    copy->mpEntityName = "stale";
    copy->mPosition.SetAxisW(cVector(9.0f, 9.0f, 9.0f));
    copy->mFlags = 0x400;
    copy->m_BrisaEffect[6].TurnOn();
    chip->Clone(copy);
    EXPECT_EQ(copy->mFlags, 0u);
    // The type id has to come with the copy, since the manager needs an entity's type to find its
    // plugins, as is done further down.
    EXPECT_EQ(copy->mTypeID, cHybridQuorvaneQuadrelChip::mBaseID);
    EXPECT_EQ(copy->mpEntityName, nullptr);
    // The template stands at 5, 6, 7 and the target stood at 9, 9, 9; the copy is at neither but
    // at 0, -10, 0. Whoever clones an entity therefore has to place it afterwards.
    const cVector& at = copy->mPosition.GetAxisW();
    EXPECT_EQ(at.x, 0.0f);
    EXPECT_EQ(at.y, -10.0f);
    EXPECT_EQ(at.z, 0.0f);
    EXPECT_EQ(at.w, 1.0f);
    EXPECT_EQ(copy->mPosition.GetAxisX().x, 1.0f);
    auto* five = static_cast<PluginBrisa*>(gHybridManager.GetpPluginIndexed(copy, ePLUGIN_BRISA, 5));
    auto* six = static_cast<PluginBrisa*>(gHybridManager.GetpPluginIndexed(copy, ePLUGIN_BRISA, 6));
    ASSERT_NE(five, nullptr);
    EXPECT_NE(five, six);
    EXPECT_TRUE(five->mDesiredActive);
    EXPECT_FALSE(six->mDesiredActive);
    // Each plugin points back to its entity. A plain copy of the template's plugins would leave
    // these pointers on the template, and the copy's plugins would then act on the wrong entity.
    EXPECT_EQ(five->mpHybrid, copy);
    EXPECT_EQ(copy->m_Fade.mpHybrid, copy);
    EXPECT_EQ(copy->m_Normal.mpHybrid, copy);
    EXPECT_FALSE(copy->m_Normal.IsHidden()) << "a copied model starts shown";
}

// Cloning a bonus node twice into one owner's node rebuilds it: nothing of the first copy or of what
// was done to it stays.
TEST_F(HybridKindsTest, BonusNodeClonedTwiceIsReplaced) {
    RenderChannel channel;
    EntityFileWriter a("HybridQuorvaneGameShowBonusNode");
    EntityFileWriter b("HybridQuorvaneGameShowBonusNode");
    a.Plugin("PluginGroper", 0).Text("VarName", "Highlight");
    b.Plugin("PluginGroper", 0).Text("VarName", "Highlight");
    auto* first = Load<cHybridQuorvaneGameShowBonusNode>(a, "BonusSquare1");
    auto* second = Load<cHybridQuorvaneGameShowBonusNode>(b, "BonusSquare2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The two templates differ in the groper's value and in which effect is on, so it can be told
    // from the node alone which of them it was last copied from.
    first->mHighlightGroper.SetValue(3);
    first->mQuicksandEffect.TurnOn();
    second->mHighlightGroper.SetValue(5);
    second->mRevealEffect.TurnOn();
    second->mQuicksandEffect.TurnOff();  // effects start on by their seed's default
    auto* node = Storage<cHybridQuorvaneGameShowBonusNode>();
    first->Clone(node);
    EXPECT_EQ(node->mHighlightGroper.GetValue(), 3u);
    EXPECT_TRUE(node->mQuicksandEffect.mDesiredActive);
    // Changes made to the node between the two clones, as its owner might make them. The second
    // clone has to undo these as well as replace what came from the first.
    node->mPosition.SetAxisW(cVector(9.0f, 9.0f, 9.0f));
    node->mFlags = 0x400;
    second->Clone(node);
    EXPECT_EQ(node->mHighlightGroper.GetValue(), 5u);
    EXPECT_TRUE(node->mRevealEffect.mDesiredActive);
    // The node had this effect on from the first template, and the second has it off. A clone that
    // only switched effects on would leave it running.
    EXPECT_FALSE(node->mQuicksandEffect.mDesiredActive) << "the first copy's effect is gone";
    EXPECT_EQ(node->mFlags, 0u);
    EXPECT_EQ(node->mPosition.GetAxisW().y, -10.0f);
    EXPECT_EQ(node->mHighlightGroper.mpHybrid, node);
}

// The render prop and the effect copy through their own Clone: the effect's copy has its effect and no
// sound; both stand at the creation point.
TEST_F(HybridKindsTest, RenderAndEffectTemplatesCopy) {
    EntityFileWriter render("HybridRender");
    auto* prop = Load<cHybridRender>(render, "Prop");
    ASSERT_NE(prop, nullptr);
    auto* copy = Storage<cHybridRender>();
    // The copy's plugin must belong to the copy and not to the template, and the copy starts at a
    // height of -10 like the chip's.
    prop->Clone(copy);
    EXPECT_EQ(copy->mRender.mpHybrid, copy);
    EXPECT_EQ(copy->mPosition.GetAxisW().y, -10.0f);

    EntityFileWriter effect("HybridBrisaEffect");
    auto* fx = Load<cHybridBrisaEffect>(effect, "Sparkle");
    ASSERT_NE(fx, nullptr);
    // Effect and sound are both started on the template, so the difference in the copy comes from
    // Clone and not from the template's state.
    fx->mBrisa.TurnOn();
    fx->mAudio.Play();
    auto* fxCopy = Storage<cHybridBrisaEffect>();
    fx->Clone(fxCopy);
    EXPECT_TRUE(fxCopy->mBrisa.mDesiredActive);
    EXPECT_FALSE(fxCopy->mAudio.IsPlaying()) << "the copy starts without a sound";
    // Although no sound is carried over, the audio plugin is attached to its new owner, so it can
    // be used like any other.
    EXPECT_EQ(fxCopy->mAudio.mpHybrid, fxCopy);
}

// A named script entity registers with the script manager and, unloaded, leaves nothing behind: its
// registration is dropped although its destruction parked the manager's reference first.
TEST_F(HybridKindsTest, ScriptEntityUnloadsWithoutATrace) {
    EntityFileWriter writer("HybridScriptWanderMusicActions");
    const std::vector<u8> bytes = writer.Name("Wander").Build();
    // The pointer is kept because unloading takes the same address that was loaded. The Load
    // helper does not give it out, hence the separate steps.
    char* data = Place(bytes);
    ASSERT_TRUE(gHybridAssetHandler.Init(data, static_cast<u32>(bytes.size()), nullptr));
    gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
    auto* script = static_cast<cHybridScriptWanderMusicActions*>(gHybridManager.GetpHybridFromEntityName("Wander", 0));
    ASSERT_NE(script, nullptr);
    // This kind registers under the id NONE, so the same id is used below to see that the
    // registration has gone.
    EXPECT_EQ(gScriptManager.GetScript(ScriptId::NONE), script);
    // One step of the manager while the script is live, so that it is unloaded after it has taken
    // part in an update.
    gHybridManager.SimUpdate(cTime(0));
    cRillFileIdentifier id;
    id.SetFileName("Wander", "Entity");
    EXPECT_TRUE(gHybridAssetHandler.DeInit(data, 0, &id));
    EXPECT_EQ(gScriptManager.GetScript(ScriptId::NONE), nullptr);
    EXPECT_EQ(gScriptManager.GetScriptHash(ScriptId::NONE), 0u) << "no registration waits for the name";
    // All 256 buckets of waiting references are searched, so the check does not depend on which
    // bucket the name falls into. An entry left behind would still be waiting for an entity that
    // has been unloaded.
    for (u32 bucket = 0; bucket < 256; ++bucket) {
        EXPECT_EQ(HybridRef_PendingBucket(bucket), nullptr) << bucket;
    }
}

// [SECTION] The presentation node

class Node : public PresentationBase {
public:
    // The node under test needs no real plugins, so the lookup gives null. What matters are the
    // hooks below, which write down what the base class calls and answer as the test has set them.
    void* GetPlugin(unsigned long) const override { return nullptr; }
    Hybrid* GetHybrid() const override { return mpEntity; }
    // The event is recorded before the answer is given, so refused events appear in the list too.
    // A false answer stands for a node that vetoes the event.
    bool OnEvent(PresentationBase*, Event event) override {
        mEvents.push_back(event);
        return mAccept;
    }
    void OnStateEnter(State state, Event) override { mEntered.push_back(state); }
    bool IsTransitionStateFinished(State) const override { return mFinished; }
    // Records the event and then still runs the base class's handling, so that the override
    // observes the way up the tree without replacing it.
    void OnEventUp(Event event) override {
        mUp.push_back(event);
        PresentationBase::OnEventUp(event);
    }

    // The defaults describe a willing node whose transitions end at once. With them a single
    // UPDATE carries a transition state to its final state, as the table of cases expects.
    bool mAccept = true;
    bool mFinished = true;
    Hybrid* mpEntity = nullptr;
    std::vector<Event> mEvents;
    std::vector<State> mEntered;
    std::vector<Event> mUp;
};

// Each event in each state, from the parent: the answer and the state after it.
TEST(PresentationBase, EventsByState) {
    using P = PresentationBase;
    struct Case {
        P::State from;
        P::Event event;
        bool answer;
        P::State to;
    };
    // SELECTED with UNFOCUS is the case to note: the answer is false, yet the state changes. The
    // node first has to be deselected, so the sender repeats its request: UNFOCUS (false) leads to
    // SELECTED_TO_FOCUSSED, UPDATE to FOCUSSED, UNFOCUS (true) to FOCUSSED_TO_ACTIVE and UPDATE to
    // ACTIVE. In FOCUSSED_TO_SELECTED the same event is refused without any change. The last row
    // uses a number outside the named events, which is refused as well.
    const Case cases[] = {
        {P::ACTIVE, P::ACTIVATE, true, P::ACTIVE},
        {P::INACTIVE_TO_ACTIVE, P::ACTIVATE, true, P::INACTIVE_TO_ACTIVE},
        {P::ACTIVE, P::DEACTIVATE, true, P::ACTIVE_TO_INACTIVE},
        {P::INACTIVE, P::DEACTIVATE, true, P::INACTIVE},
        {P::FOCUSSED, P::DEACTIVATE, false, P::FOCUSSED},
        {P::ACTIVE, P::FOCUS, true, P::ACTIVE_TO_FOCUSSED},
        {P::ACTIVE_TO_FOCUSSED, P::FOCUS, true, P::ACTIVE_TO_FOCUSSED},
        {P::INACTIVE_TO_ACTIVE, P::FOCUS, false, P::INACTIVE_TO_ACTIVE},
        {P::FOCUSSED, P::UNFOCUS, true, P::FOCUSSED_TO_ACTIVE},
        {P::ACTIVE, P::UNFOCUS, true, P::ACTIVE},
        {P::SELECTED, P::UNFOCUS, false, P::SELECTED_TO_FOCUSSED},
        {P::FOCUSSED_TO_SELECTED, P::UNFOCUS, false, P::FOCUSSED_TO_SELECTED},
        {P::ACTIVE, P::SELECT, false, P::ACTIVE},
        {P::FOCUSSED, P::SELECT, true, P::FOCUSSED_TO_SELECTED},
        {P::SELECTED, P::SELECT, true, P::SELECTED},
        {P::SELECTED, P::DESELECT, true, P::SELECTED_TO_FOCUSSED},
        {P::FOCUSSED, P::DESELECT, true, P::FOCUSSED},
        {P::ACTIVE, P::DESELECT, false, P::ACTIVE},
        {P::INACTIVE_TO_ACTIVE, P::UPDATE, true, P::ACTIVE},
        {P::ACTIVE_TO_FOCUSSED, P::UPDATE, true, P::FOCUSSED},
        {P::FOCUSSED_TO_ACTIVE, P::UPDATE, true, P::ACTIVE},
        {P::FOCUSSED_TO_SELECTED, P::UPDATE, true, P::SELECTED},
        {P::SELECTED_TO_FOCUSSED, P::UPDATE, true, P::FOCUSSED},
        {P::SELECTED, P::UPDATE, true, P::SELECTED},
        {P::ACTIVE, static_cast<P::Event>(7), false, P::ACTIVE},
    };
    for (const Case& c : cases) {
        Node parent;
        Node node;
        node.Init();
        // Parent and state are set directly instead of being reached by events, which keeps the
        // cases independent of each other. The parent is needed because a node turns away events
        // from senders other than its parent.
        node.m_Parent = &parent;
        node.m_State = c.from;
        EXPECT_EQ(node.ReceiveEvent(&parent, c.event), c.answer) << c.from << " event " << c.event;
        EXPECT_EQ(node.m_State, c.to) << c.from << " event " << c.event;
        // The parent stays in each of these cases, even for DEACTIVATE sent to a node that is
        // already INACTIVE. It is given up when the way down ends, which the next test goes
        // through.
        EXPECT_EQ(node.m_Parent, &parent) << c.from << " event " << c.event;
    }
}

// The parent comes with the first accepted ACTIVATE and goes back at INACTIVE; a refusal, a stranger,
// an unfinished transition and the node's own way up.
TEST(PresentationBase, ParentRules) {
    using P = PresentationBase;
    Node a;
    Node b;
    Node node;
    node.Init();
    EXPECT_TRUE(node.ReceiveEvent(&a, P::ACTIVATE));
    EXPECT_EQ(node.m_Parent, &a);
    EXPECT_EQ(node.m_State, P::INACTIVE_TO_ACTIVE);
    EXPECT_FALSE(node.ReceiveEvent(&b, P::UPDATE)) << "a stranger is refused";
    // While the transition runs, UPDATE is still answered with true; the answer alone does not
    // tell the sender that the new state has been reached.
    node.mFinished = false;
    EXPECT_TRUE(node.ReceiveEvent(&a, P::UPDATE));
    EXPECT_EQ(node.m_State, P::INACTIVE_TO_ACTIVE) << "the transition is not finished";
    node.mFinished = true;
    EXPECT_TRUE(node.ReceiveEvent(&a, P::UPDATE));
    EXPECT_EQ(node.m_State, P::ACTIVE);
    // Each state is entered once. The UPDATE that came too early added no entry, so work done on
    // entering a state is not repeated while a transition waits.
    EXPECT_EQ(node.mEntered, (std::vector<P::State>{P::INACTIVE_TO_ACTIVE, P::ACTIVE}));
    EXPECT_TRUE(node.ReceiveEvent(&a, P::DEACTIVATE));
    EXPECT_TRUE(node.ReceiveEvent(&a, P::UPDATE));
    EXPECT_EQ(node.m_State, P::INACTIVE);
    // With the parent cleared the node can be taken over by another, as b does next. Before this
    // point b was turned away.
    EXPECT_EQ(node.m_Parent, nullptr);
    EXPECT_TRUE(node.ReceiveEvent(&b, P::ACTIVATE)) << "any sender may activate an inactive orphan";
    EXPECT_EQ(node.m_Parent, &b);

    Node refusing;
    refusing.Init();
    // A refused ACTIVATE must leave no trace: had the parent been set before the node was asked,
    // the node would be tied to a sender whose event it refused.
    refusing.mAccept = false;
    EXPECT_FALSE(refusing.ReceiveEvent(&a, P::ACTIVATE));
    EXPECT_EQ(refusing.m_Parent, nullptr);
    EXPECT_EQ(refusing.m_State, P::INACTIVE);

    // Up the tree: the root's parent chain, and an orphan passes nothing on.
    Node root;
    root.Init();
    Node child;
    child.Init();
    child.ReceiveEvent(&root, P::ACTIVATE);
    EXPECT_EQ(child.GetRootParent(), nullptr) << "the root has no parent of its own";
    child.PushEventUp(P::FOCUS);
    // The event pushed at the child arrives at its parent exactly once.
    EXPECT_EQ(root.mUp, (std::vector<P::Event>{P::FOCUS}));
    root.PushEventUp(P::SELECT);
    // An event pushed at the root still reaches the root's own handler, which makes two entries,
    // and then ends there because there is no parent to hand it to.
    EXPECT_EQ(root.mUp.size(), 2u);
    EXPECT_STREQ(root.GetName(), "INVALID_NAME");
}

// [SECTION] Props

// The hands read the wall clock: 12:30 puts a minute hand and 18:00 an hour hand half a turn round;
// the first update only notes the time, the next ones advance it; they run on the front-end timeline.
TEST_F(HybridKindsTest, ClockHands) {
    struct Case {
        s64 ms;
        u32 type;
    };
    // 12:30 is 1,800 seconds into the hour, half of the minute hand's 3,600. 18:00 is 64,800
    // seconds; less one round of 43,200 that leaves 21,600, half of the hour hand's round. Both
    // hands should therefore stand at pi.
    const Case cases[] = {{(12 * 60 + 30) * 60000LL, cHybridRotatingEntity::MINUTE_HAND},
                          {18 * 3600000LL, cHybridRotatingEntity::HOUR_HAND}};
    int n = 0;
    for (const Case& c : cases) {
        // Has to be in place before the entity is loaded, because the hand takes its starting
        // angle from the wall clock during Init. The clock is not moved afterwards; the later
        // steps advance by the time handed to them.
        Testing::ManualClock clock(OSMillisecondsToTicks(c.ms));
        EntityFileWriter writer("HybridRotatingEntity");
        writer.U32("Type", c.type).Translation(0.0f, 4.0f, 0.0f);
        const std::string name = "Hand" + std::to_string(n++);
        auto* hand = Load<cHybridRotatingEntity>(writer, name.c_str());
        ASSERT_NE(hand, nullptr);
        EXPECT_NEAR(hand->mRotation.x, kPi, 1e-5f) << name;
        EXPECT_EQ(hand->mTimeline, 1) << name;
        EXPECT_EQ(hand->mPosition.GetAxisW().y, 4.0f);
        // A half turn about x points the y axis downwards, since cos(pi) is -1. The height of 4
        // checked above shows that the rotation is applied without losing the file's translation.
        EXPECT_NEAR(hand->mPosition.GetAxisY().y, -1.0f, 1e-5f) << "half a turn about x";
        hand->SimUpdate(cTime(30000));
        EXPECT_NEAR(hand->mRotation.x, kPi, 1e-5f) << "the first update only records";
        // Time runs at 3,000 ticks a second, so this step lies 60 seconds after the recorded one.
        // The minute hand should gain 2 pi * 60 / 3600, about 0.105, and the hour hand 2 pi * 60 /
        // 43200, about 0.009.
        hand->SimUpdate(cTime(30000 + 3000 * 60));
        const f32 wrap = c.type == cHybridRotatingEntity::MINUTE_HAND ? 3600.0f : 43200.0f;
        EXPECT_NEAR(hand->mRotation.x, kPi + 2.0f * kPi * 60.0f / wrap, 1e-4f) << name;
    }
}

// A turning prop adds its speed every update and wraps once past a full turn.
TEST_F(HybridKindsTest, TurningPropWraps) {
    EntityFileWriter writer("HybridRotatingEntity");
    writer.Floats("RotationSpeed", {0.0f, 0.1f, 0.0f, 0.0f});
    auto* prop = Load<cHybridRotatingEntity>(writer, "Fan");
    ASSERT_NE(prop, nullptr);
    EXPECT_NEAR(prop->mRotation.y, 0.1f, 1e-6f) << "Init runs one step";
    for (int i = 0; i < 61; ++i) {
        // The time handed over stays at 0 and the prop turns all the same: its speed is an angle
        // per update, not per second.
        prop->SimUpdate(cTime(0));
    }
    // Init's step and these 61 make 62 steps of 0.1, or 6.2, which is still below a full turn of
    // about 6.283. The next step reaches 6.3 and wraps to about 0.017.
    EXPECT_NEAR(prop->mRotation.y, 6.2f, 1e-4f);
    prop->SimUpdate(cTime(0));
    EXPECT_NEAR(prop->mRotation.y, 6.3f - 2.0f * kPi, 1e-4f);
    // A prop of the default type stays on timeline 0, unlike the clock hands, which are on
    // timeline 1.
    EXPECT_EQ(prop->mTimeline, 0);
}

// "Start On" lives in the seed's flags word: absent or 0 starts the prop off, 1 starts it on with 1 in
// its flags.
TEST_F(HybridKindsTest, PhysicsPropStartOn) {
    struct Case {
        const char* name;
        int startOn;  // -1: absent
        bool off;
    };
    for (const Case& c : {Case{"Absent", -1, true}, Case{"Zero", 0, true}, Case{"One", 1, false}}) {
        EntityFileWriter writer("HybridQuorvanePhysicsObject");
        // With -1 the field is left out of the file altogether, so the seed's default decides. It
        // must come out the same as a stored 0.
        if (c.startOn >= 0) {
            writer.U32("Start On", static_cast<u32>(c.startOn));
        }
        auto* prop = Load<cHybridQuorvanePhysicsObject>(writer, c.name);
        ASSERT_NE(prop, nullptr) << c.name;
        EXPECT_EQ(prop->IsOff(), c.off) << c.name;
        EXPECT_EQ(prop->mFlags & 1u, c.off ? 0u : 1u) << c.name;
    }
}

// The looping prop snaps to its animation first and blends into every restart; without an animation
// name, or with one its character lacks, it starts nothing.
TEST_F(HybridKindsTest, LoopingProp) {
    // Declared before the entities because they play its animations; "Spin" is the one the first
    // prop names, and "Dance", used further down, is left out on purpose.
    AnimTest::CharacterAssets assets;
    ASSERT_NE(assets.Load("loop", {"root"}, {{"Spin", 2}, {"Idle", 2}}), nullptr);
    const ResourceIdentifier rcb = assets.Rcb("loop");
    EntityFileWriter writer("HybridQuorvaneAnimatedLoopingEntity");
    writer.Text("AnimationState", "Spin");
    auto* loop = Load<cHybridQuorvaneAnimatedLoopingEntity>(writer, "Loop");
    ASSERT_NE(loop, nullptr);
    EXPECT_STREQ(loop->m_AnimationState, "Spin");
    loop->m_Animate.SetRcbResource(rcb);  // the skin never loads here
    ASSERT_NE(loop->m_Animate.GetView(), nullptr);
    // The counter is shared by all animation plugins and keeps counting across entities, so the
    // checks compare it with its value before the step and not with a fixed number.
    const u32 started = PluginAnimate::ms_Counters.mAnimationsStarted;
    loop->SimUpdate(cTime(0));
    EXPECT_EQ(PluginAnimate::ms_Counters.mAnimationsStarted, started + 1);
    // The file says "Spin" and the check asks for "spin": the hash folds upper and lower case, so
    // both lead to the same animation.
    EXPECT_EQ(loop->m_Animate.m_CurrentAnimation, static_cast<s32>(PluginAnimate::HashName("spin")));
    EXPECT_TRUE(loop->m_Animate.IsTransitionComplete()) << "the first start snaps";
    loop->SimUpdate(cTime(0));
    EXPECT_EQ(PluginAnimate::ms_Counters.mAnimationsStarted, started + 1) << "still playing";
    // The prop's own update does not move the animation forward, so the test advances it by hand.
    // The limit of three steps turns an animation that does not end into a failed assertion
    // instead of an endless loop.
    for (int step = 0; step < 3 && !loop->m_Animate.IsAnimationComplete(); ++step) {
        ChrCntl_Extensions_AdvanceAnimAndBuildMatrices(loop->m_Animate.GetView(), 0.04f, nullptr, -1, nullptr);
    }
    ASSERT_TRUE(loop->m_Animate.IsAnimationComplete());
    loop->SimUpdate(cTime(0));
    EXPECT_EQ(PluginAnimate::ms_Counters.mAnimationsStarted, started + 2);
    EXPECT_FALSE(loop->m_Animate.IsTransitionComplete()) << "restarts blend";

    EntityFileWriter unnamed("HybridQuorvaneAnimatedLoopingEntity");
    auto* idle = Load<cHybridQuorvaneAnimatedLoopingEntity>(unnamed, "Idle");
    ASSERT_NE(idle, nullptr);
    idle->m_Animate.SetRcbResource(rcb);
    // Two updates, because a prop restarts its animation whenever none is playing; one that asked
    // for a null name would do so again on the second. The id of -1 means that nothing was chosen.
    idle->SimUpdate(cTime(0));
    idle->SimUpdate(cTime(0));
    EXPECT_EQ(idle->m_Animate.m_CurrentAnimation, -1) << "no animation is asked for by a null name";
    EXPECT_FALSE(idle->m_Animate.m_Running);

    EntityFileWriter unknown("HybridQuorvaneAnimatedLoopingEntity");
    unknown.Text("AnimationState", "Dance");
    auto* stranger = Load<cHybridQuorvaneAnimatedLoopingEntity>(unknown, "Stranger");
    ASSERT_NE(stranger, nullptr);
    stranger->m_Animate.SetRcbResource(rcb);
    // Taken after the resource is set, so that whatever happens while the character is attached
    // does not count as an animation started by the updates.
    const u32 before = PluginAnimate::ms_Counters.mAnimationsStarted;
    stranger->SimUpdate(cTime(0));
    stranger->SimUpdate(cTime(0));
    EXPECT_EQ(PluginAnimate::ms_Counters.mAnimationsStarted, before) << "starts nothing";
    EXPECT_EQ(stranger->m_Animate.m_CurrentAnimation, -1);
}

// [SECTION] Effects and markers

class ScalerKindsTest : public HybridKindsTest {
protected:
    void TearDown() override {
        // The scalers belong to the test while the plugins live in console memory. The pointers
        // are taken out before the base class resets the entities and their memory, so that no
        // plugin is torn down still holding a scaler it does not own, and this loop still writes
        // to live plugins.
        for (PluginBrisa* plugin : mScaled) {
            plugin->mBrisaEffect.mpScaler = nullptr;
        }
        HybridKindsTest::TearDown();
    }
    // Gives the effect plugin a scaler the test reads.
    cParticleScaler* Scale(PluginBrisa& plugin) {
        // Held through a pointer each, so a scaler keeps its address when the vector grows and the
        // plugins' pointers stay valid.
        mScalers.push_back(std::make_unique<cParticleScaler>());
        // A mark for "not written yet": no case here produces a scale of -1, so finding it
        // afterwards means that the entity left the scaler alone.
        mScalers.back()->mScale = -1.0f;
        plugin.mBrisaEffect.mpScaler = mScalers.back().get();
        mScaled.push_back(&plugin);
        return mScalers.back().get();
    }
    std::vector<std::unique_ptr<cParticleScaler>> mScalers;
    std::vector<PluginBrisa*> mScaled;
};

// Time tables with inputs 0, 0.5, 1 and outputs 10, 20, 30: the effect interpolates, giving the first
// output again at the last input (the day wraps to its start); the groper takes the output of the first
// input not below the time, and only when it changes.
TEST_F(ScalerKindsTest, TimeTables) {
    RenderChannel channel;
    EntityFileWriter brisa("HybridTimeTableBrisa");
    brisa.FloatArray("Normalised time input array", {0.0f, 0.5f, 1.0f}).WordArray("Brisa state output array", {10, 20, 30});
    auto* effect = Load<cHybridTimeTableBrisa>(brisa, "Sky");
    EntityFileWriter groper("HybridTimeTableGroper");
    groper.FloatArray("Normalised time input array", {0.0f, 0.5f, 1.0f}).WordArray("Groper state output array", {10, 20, 30});
    groper.Plugin("PluginGroper", 0).Text("VarName", "Windows");
    auto* value = Load<cHybridTimeTableGroper>(groper, "Windows");
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(effect->mbDontSleep);
    // Starts at a value that is none of the table's outputs, so the first output counts as a
    // change and is handed to the groper.
    EXPECT_EQ(value->mCurrentValue, 0xFFFFFFFFu);
    cParticleScaler* scaler = Scale(effect->m_BrisaEffect);
    struct Case {
        f32 t;
        f32 intensity;
        u32 groper;
    };
    // At 0.25 the effect is halfway between 10 and 20 and gives 15, while the groper already takes
    // 20, the output of input 0.5. At 1.0 the effect is back at 10 and the groper takes 30. At 1.5
    // no input is left that is not below the time, and the groper still has the 30 of the row
    // before.
    const Case cases[] = {{0.0f, 10.0f, 10}, {0.25f, 15.0f, 20}, {0.5f, 20.0f, 20}, {0.75f, 25.0f, 30},
                          {1.0f, 10.0f, 30}, {1.5f, 10.0f, 30}, {-0.5f, 10.0f, 10}};
    for (const Case& c : cases) {
        gTimeTableManager.m_CurrentNormalisedTime = c.t;
        effect->SimUpdate(cTime(0));
        value->SimUpdate(cTime(0));
        EXPECT_FLOAT_EQ(scaler->mScale, c.intensity) << c.t;
        EXPECT_EQ(value->m_Groper.GetValue(), c.groper) << c.t;
    }
    // Set past the entity, which still remembers 10 as its last output. The time has not moved
    // from -0.5, so the table gives 10 again, and the 99 survives.
    value->m_Groper.SetValue(99);
    value->SimUpdate(cTime(0));
    EXPECT_EQ(value->m_Groper.GetValue(), 99u) << "an unchanged output is not given again";

    EntityFileWriter uneven("HybridTimeTableBrisa");
    // Two inputs but one output: interpolating between them would read a second output that is not
    // there.
    uneven.FloatArray("Normalised time input array", {0.0f, 1.0f}).WordArray("Brisa state output array", {5});
    auto* idle = Load<cHybridTimeTableBrisa>(uneven, "Uneven");
    ASSERT_NE(idle, nullptr);
    cParticleScaler* untouched = Scale(idle->m_BrisaEffect);
    idle->SimUpdate(cTime(0));
    EXPECT_EQ(untouched->mScale, -1.0f) << "tables of different lengths do nothing";
}

// A word array whose count runs past the end of its file is refused with the entity, one diagnostic.
TEST_F(HybridKindsTest, WordArraysStayInsideTheirFile) {
    EntityFileWriter writer("HybridTimeTableGroper");
    writer.Name("Windows")
        .FloatArray("Normalised time input array", {0.0f, 1.0f})
        .WordArray("Groper state output array", {1, 2});
    std::vector<u8> bytes = writer.Build();
    // The count of the second array stands 8 bytes into its record. The layout has to be asked for
    // after Build, which is what fixes these positions.
    const std::size_t countWord = writer.GetLayout().recordOffsets[1] + 8;
    // The outputs lie just before the reference table; the count reaches past the end.
    const u32 room = static_cast<u32>((bytes.size() - writer.GetLayout().wordArrayOffsets[1]) / 4);
    // One word too many, the smallest count that has to be refused. Together with the accepted
    // count below, this pins the limit to the exact word.
    Zeph::Endian::big_put(&bytes[countWord], room + 1, 4);
    Morwel::PlatformTraceCapture trace;
    EXPECT_FALSE(gHybridAssetHandler.Init(Place(bytes), static_cast<u32>(bytes.size()), nullptr));
    EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
    EXPECT_EQ(gHybridManager.GetpHybridFromEntityName("Windows", 0), nullptr);

    // The same image with the count put right, placed afresh, so the second load does not depend
    // on what the refused one did to its copy.
    Zeph::Endian::big_put(&bytes[countWord], room, 4);
    EXPECT_TRUE(gHybridAssetHandler.Init(Place(bytes), static_cast<u32>(bytes.size()), nullptr))
        << "every word inside the file";
}

// The vignette stores colours byte-reversed and clamps the file's weights (a tweak's are kept as
// given); its first update sends the default tint bytes and weight.
TEST_F(ScalerKindsTest, Vignette) {
    EntityFileWriter writer("HybridVignetteEffect");
    // The weights lie on both sides of the allowed range: 1.5 has to become 1 and -0.5 has to
    // become 0. The colour 0x11223344 has four different bytes, so any order other than a full
    // reversal shows.
    writer.Float("DefaultBlendWeight", 1.5f).U32("TutorialColour", 0x11223344u).Float("NightOutsideBlendWeight", -0.5f);
    auto* vignette = Load<cHybridVignetteEffect>(writer, "Vignette");
    ASSERT_NE(vignette, nullptr);
    EXPECT_EQ(vignette->m_ColourPalettes[cHybridVignetteEffect::DEFAULT].m_RGBA, 0xFFFF00FFu);
    EXPECT_EQ(vignette->m_ColourPalettes[cHybridVignetteEffect::TUTORIAL].m_RGBA, 0x44332211u);
    EXPECT_EQ(vignette->m_BlendWeightPalettes[cHybridVignetteEffect::DEFAULT], 1.0f);
    EXPECT_EQ(vignette->m_BlendWeightPalettes[cHybridVignetteEffect::NIGHT_OUTSIDE], 0.0f);
    const f32 weight = 1.5f;
    // Number 1 is "DefaultBlendWeight", by its place in the table of fields. The file's 1.5 was
    // cut to 1, and the same 1.5 given here is kept.
    vignette->Tweak(1, &weight);
    EXPECT_EQ(vignette->m_BlendWeightPalettes[cHybridVignetteEffect::DEFAULT], 1.5f);
    const u32 colour = 0x01020304u;
    vignette->Tweak(12, &colour);
    EXPECT_EQ(vignette->m_ColourPalettes[cHybridVignetteEffect::TUTORIAL].m_RGBA, 0x04030201u);
    // The fields are numbered 0 to 39, so 40 is the first number that belongs to none. The weight
    // of 1.5 set above still has to be there at the end of the test.
    vignette->Tweak(40, &colour);

    // Made live by the load already: PreUpdate ran with the stored default.
    EXPECT_EQ(vignette->m_VignetteBrisa.mPostProTint, 0xFFFF00FFu) << "bytes r ff, g 00, b ff, a ff";
    cParticleScaler* scaler = Scale(vignette->m_VignetteBrisa);
    // Run again by hand because the scaler was attached after the load, so the first update had
    // none to write to. This time the tweaked weight arrives, unclamped.
    vignette->PreUpdate();
    EXPECT_EQ(scaler->mScale, 1.5f);
}

// The blender hands its waveform's value at the step's time to the effect's scaler.
TEST_F(ScalerKindsTest, BlenderDrivesTheScaler) {
    EntityFileWriter writer("HybridBrisaEffectBlender");
    writer.U32("Type", 0).Float("Base", 0.25f).Float("ClampMax", 2.0f);
    auto* blender = Load<cHybridBrisaEffectBlender>(writer, "Blender");
    ASSERT_NE(blender, nullptr);
    // Neither field is in the file; both come from the seed's defaults. Were they 0, the waveform
    // would be flat and the check against it would say little.
    EXPECT_EQ(blender->mWaveForm.mFreq, 1.0f);
    EXPECT_EQ(blender->mWaveForm.mAmp, 1.0f);
    cParticleScaler* scaler = Scale(blender->mBrisa);
    blender->SimUpdate(cTime(4500));
    // 4,500 ticks are 1.5 seconds. The expected value comes from the waveform itself, so the check
    // covers the conversion of the time and the handing over, not the shape of the wave.
    EXPECT_FLOAT_EQ(scaler->mScale, blender->mWaveForm.Evaluate(1.5f));
    const f32 base = 0.75f;
    // Numbers 0 and 1 are "Type" and "Base", the first two fields of the kind. A tweak has to
    // reach the live waveform, not only the values the entity was loaded with.
    blender->Tweak(1, &base);
    EXPECT_EQ(blender->mWaveForm.mBase, 0.75f);
    const u32 type = 6;
    blender->Tweak(0, &type);
    EXPECT_EQ(blender->mWaveForm.mType, 6u);
}

// Each control entity's Init sets the eight distances; the later one wins. Tweak sets one.
TEST_F(HybridKindsTest, LodDistances) {
    f32 saved[8];
    // The distances belong to the renderer's singleton and not to an entity, so they are kept here
    // and put back at the end; other tests would otherwise run with these values.
    std::memcpy(saved, cParticleRender::mSingleton.mLodDistances, sizeof saved);
    EntityFileWriter first("HybridBrisaControl");
    ASSERT_NE(Load<cHybridBrisaControl>(first, "Near"), nullptr);
    EXPECT_EQ(cParticleRender::mSingleton.mLodDistances[0], 100.0f);
    EXPECT_EQ(cParticleRender::mSingleton.mLodDistances[7], 30.0f);
    EntityFileWriter second("HybridBrisaControl");
    second.Float("LOD2", 12.0f);
    auto* control = Load<cHybridBrisaControl>(second, "Far");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(cParticleRender::mSingleton.mLodDistances[2], 12.0f);
    // The second file does not mention this distance, and it is 70 because that is the default: an
    // Init writes all eight, so a later control does not leave the fields it omits as an earlier
    // one set them.
    EXPECT_EQ(cParticleRender::mSingleton.mLodDistances[3], 70.0f);
    const f32 value = 5.0f;
    control->Tweak(7, &value);
    // One past the last distance, LOD7. The value is handed over with a number that names no field
    // of this kind.
    control->Tweak(8, &value);
    EXPECT_EQ(cParticleRender::mSingleton.mLodDistances[7], 5.0f);
    std::memcpy(cParticleRender::mSingleton.mLodDistances, saved, sizeof saved);
}

// A locator's flags are set by any non-zero field; the radii are copied. The world keeps its flag; the
// follower updates in band 1.
TEST_F(HybridKindsTest, MarkersAndWorld) {
    EntityFileWriter locator("HybridLocator");
    // Three sorts of input for a flag: 5 has to be reduced to 1, a stored 0 stays 0, and a field
    // left out, like "Staircase Node", is 0 by default.
    locator.U32("Combat Node", 5).Float("Combat Node Radius", 2.5f).U32("NPC Converstation Point", 0);
    auto* marker = Load<cHybridLocator>(locator, "SiloLocator_RedChip");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->m_CombatNode, 1);
    EXPECT_EQ(marker->m_StaircaseNode, 0);
    EXPECT_EQ(marker->m_NPCConverstationPoint, 0);
    EXPECT_EQ(marker->m_CombatNodeRadius, 2.5f);

    EntityFileWriter world("HybridWorld");
    // Any value other than 0 counts as true here as well, hence 3 and not 1.
    world.U32("LoadingScreenDisable", 3);
    auto* level = Load<cHybridWorld>(world, "Level");
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(level->mDisableLoadingScreenInMyZone);

    EntityFileWriter follower("HybridBrisaEffectFollower");
    auto* fx = Load<cHybridBrisaEffectFollower>(follower, "Trail");
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->mPriority, 1);
}

}  // namespace
