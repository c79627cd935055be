// Carrousels: which set takes a file, the fixed capacities, damaged files and the stream file names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "carrousel/CarrouselManager.h"
#include "AudioMain.h"
#include "modules/Locale/Locale.h"
#include "testing/carrousel_writer.h"

namespace carrousel_test {

using Testing::CarrouselWriter;

// Holds one manager and the files it was given. A test describes a file with the writer, offers
// it, then reads the outcome from the manager's lookups and counts, because the handler's return
// value alone does not tell whether a file was taken.
class CarrouselTest : public ::testing::Test {
protected:
    // The manager keeps pointers into the file: the test keeps every file it hands over.
    bool Offer(const CarrouselWriter& w) {
        // Stored first, then handed over from the stored copy: a pointer into the temporary that
        // Write returns would dangle as soon as this line ended.
        mFiles.push_back(w.Write());
        return mManager.Init(mFiles.back().data(), static_cast<u32>(mFiles.back().size()), nullptr);
    }
    void SetUp() override {
        // The busiest test offers nine files, so with room for 64 the outer vector does not
        // reallocate during a test.
        mFiles.reserve(64);
        mManager.Reset();
    }

    CarrouselManager mManager;
    std::vector<std::vector<u8>> mFiles;
};

TEST_F(CarrouselTest, FlagsChooseTheSetAndOnlyVersionFiveLoads) {
    struct Case {
        const char* name;
        u8 flags;
        u8 version;
        bool emote;
        bool effect;
    };
    // Bit 0x01 wins over bit 0x02: flags 0x03 put the file in the emote set and not in the effect
    // set. With neither bit, or with version 4, the file lands in no set, yet Init still returns
    // true.
    const Case cases[] = {
        {"emote", 0x01, 5, true, false}, {"both", 0x03, 5, true, false}, {"effect", 0x02, 5, false, true},
        {"none", 0x00, 5, false, false}, {"old", 0x02, 4, false, false},
    };
    for (const Case& c : cases) {
        CarrouselWriter w;
        w.name = c.name;
        w.flags = c.flags;
        w.version = c.version;
        w.Slot("s", "p");
        EXPECT_TRUE(Offer(w)) << c.name;
        EXPECT_EQ(mManager.GetEmoteCarrousel(c.name) != nullptr, c.emote) << c.name;
        EXPECT_EQ(mManager.GetFXCarrousel(c.name) != nullptr, c.effect) << c.name;
    }
    CarrouselWriter zone;
    zone.name = "zone-fx";
    // An effect carrousel can be looked up by its own name or by the hash of its parent stream.
    // The hash of "hall" must lead to a file that says "Hall", while the lookup by name is exact,
    // so "ZONE-FX" finds nothing.
    zone.parentStream = "Hall";
    Offer(zone);
    EXPECT_EQ(mManager.GetFXCarrousel(Morwel::Framework::AudioMain::MakeHash("hall")), mManager.GetFXCarrousel("zone-fx"));
    EXPECT_EQ(mManager.GetFXCarrousel("ZONE-FX"), nullptr);

    // Unloading frees the place.
    const std::vector<u8>& file = mFiles.back();
    // The carrousel to unload is told by the address its file was loaded from; the size passed
    // here is 0. The cast is needed because DeInit takes a non-const pointer.
    mManager.DeInit(const_cast<u8*>(file.data()), 0, nullptr);
    EXPECT_EQ(mManager.GetFXCarrousel("zone-fx"), nullptr);
}

TEST_F(CarrouselTest, ANinthEmoteCarrouselIsRefusedButTheHandlerSucceeds) {
    // Files e0 to e7 fill the eight places and e8 finds none left. It must neither push out an
    // earlier one nor spill into the effect set.
    for (int i = 0; i < 9; ++i) {
        CarrouselWriter w;
        w.flags = 0x01;
        w.name = "e" + std::to_string(i);
        EXPECT_TRUE(Offer(w));
    }
    EXPECT_EQ(mManager.m_EmoteCarrouselSet.LoadedCount(), 8u);
    EXPECT_NE(mManager.GetEmoteCarrousel("e7"), nullptr);
    EXPECT_EQ(mManager.GetEmoteCarrousel("e8"), nullptr);
    EXPECT_EQ(mManager.m_FXCarrouselSet.LoadedCount(), 0u);
}

TEST_F(CarrouselTest, CountsAboveCapacityAreCutAndTheRestStillReads) {
    CarrouselWriter w;
    w.flags = 0x01;
    w.name = "five";
    for (int i = 0; i < 5; ++i) w.Slot("s" + std::to_string(i), "p");
    // Slot 1 holds two streams: only the first is kept, and slot 2 is still read in its place.
    w.slots[1].streams.push_back({"extra", "p", {1, 2, 3}});
    // Two ids make this stream recognisable: "extra" has three, so a reader that did not step over
    // the dropped stream would not arrive at 2 here.
    w.slots[2].streams[0].ids = {7, 8};
    Offer(w);
    Carrousel* c = mManager.GetEmoteCarrousel("five");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_NSlots, 4u);
    EXPECT_EQ(c->GetSlot(1)->m_NStreams, 1u);
    EXPECT_TRUE(c->GetSlot(1)->GetStream(0)->MatchName("s1"));
    EXPECT_TRUE(c->GetSlot(2)->GetStream(0)->MatchName("s2"));
    EXPECT_EQ(c->GetSlot(2)->GetStream(0)->m_NIds, 2u);
    EXPECT_TRUE(c->GetSlot(3)->GetStream(0)->MatchName("s3"));
    EXPECT_FALSE(c->GetSlot(3)->GetStream(0)->MatchName(nullptr));
    EXPECT_EQ(c->GetSlot(4), nullptr);

