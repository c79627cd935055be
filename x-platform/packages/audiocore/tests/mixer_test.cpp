// The mixer: mixer data announces its fader tree, faders fade, hold and release on the handler's clock,
// snapshots move them, solo and mute silence them, and the decision tree picks a fader from criteria.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

#include "services/AudioHash.h"
#include "services/AudioServicesHandler.h"
#include "services/Mixer.h"
#include "services/MixerResourceHandler.h"
#include "testing/mixer_data_writer.h"

namespace {

using audio::MakeAudioHash;
using audio::MixerHandler;
using Testing::MixerFader;

// Fader calls take signed ids while the data writer and SetSnapshot use the unsigned hash, so this
// cast keeps the same 32 bits under the other sign.
s32 H(const char* name) { return static_cast<s32>(MakeAudioHash(name)); }

// master 1.0 > music 0.5 > track 0.5; master > sfx 0.8 (muted); "group" (no fader) > ui 1.0.
Testing::MixerDataWriter Layout() {
    // The tests' expected numbers all come from this layout, so changing a value or a nesting here
    // changes them too. For example, track is heard at 1.0 x 0.5 x 0.5 = 0.25.
    Testing::MixerDataWriter w;
    w.nameHash = MakeAudioHash("mixer");
    // FindFader falls back to this fader whenever the criteria lead to no named one.
    w.defaultFader = MakeAudioHash("master");
    w.tree.children = {{MakeAudioHash("master"), {{MakeAudioHash("music"), {{MakeAudioHash("track"), {}}}}, {MakeAudioHash("sfx"), {}}}},
                       {MakeAudioHash("group"), {{MakeAudioHash("ui"), {}}}}};
    // "group" is left out on purpose: it stands in the tree without a fader, so ui has a parent
    // hash that resolves to nothing.
    w.faders = {{MakeAudioHash("master"), 1.0f, false}, {MakeAudioHash("music"), 0.5f, false}, {MakeAudioHash("track"), 0.5f, false},
                {MakeAudioHash("sfx"), 0.8f, true}, {MakeAudioHash("ui"), 1.0f, false}};
    // Both presets store false for their mute flags. Applying "quiet" therefore also unmutes sfx,
    // which the fader list stores as muted.
    w.presets = {{MakeAudioHash("default"), {{MakeAudioHash("music"), 0.5f, false}}},
                 {MakeAudioHash("quiet"), {{MakeAudioHash("music"), 0.2f, false}, {MakeAudioHash("sfx"), 0.4f, false}}}};
    // track 1 -> music; track 2 -> (none) then layer 7 -> ui
    Testing::MixerLeaf nested{2, 0, {{MakeAudioHash("layer"), {{7, MakeAudioHash("ui"), {}}}}}};
    // The nested leaf for track 2 has 0 as its fader, so it yields ui only when the criteria also
    // carry layer 7.
    w.decisionTree = {{MakeAudioHash("track"), {{1, MakeAudioHash("music"), {}}, nested}}};
    w.strings = {{MakeAudioHash("music"), "music"}, {MakeAudioHash("sfx"), "sfx"}};
    return w;
}

// Wires a real mixer to a real handler through the services, with nothing loaded yet. Each test
// loads the bytes itself, so it can also check the state before a load.
class MixerFaders : public ::testing::Test {
protected:
    void SetUp() override {
        services.SetMixerObject(&mixer);
        ASSERT_TRUE(handler.Init(&services));
        data = Layout().Write();
    }
    // mMuteMixer is static and would outlive the fixture, silencing the faders of later tests, so
    // it is cleared here even when a test stops early.
    void TearDown() override {
        handler.Deinit();
        MixerHandler::mMuteMixer = false;
    }
    // An unknown fader gives -1, which none of the expected values uses, so a missing fader can't
    // pass for a silent one.
    f32 Value(const char* name) {
        audio::MixerImpl* fader = handler.GetFader(H(name));
        return fader != nullptr ? fader->GetValue() : -1.0f;
    }
    // The fader's own level, without its parents or mute. There is no null check, so the name must
    // belong to a loaded fader.
    f32 Position(const char* name) { return handler.GetFader(H(name))->GetPosition(); }
    // The time is absolute, in milliseconds, and not a step. Tests pass rising values, since fades
    // are measured against it.
    void Update(u32 now) {
        handler.OnUpdate(now);
        services.OnUpdate(now);
    }