    CarrouselWriter fx;
    fx.name = "fx";
    // The effect set has a smaller limit than the emote set: of these four slots three are kept,
    // against four of five above.
    for (int i = 0; i < 4; ++i) fx.Slot("f" + std::to_string(i), "p");
    Offer(fx);
    EXPECT_EQ(mManager.GetFXCarrousel("fx")->m_NSlots, 3u);
}

TEST_F(CarrouselTest, DamagedFilesAreRefusedWithOneLine) {
    struct Case {
        const char* name;
        void (*damage)(std::vector<u8>&);
    };
    // The offsets fit only the file built in the loop below. Its name starts at byte 10 and
    // "damaged" has 7 letters, so the terminator is byte 17; a different name, slot or id list
    // would move the other targets.
    const Case cases[] = {
        {"name past the end", [](std::vector<u8>& b) { b[8] = 0x7F; }},
        {"cut inside a stream", [](std::vector<u8>& b) { b.resize(b.size() - 14); }},
        {"id count past the end", [](std::vector<u8>& b) { b[b.size() - 12] = 0x40; }},
        {"name without terminator", [](std::vector<u8>& b) { b[10 + std::strlen("damaged")] = 'x'; }},
        {"slot count past the end", [](std::vector<u8>& b) { b[25] = 0x10; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CarrouselWriter w;
        w.name = "damaged";
        w.Slot("s", "p", {5});
        std::vector<u8> bytes = w.Write();
        c.damage(bytes);
        mFiles.push_back(bytes);
        // A new capture for each case, so that the count of one line belongs to this file alone.
        Morwel::PlatformTraceCapture trace;
        EXPECT_TRUE(mManager.Init(mFiles.back().data(), static_cast<u32>(mFiles.back().size()), nullptr));
        // The manager is not reset between cases, so a damaged file that did get in would also
        // fail the cases after it.
        EXPECT_EQ(mManager.m_FXCarrouselSet.LoadedCount(), 0u);
        EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
    }
}

TEST_F(CarrouselTest, StreamFileNames) {
    Morwel::Modules::Locale locale;
    Morwel::Modules::Locale::Language().Set("DE-DE");
    CarrouselWriter fx;
    fx.name = "fx";
    // The backslash in the first path must come through unchanged, with "/" added before the
    // stream name. A path that climbs with ".." or starts at the root must give no file name at
    // all.
    fx.Slot("wind", "audio\\zones").Slot("up", "../out").Slot("abs", "/etc");
    Offer(fx);
    CarrouselWriter emote;
    emote.flags = 0x01;
    emote.name = "emotes";
    emote.Slot("laugh", "audio/emotes");
    Offer(emote);
    char name[128];
    Carrousel* c = mManager.GetFXCarrousel("fx");
    ASSERT_TRUE(c->GetSlot(0)->GetStream(0)->ConstructStreamFilename(name, sizeof(name)));
    EXPECT_STREQ(name, "audio\\zones/wind.str");
    EXPECT_FALSE(c->GetSlot(1)->GetStream(0)->ConstructStreamFilename(name, sizeof(name)));
    EXPECT_FALSE(c->GetSlot(2)->GetStream(0)->ConstructStreamFilename(name, sizeof(name)));
    // An emote stream is one folder per line with a file per language, so the name ends in the
    // language set above; an effect stream has no language part.
    ASSERT_TRUE(mManager.GetEmoteCarrousel("emotes")->GetSlot(0)->GetStream(0)->ConstructStreamFilename(name, sizeof(name)));
    EXPECT_STREQ(name, "audio/emotes/laugh/DE-DE.str");
    // The full name has 28 characters and needs 29 bytes with its terminator. In 8 bytes the call
    // must fail instead of returning a shortened name.
    char tiny[8];
    EXPECT_FALSE(mManager.GetEmoteCarrousel("emotes")->GetSlot(0)->GetStream(0)->ConstructStreamFilename(tiny, sizeof(tiny)));
}

}  // namespace carrousel_test