    audio::AudioServicesHandler services;
    Morwel::audio::Mixer mixer;
    MixerHandler handler;
    // The mixer goes on reading the bytes it was loaded from, so they are kept in the fixture and
    // not in a local of each test.
    std::vector<u8> data;
};

// Records what the mixer announces.
class Announced final : public audio::IMixerHandler {
public:
    void RemoveAll() override { faders.clear(); }
    // Appends in call order, so comparing the whole vector checks the order of the announcements
    // as well as their contents.
    void AddFader(s32 hash, s32 parent, f32 value, bool muted) override { faders.emplace_back(hash, parent, value, muted); }
    void SetFader(s32, f32, s32) override {}
    void HoldFader(s32, f32, s32) override {}
    void ReleaseFader(s32, s32) override {}
    void Mutefader(s32, bool) override {}
    std::vector<std::tuple<s32, s32, f32, bool>> faders;
};

TEST(MixerData, FadersAreAnnouncedParentsFirstAndTheRootIsNone) {
    Announced announced;
    Morwel::audio::Mixer mixer;
    const std::vector<u8> data = Layout().Write();
    // A load needs somewhere to announce its faders. The same bytes are accepted below once a
    // handler is set, so the refusal isn't about the data.
    EXPECT_FALSE(mixer.Load(data.data(), static_cast<s32>(data.size()))) << "no handler";
    mixer.SetHandler(&announced);
    ASSERT_TRUE(mixer.Load(data.data(), static_cast<s32>(data.size())));
    using T = std::tuple<s32, s32, f32, bool>;
    // The order is depth first: track comes before its parent's sibling sfx. A top-level fader has
    // parent 0, while ui keeps the hash of "group" although no fader of that name is announced.
    EXPECT_EQ(announced.faders, (std::vector<T>{T{H("master"), 0, 1.0f, false}, T{H("music"), H("master"), 0.5f, false},
                                                 T{H("track"), H("music"), 0.5f, false}, T{H("sfx"), H("master"), 0.8f, true},
                                                 T{H("ui"), H("group"), 1.0f, false}}));
    EXPECT_STREQ(mixer.Hash2String(H("sfx")), "sfx");
    EXPECT_STREQ(mixer.Hash2String(H("ui")), "");
}

TEST_F(MixerFaders, AFadersValueIsTheProductUpItsParentsAndMutedIsSilent) {
    ASSERT_TRUE(handler.Load(data.data(), static_cast<u32>(data.size())));
    EXPECT_EQ(handler.FaderCount(), 5u);
    EXPECT_FLOAT_EQ(Value("track"), 0.25f);
    EXPECT_FLOAT_EQ(Value("sfx"), 0.0f) << "stored muted";
    EXPECT_FLOAT_EQ(Value("ui"), 1.0f) << "its parent names no fader";
    // Only music is muted, yet track falls to 0 because its value is a product that includes
    // music's.
    handler.Mutefader(H("music"), true);
    EXPECT_FLOAT_EQ(Value("track"), 0.0f);
    handler.Mutefader(H("music"), false);
    MixerHandler::mMuteMixer = true;
    EXPECT_FLOAT_EQ(Value("master"), 0.0f);
    EXPECT_FLOAT_EQ(Value("ui"), 0.0f);
}

// Every damage is refused before anything is used, and the mixer loaded before stays as it was.
// The "MXR" asset handler: nothing with audio off or no data; refused data keeps the mixer; the mixer
// goes with the asset it came from only.
TEST_F(MixerFaders, TheAssetHandlerLoadsAndUnloadsWithItsAsset) {
    Morwel::audio::MixerResourceHandler assets;
    cRillFileIdentifier id;
    id.mpFileName = "Revolution\\Audio\\mixer.mxr";
    // Equal bytes at another address. The handler has to tell assets apart by their pointer, since
    // comparing contents would find these two the same.
    std::vector<u8> other = data;
    std::vector<u8> bad = data;
    bad[0] = 'X';
    assets.SetMixerHandler(nullptr, false);
    EXPECT_FALSE(assets.Init(data.data(), static_cast<u32>(data.size()), &id)) << "audio off";
    EXPECT_FALSE(assets.DeInit(data.data(), static_cast<u32>(data.size()), &id));
    assets.SetMixerHandler(&handler, true);
    EXPECT_FALSE(assets.Init(data.data(), 0, &id));
    EXPECT_EQ(handler.FaderCount(), 0u);
    EXPECT_TRUE(assets.Init(data.data(), static_cast<u32>(data.size()), &id));
    EXPECT_EQ(handler.FaderCount(), 5u);
    EXPECT_TRUE(assets.Init(bad.data(), static_cast<u32>(bad.size()), &id)) << "claimed, though refused";
    EXPECT_TRUE(assets.DeInit(bad.data(), static_cast<u32>(bad.size()), &id));
    EXPECT_EQ(handler.FaderCount(), 5u) << "not the refused asset's mixer";
    EXPECT_TRUE(assets.Init(other.data(), static_cast<u32>(other.size()), &id));
    // Both buffers loaded successfully, but the second replaced the first. Unloading the first
    // must leave the five faders alone, and only unloading the second empties the handler.
    EXPECT_TRUE(assets.DeInit(data.data(), static_cast<u32>(data.size()), &id));
    EXPECT_EQ(handler.FaderCount(), 5u) << "the mixer reads the later asset";
    EXPECT_TRUE(assets.DeInit(other.data(), static_cast<u32>(other.size()), &id));
    EXPECT_EQ(handler.FaderCount(), 0u);
}

TEST_F(MixerFaders, DamagedDataIsRefusedAndWhatWasLoadedStays) {
    ASSERT_TRUE(handler.Load(data.data(), static_cast<u32>(data.size())));
    // Moves music off its stored 0.5 so that track reads 1.0 x 0.3 x 0.5 = 0.15. Had a refused
    // load reset the faders, track would read 0.25 again.
    handler.SetFader(H("music"), 0.3f, 0);
    Update(1);
    // Overwrites four bytes with the most significant first, the byte order the mixer data uses.
    const auto be32 = [](std::vector<u8>& d, std::size_t at, u32 v) {
        for (int i = 0; i < 4; ++i) d[at + i] = static_cast<u8>(v >> (24 - 8 * i));
    };
    // Finds a chunk's offset by walking from byte 8, past the file's id and size. A chunk's size
    // counts its own 8-byte header, so adding it reaches the next chunk. Run it on undamaged data
    // only, as a size of 0 would never advance.
    const auto chunk = [](const std::vector<u8>& d, const char* id) {
        for (std::size_t at = 8; at + 8 <= d.size();) {
            if (std::memcmp(&d[at], id, 4) == 0) return at;
            at += static_cast<std::size_t>(d[at + 4]) << 24 | d[at + 5] << 16 | d[at + 6] << 8 | d[at + 7];
        }
        return std::size_t{0};
    };
    const std::size_t tree = chunk(data, "FTRE"), faders = chunk(data, "FRDS"), presets = chunk(data, "PSET"),
                      strings = chunk(data, "STRT"), decision = chunk(data, "DTRE");
    // A chunk that wasn't found has offset 0, which makes the product 0. Without this check the
    // rows below would damage the file header instead of their chunk.
    ASSERT_NE(tree * faders * presets * strings * decision, 0u);
    // Each row breaks one thing in a fresh copy. Within a list chunk, +4 holds the chunk's size,
    // +8 the list's offset from the chunk start and +12 its count, with entries starting at +16.
    const struct {
        const char* what;
        std::function<void(std::vector<u8>&)> damage;
        // Used by the row that leaves the bytes intact and only claims fewer of them than the
        // header states.
        std::size_t size;  // 0: the data's own
    } table[] = {
        {"not MIXR", [&](std::vector<u8>& d) { d[0] = 'X'; }, 0},
        {"stored size past the given", [&](std::vector<u8>& d) { be32(d, 4, static_cast<u32>(d.size()) + 4); }, 0},
        {"given size short of the stored", [](std::vector<u8>&) {}, 100},
        {"chunk size 0", [&](std::vector<u8>& d) { be32(d, faders + 4, 0); }, 0},
        {"chunk past the end", [&](std::vector<u8>& d) { be32(d, faders + 4, 0x10000); }, 0},
        {"unknown chunk", [&](std::vector<u8>& d) { std::memcpy(&d[strings], "WHAT", 4); }, 0},
        {"fader list past its chunk", [&](std::vector<u8>& d) { be32(d, faders + 12, 1000); }, 0},
        {"negative count", [&](std::vector<u8>& d) { be32(d, faders + 12, 0xFFFFFFFF); }, 0},
        {"list over its chunk header", [&](std::vector<u8>& d) { be32(d, presets + 8, 4); }, 0},
        {"tree node pointing back at the root", [&](std::vector<u8>& d) { be32(d, tree + 12, 8); }, 0},
        {"preset's faders past the chunk", [&](std::vector<u8>& d) { be32(d, presets + 16 + 4, 0x7FFFFFF0); }, 0},
        {"branch's leaves past the chunk", [&](std::vector<u8>& d) { be32(d, decision + 16 + 8, 0x40000000); }, 0},
        {"name past the chunk", [&](std::vector<u8>& d) { be32(d, strings + 16 + 4, 0x1000); }, 0},
        {"name without its end", [&](std::vector<u8>& d) { std::memset(&d[d.size() - 8], 'x', 8); }, 0},
        {"no PSET", [&](std::vector<u8>& d) { std::memcpy(&d[presets], "STRT", 4); }, 0},
    };
    for (const auto& row : table) {
        std::vector<u8> bad = data;
        row.damage(bad);
        EXPECT_FALSE(handler.Load(bad.data(), static_cast<u32>(row.size != 0 ? row.size : bad.size()))) << row.what;
        EXPECT_EQ(handler.FaderCount(), 5u) << row.what;
        EXPECT_FLOAT_EQ(Value("track"), 0.15f) << row.what;
    }
    // With nothing loaded before, data without snapshots leaves no faders.
    handler.Unload();
    Testing::MixerDataWriter w = Layout();
    // Dropping the chunk in the writer keeps the rest of the file consistent, so the missing
    // snapshots are the only ground for refusal.
    w.omit = {"PSET"};
    const std::vector<u8> noPresets = w.Write();
    EXPECT_FALSE(handler.Load(noPresets.data(), static_cast<u32>(noPresets.size())));
    EXPECT_EQ(handler.FaderCount(), 0u);
}

TEST_F(MixerFaders, FadesAreLinearInTimeAndHoldsReturnOnRelease) {
    ASSERT_TRUE(handler.Load(data.data(), static_cast<u32>(data.size())));
    Update(5000);
    // The fade runs from the last update's time, 5000, to 6000, so 5500 is halfway from 1.0 to
    // 0.0.
    handler.SetFader(H("master"), 0.0f, 1000);
    Update(5500);
    EXPECT_FLOAT_EQ(Position("master"), 0.5f);
    Update(6000);
    EXPECT_EQ(Position("master"), 0.0f);
    Update(9000);
    EXPECT_EQ(Position("master"), 0.0f);
    handler.SetFader(H("master"), 1.0f, 0);
    EXPECT_EQ(Position("master"), 0.0f) << "moves on the next update";
    Update(9001);
    EXPECT_EQ(Position("master"), 1.0f);

    // Held to 0.2 and released: back to 1.0; a set while held changes only where the release goes.
    for (const u32 start : {10000u, 20000u}) {
        // The second pass adds a set during the hold, and its release must end at 0.7 instead of
        // 1.0.
        const bool setBetween = start == 20000u;
        Update(start);
        handler.HoldFader(H("master"), 0.2f, 500);
        Update(start + 500);
        EXPECT_FLOAT_EQ(Position("master"), 0.2f);
        // This 100 ms fade would be over by start + 700, yet the position checked there is still
        // the held 0.2.
        if (setBetween) handler.SetFader(H("master"), 0.7f, 100);
        Update(start + 700);
        EXPECT_FLOAT_EQ(Position("master"), 0.2f);
        handler.ReleaseFader(H("master"), 500);
        Update(start + 1200);
        EXPECT_FLOAT_EQ(Position("master"), setBetween ? 0.7f : 1.0f);
        // Takes effect on the next pass's first update, so both passes begin their hold from 1.0.
        handler.SetFader(H("master"), 1.0f, 0);
    }
}

TEST_F(MixerFaders, AHeldSnapshotReleasesItselfAndRestoresTheOneBefore) {
    ASSERT_TRUE(handler.Load(data.data(), static_cast<u32>(data.size())));
    Update(0);
    handler.SetSnapshot(MakeAudioHash("default"), 0);
    // The times are fade in, hold and release: 100 + 2000 puts the end of the hold at 2100, and
    // the release then takes 300.
    handler.HoldReleaseSnapshot(H("quiet"), 100, 2000, 300);
    EXPECT_EQ(handler.GetCurrentSnapshotHash(), MakeAudioHash("quiet"));
    Update(100);
    EXPECT_FLOAT_EQ(Position("music"), 0.2f);
    EXPECT_FLOAT_EQ(Position("sfx"), 0.4f);
    EXPECT_FLOAT_EQ(Value("sfx"), 0.4f) << "the snapshot unmutes it";
    // A second while the first is pending becomes current but applies nothing.
    handler.HoldReleaseSnapshot(H("default"), 0, 10, 0);
    Update(2100);
    EXPECT_FLOAT_EQ(Position("music"), 0.2f);
    EXPECT_EQ(handler.GetCurrentSnapshotHash(), MakeAudioHash("default"));
    // At exactly 2100 the hold still stands, and the first update past it starts the release. That
    // is why the faders are back at 2401, which is 2101 + 300.
    Update(2101);
    EXPECT_EQ(handler.GetCurrentSnapshotHash(), MakeAudioHash("quiet")) << "the one current before the second call";
    Update(2401);
    EXPECT_FLOAT_EQ(Position("music"), 0.5f);
    EXPECT_FLOAT_EQ(Position("sfx"), 0.8f);
}

TEST_F(MixerFaders, SoloHearsOneFaderAndItsParents) {
    ASSERT_TRUE(handler.Load(data.data(), static_cast<u32>(data.size())));
    handler.SoloFader(H("track"));
    // Still the full product of 0.25, which shows that music and master stay audible along with
    // the soloed track.
    EXPECT_FLOAT_EQ(Value("track"), 0.25f);
    EXPECT_FLOAT_EQ(Value("ui"), 0.0f);
    EXPECT_TRUE(handler.GetFaderSoloState(handler.GetFader(H("master"))));
    EXPECT_FALSE(handler.GetFaderSoloState(handler.GetFader(H("sfx"))));
    handler.SoloFader(H("ui"));
    EXPECT_FLOAT_EQ(Value("ui"), 1.0f) << "a second fader joins";
    handler.SoloFader(H("track"));
    EXPECT_FLOAT_EQ(Value("track"), 0.0f) << "soloed twice: muted again";
    // The hash of "off" names no fader in the layout. It ends the solo, and both faders return to
    // their usual values.
    handler.SoloFader(H("off"));
    EXPECT_FLOAT_EQ(Value("track"), 0.25f);
    EXPECT_FLOAT_EQ(Value("ui"), 1.0f);
}

TEST_F(MixerFaders, TheDecisionTreeFindsAFaderFromCriteria) {
    const audio::MixerCriterion none{MakeAudioHash("track"), 1};
    // With no data there is no default fader either, so the answer is 0 and not master.
    EXPECT_EQ(mixer.FindFader(&none, 1), 0) << "nothing loaded";
    ASSERT_TRUE(handler.Load(data.data(), static_cast<u32>(data.size())));
    const u32 track = MakeAudioHash("track"), layer = MakeAudioHash("layer");
    const struct {
        std::vector<audio::MixerCriterion> criteria;
        s32 fader;
    } table[] = {
        {{{track, 1}}, H("music")},
        {{{track, 2}}, H("master")},              // the leaf names none: the default
        {{{track, 2}, {layer, 7}}, H("ui")},      // its nested branch does
        {{{track, 1}, {layer, 7}}, H("music")},   // the leaf has no nested branches
        {{{track, 3}}, H("master")},
        {{{layer, 7}}, H("master")},
        {{}, H("master")},
    };
    // The last row is empty, so its data() may be null, and FindFader must then go by the count of
    // 0.
    for (const auto& row : table) {
        EXPECT_EQ(mixer.FindFader(row.criteria.data(), static_cast<u32>(row.criteria.size())), row.fader);
    }
}

}  // namespace
