// Sound banks: the tag reader, timbre defaults, the bank table, patch information, playing patches
// as layers, and banks that reach past their own size.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "snd/sndbank.h"
#include "snd/sndvoice.h"
#include "snd_fixture.h"
#include "testing/golden_audio.h"
#include "testing/sound_bank_writer.h"

namespace {

using SndTest::Library;
using Testing::SoundBankWriter;
using Testing::SoundTimbre;

std::vector<s16> Constant(std::size_t n, s16 value) { return std::vector<s16>(n, value); }

SoundTimbre Pcm(std::size_t frames = 400) { return SoundTimbre{}.Pcm16({Constant(frames, 1000)}, 32000); }

class Banks : public Library {
protected:
    void SetUp() override {
        Library::SetUp();
        Start();
        SNDSYS_entercritical();
    }
    void TearDown() override {
        SNDSYS_leavecritical();
        Library::TearDown();
    }
    s32 Add(const std::vector<u8>& bytes) {
        s32 index = 99;
        SNDbankadd(&index, SndTest::Place(bytes));
        return index;
    }
    static SNDPLAYOPTS Opts(s32 key = 60, s32 velocity = 127) {
        SNDPLAYOPTS o;
        SNDplaysetdef(&o);
        o.keynum = static_cast<s8>(key);
        o.velocity = static_cast<s8>(velocity);
        return o;
    }
    static s32 Play(s32 bank, s32 patch, const SNDPLAYOPTS& o = Opts()) { return SNDBANK_play(bank, patch, &o); }
    static s32 Layers(s32 handle) {
        s32 n = 0, k = -1;
        while (iSNDpatchkey(handle & 0xFF, &k) >= 0) ++n;
        return n;
    }
};

TEST(SndTags, ValuesAreBigEndianAndShortOnesSignExtended) {
    const struct {
        std::vector<u8> bytes;
        s64 value;
    } table[] = {{{0xFF, 0xFF, 0xFF}, -1},          {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFll}, {{0x80}, -128},
                 {{0x7F, 0xFF}, 32767},             {{0x12, 0x34, 0x56, 0x78}, 0x12345678},    {{0x80, 0x00}, -32768}};
    for (const auto& row : table) {
        EXPECT_EQ(SNDI_getb(row.bytes.data(), static_cast<s32>(row.bytes.size())), row.value) << row.bytes.size();
    }
}

TEST(SndTags, PadsAreSkippedMarksStandAloneAndLongLengthsFollow255) {
    const std::vector<u8> stream = {252, 5, 1, 7, 253, 20, 255, 0, 0, 0, 3, 0xA, 0xB, 0xC, 252, 255};
    SNDTAGINFO t{stream.data(), 0, 0, nullptr, 0};
    const u8* end = stream.data() + stream.size();
    ASSERT_TRUE(SNDI_gettag(&t, end));
    EXPECT_EQ(t.tag, 5);
    EXPECT_EQ(t.value, 7);
    ASSERT_TRUE(SNDI_gettag(&t, end));
    EXPECT_EQ(t.tag, 253);
    ASSERT_TRUE(SNDI_gettag(&t, end));
    EXPECT_EQ(t.tag, 20);
    EXPECT_EQ(t.length, 3u);
    EXPECT_EQ(t.data, stream.data() + 11);
    EXPECT_EQ(t.value, 0x0A0B0C);
    ASSERT_TRUE(SNDI_gettag(&t, end));
    EXPECT_EQ(t.tag, 255);
    // Cut short: a length byte, a long length, or data missing.
    for (std::size_t cut : {2u, 8u, 13u}) {
        SNDTAGINFO u{stream.data() + (cut == 2 ? 1 : 5), 0, 0, nullptr, 0};
        EXPECT_FALSE(SNDI_gettag(&u, stream.data() + cut)) << cut;
    }
}

TEST_F(Banks, AbsentTagsTakeTheirDefaults) {
    const s32 bank = Add(SoundBankWriter{}.Patch({Pcm()}).Build());
    ASSERT_EQ(bank, 0);
    SNDBANKVIEW view{};
    ASSERT_TRUE(SNDI_bankview(sndgs.banks[0].data, &view));
    const u8* cursor = nullptr;
    bool generic = true;
    ASSERT_EQ(SNDI_patchtags(view, 0, &cursor, &generic), 1);
    EXPECT_FALSE(generic);
    SNDIPATCHHEADER h;
    ASSERT_EQ(SNDI_parsetimbre(&cursor, view, &h), 0);
    EXPECT_EQ(h.kept[0], 1);  // tag 36
    EXPECT_EQ(h.envsegs, 1);
    EXPECT_EQ(h.envrelease, -1);
    EXPECT_EQ(h.envelope, nullptr);
    EXPECT_EQ(h.rootkey, 60);
    EXPECT_EQ(h.pan, 64);
    EXPECT_EQ(h.volume, 127);
    EXPECT_EQ(h.velocityhigh, 127);
    EXPECT_EQ(h.version, 2);
    EXPECT_EQ(h.render, 0x200);
    // Played: the default envelope holds 127 for ever.
    const s32 handle = Play(bank, 0);
    ASSERT_GE(handle, 0);
    const CHANPUB& v = sndgs.voices[handle & 0xFF];
    EXPECT_EQ(v.envlevel, 127 << 16);
    EXPECT_EQ(v.envcount, INT_MAX);
    EXPECT_EQ(v.envstep, 0);
    EXPECT_EQ(v.volume, 1.0f);
    EXPECT_EQ(v.bankidx, 0);
    EXPECT_EQ(v.patchidx, 0);
}

TEST_F(Banks, VelocitySplitTimbresPlayOneLayerWithoutGroup) {
    const s32 bank = Add(SoundBankWriter{}.Patch({Pcm().Velocities(0, 63), Pcm().Velocities(64, 127)}).Build());
    for (s32 velocity : {0, 63, 64, 127}) {
        const s32 handle = Play(bank, 0, Opts(60, velocity));
        ASSERT_GE(handle, 0) << velocity;
        EXPECT_EQ(Layers(handle), 1) << velocity;
        EXPECT_EQ(sndgs.voices[handle & 0xFF].group, 0) << velocity;
        SNDstop(handle);
    }
}

TEST_F(Banks, OverlappingTimbresFormOneGroupLedByTheLast) {
    const s32 bank = Add(SoundBankWriter{}.Patch({Pcm(), Pcm().Keys(50, 70), Pcm().Velocities(100, 127)}).Build());
    const s32 handle = Play(bank, 0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(Layers(handle), 3);
    const CHANPUB& leader = sndgs.voices[handle & 0xFF];
    EXPECT_NE(leader.group, 0);
    EXPECT_EQ(leader.leader, 1);
    s32 k = -1, busy = 0;
    for (s32 layer; (layer = iSNDpatchkey(handle & 0xFF, &k)) >= 0; ++busy) {
        EXPECT_EQ(sndgs.voices[layer].group, leader.group);
        EXPECT_EQ(sndgs.voices[layer].leader, layer == (handle & 0xFF) ? 1 : 0);
    }
    EXPECT_EQ(busy, 3);
    const u8 group = leader.group;
    EXPECT_EQ(SNDstop(handle), handle & 0xFF);
    for (s32 v = 0; v < sndgs.totalvoices; ++v) EXPECT_EQ(sndgs.voices[v].state, 0) << v;
    // A new play takes the next group key.
    const s32 again = Play(bank, 0);
    EXPECT_EQ(sndgs.voices[again & 0xFF].group, group + 1);
}

TEST_F(Banks, KeyRootAndFineDetuneGiveTheLayersDetune) {
    const s32 bank = Add(SoundBankWriter{}.Patch({Pcm().RootKey(60).Detune(-10)}).Build());
    const s32 handle = Play(bank, 0, Opts(72));
    ASSERT_GE(handle, 0);
    const CHANPUB& m = sndgs.voices[handle & 0xFF];
    EXPECT_EQ(m.detune, 1190);
    EXPECT_EQ(m.pitchlin, iSNDdetunetolinear(1190));
}

TEST_F(Banks, RandomLfoStartsStayInsideTheirTables) {
    const struct {
        std::vector<s8> table;
        int range;
    } table[] = {{{127, 100, 90}, 200}, {{}, 200}, {{127}, 5}};
    for (const auto& row : table) {
        const s32 bank = Add(SoundBankWriter{}.Patch({Pcm().VolumeLfo(row.table, row.range)}).Build());
        for (int i = 0; i < 20; ++i) {
            const s32 handle = Play(bank, 0);
            ASSERT_GE(handle, 0);
            const CHANPUB& v = sndgs.voices[handle & 0xFF];
            EXPECT_LT(v.vlfopos, row.table.empty() ? 1u : row.table.size()) << row.table.size();
            SNDstop(handle);
        }
        SNDbankremove(bank);
    }
}

// What the DSP cannot read safely never reaches it: other representations, data off its boundaries,
// samples of no frames; envelope levels beyond 127 stay at 127.
TEST_F(Banks, TimbresTheDspCannotReadPlayElsewhereOrNotAtAll) {
    const std::vector<u8> coded(64, 0x11);
    const s32 bank = Add(SoundBankWriter{}
                             .Patch({SoundTimbre{}.Coded(10, {coded}, 100, 32000).RenderMode(0x204)})
                             .Patch({SoundTimbre{}.Coded(10, {coded}, 100, 32000).RenderMode(0x200)})
                             .Patch({SoundTimbre{}.Pcm16({Constant(8, 1)}, 32000).Value(133, 0)})
                             .Patch({Pcm().Envelope({{2, 500}, {-1, 500}})})
                             .Build());
    const s32 software = Play(bank, 0);
    ASSERT_GE(software, 0);
    EXPECT_GE(software & 0xFF, 48);
    EXPECT_EQ(Play(bank, 1), -9);
    EXPECT_EQ(Play(bank, 2), -8);
    const s32 loud = Play(bank, 3);
    ASSERT_GE(loud, 0);
    for (int t = 0; t < 5; ++t) SNDI_tickvoices();
    EXPECT_EQ(sndgs.voices[loud & 0xFF].envlevel, 127 << 16);
    // A bank whose ADPCM data lies off an 8-byte boundary of console memory: not on the DSP.
    SoundBankWriter writer;
    writer.Patch({SoundTimbre{}.DspAdpcm(Constant(100, 500), 32000)});
    std::vector<u8> bytes = writer.Build();
    auto* shifted = SndTest::Place(std::vector<u8>(bytes.size() + 4)) + 4;
    std::memcpy(shifted, bytes.data(), bytes.size());
    s32 index = -1;
    SNDbankadd(&index, shifted);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Play(index, 0), -9);
}

TEST_F(Banks, RenderModeFallsBackFromTheDspToSoftwareVoices) {
    const s32 bank = Add(SoundBankWriter{}.Patch({Pcm().RenderMode(0x204).Priority(50)}).Build());
    s32 h = -1;
    for (s32 i = 0; i < 48; ++i) ASSERT_GE(SNDVOICEI_alloc(1, 101, &h, 0, 48), 0);
    const s32 handle = Play(bank, 0);
    ASSERT_GE(handle, 0);
    EXPECT_GE(handle & 0xFF, 48);
    EXPECT_EQ(sndgs.voices[handle & 0xFF].render, 0x24);
    // DSP only: nothing to fall back to.
    const s32 dsp = Add(SoundBankWriter{}.Patch({Pcm().Priority(50)}).Build());
    EXPECT_EQ(Play(dsp, 0), -9);
}

TEST_F(Banks, TableAddsRemovesAndRefusesWhenFull) {
    s32 index[3];
    for (s32& i : index) i = Add(SoundBankWriter{}.Patch({Pcm()}).EmptySlot().Build());
    EXPECT_EQ(index[0], 0);
    EXPECT_EQ(index[2], 2);
    EXPECT_EQ(SNDbankpatpresent(1, 0), 1);
    EXPECT_EQ(SNDbankpatpresent(1, 1), 0);
    EXPECT_EQ(SNDbankpatpresent(1, 2), 0);
    const s32 playing = Play(1, 0);
    ASSERT_GE(playing, 0);
    EXPECT_EQ(Play(1, 1), -8);
    EXPECT_EQ(Play(1, 2), -8);
    EXPECT_EQ(SNDbankremove(1), 0);
    EXPECT_EQ(SNDover(playing), 1);
    EXPECT_EQ(SNDBANKI_valid(1), -8);
    EXPECT_EQ(SNDbankremove(1), -8);
    EXPECT_EQ(SNDbankpatpresent(1, 0), -8);
    EXPECT_EQ(SNDbankremove(-1), 0);  // slot 1 free between the others
    for (s32 i = 0; i < 16; ++i) EXPECT_EQ(SNDBANKI_valid(i), -8) << i;
    for (s32 i = 0; i < 16; ++i) EXPECT_EQ(Add(SoundBankWriter{}.Patch({Pcm()}).Build()), i);
    EXPECT_EQ(Add(SoundBankWriter{}.Patch({Pcm()}).Build()), -9);
}

TEST_F(Banks, PatchInformationOfStandardAndGenericPatches) {
    const std::vector<u8> user = {'B', 'A', 'T', 'H'};
    const s32 bank = Add(SoundBankWriter{}
                             .Patch({SoundTimbre{}
                                         .Pcm16({Constant(64, 1), Constant(64, 2)}, 22050)
                                         .Priority(40).Volume(100).Pan(10).Detune(-5).UserData(user)
                                         .Value(156, 1000, 2)})
                             .GenericPatch(SoundTimbre{}.Value(133, 777))
                             .Build());
    SNDSAMPLEFORMAT fmt;
    SNDSAMPLEATTR attr;
    SNDSAMPLEDESC desc;
    ASSERT_EQ(SNDBANK_patchinfo(bank, 0, &fmt, &attr, &desc), 0);
    EXPECT_EQ(fmt.samplerate, 22050);
    EXPECT_EQ(fmt.channels, 2);
    EXPECT_EQ(fmt.samplerep, 7);
    EXPECT_EQ(attr.priority, 40);
    EXPECT_EQ(attr.vol, 100);
    EXPECT_EQ(attr.pan, 10);
    EXPECT_EQ(attr.detune, -5);
    EXPECT_EQ(attr.rendermode, 0x200);
    EXPECT_EQ(attr.userdatasize[0], 4u);
    EXPECT_EQ(std::memcmp(attr.puserdata[0], "BATH", 4), 0);
    // Two channels in stereo: the offset counts as 0; the defaults are 270° and 90°.
    EXPECT_EQ(attr.azimuth[0], 49152);
    EXPECT_EQ(attr.azimuth[1], 16384);
    EXPECT_EQ(desc.totalframes, 64u);
    EXPECT_EQ(SndTest::BigEndian({1})[1], desc.psamples[0][1]);
    EXPECT_EQ(desc.psamples[1][1], 2);
    ASSERT_EQ(SNDBANK_patchinfo(bank, 1, &fmt, &attr, &desc), 0);
    EXPECT_EQ(fmt.samplerate, 48000);
    EXPECT_EQ(fmt.samplerep, 10);
    EXPECT_EQ(attr.rendermode, 4);
    EXPECT_EQ(attr.platformver, 3);
    EXPECT_EQ(desc.totalframes, 777u);
    EXPECT_EQ(SNDBANK_patchinfo(bank, 2, &fmt, &attr, &desc), -8);
    EXPECT_EQ(SNDBANK_patchinfo(5, 0, &fmt, &attr, &desc), -8);
}

TEST_F(Banks, TheAddressSlotTakesChannelZerosConsoleAddress) {
    SoundBankWriter writer;
    writer.Patch({Pcm().AddressSlot()});
    const s32 bank = Add(writer.Build());
    ASSERT_GE(Play(bank, 0), 0);
    const u8* base = sndgs.banks[bank].data;
    const u8* slot = base + writer.placed[0].tagData.back();
    const u32 word = (u32{slot[0]} << 24) | (u32{slot[1]} << 16) | (u32{slot[2]} << 8) | slot[3];
    EXPECT_EQ(word, Platform::ToConsoleAddress(base + writer.placed[0].sampleData[0]));
    SNDSAMPLEFORMAT fmt;
    SNDSAMPLEATTR attr;
    SNDSAMPLEDESC desc;
    ASSERT_EQ(SNDBANK_patchinfo(bank, 0, &fmt, &attr, &desc), 0);
    EXPECT_EQ(desc.psamples[0], base + writer.placed[0].sampleData[0]);
}

struct Heard {
    s32 type;
    std::vector<u8> data;
    s32 handle;
};
std::vector<Heard> gHeard;
void Listen(s32 type, void* data, s32 length, s32 handle) {
    const auto* p = static_cast<const u8*>(data);
    gHeard.push_back({type, std::vector<u8>(p, p + length), handle});
}

TEST_F(Banks, UserDataClientsHearEveryTimbreAddedPlayedAndRemoved) {
    gHeard.clear();
    ASSERT_EQ(SNDSYS_adduserdataclient(Listen), 0);
    const s32 bank = Add(SoundBankWriter{}.Patch({Pcm().UserData({1}).UserData({2}), Pcm().UserData({3})}).Build());
    const s32 handle = Play(bank, 0);
    SNDbankremove(bank);
    SNDSYS_removeuserdataclient(Listen);
    const std::vector<std::pair<s32, u8>> want = {{0, 2}, {0, 1}, {0, 3}, {1, 2}, {1, 1}, {1, 3}, {2, 2}, {2, 1}, {2, 3}};
    ASSERT_EQ(gHeard.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(gHeard[i].type, want[i].first) << i;
        EXPECT_EQ(gHeard[i].data, std::vector<u8>{want[i].second}) << i;
        if (gHeard[i].type != 1) {
            EXPECT_EQ(gHeard[i].handle, -1) << i;
        }
    }
    // The second layer is the leader: the handle returned.
    EXPECT_EQ(gHeard[5].handle, handle);
}

// Each damage puts a value read from the bank past the bank's end: the bank is refused with one line.
TEST_F(Banks, BanksReachingPastTheirSizeAreRefused) {
    SoundBankWriter writer;
    writer.Patch({Pcm().Envelope({{10, 127}, {-1, 100}}).VolumeLfo({127, 100}).UserData({9, 9})});
    const std::vector<u8> good = writer.Build();
    const SoundBankWriter::Placed where = writer.placed[0];
    const auto be32 = [](std::vector<u8>& b, std::size_t at, u32 v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<u8>(v >> (24 - 8 * i));
    };
    const u32 size = static_cast<u32>(good.size());
    struct Damage {
        const char* what;
        void (*apply)(std::vector<u8>&, const SoundBankWriter::Placed&, u32);
    };
    static decltype(be32) put = be32;
    const Damage damages[] = {
        {"slot offset", [](auto& b, auto&, u32 n) { put(b, 20, n); }},
        {"size words below the slots", [](auto& b, auto&, u32) { put(b, 8, 0); put(b, 12, 16); }},
        {"tag length", [](auto& b, auto& w, u32) { b[w.tagData.back() - 1] = 250; }},
        {"long length", [](auto& b, auto& w, u32 n) { b[w.tagData.back() - 1] = 255; put(b, w.tagData.back(), n); }},
        {"envelope pointer", [](auto& b, auto& w, u32 n) { put(b, w.tagData[6], n); }},
        {"pointer wrapping below the bank", [](auto& b, auto& w, u32) { put(b, w.tagData[6], 0xFFFF0000u); }},
        {"sample offset", [](auto& b, auto& w, u32 n) { put(b, w.tagData[4], n - 100); }},
        {"frame count", [](auto& b, auto& w, u32 n) { put(b, w.tagData[2], n); }},
        {"channel count", [](auto& b, auto& w, u32) { b[w.tagData[0]] = 7; }},
        {"envelope segments", [](auto& b, auto& w, u32) { b[w.tagData[5]] = 127; }},
        {"no end tag", [](auto& b, auto& w, u32 n) { for (std::size_t i = w.tagData.back() + 2; i < n; ++i) b[i] = 252; }},
    };
    Morwel::PlatformTraceCapture trace;
    for (const Damage& d : damages) {
        std::vector<u8> bad = good;
        d.apply(bad, where, size);
        trace.Clear();
        s32 index = 99;
        EXPECT_EQ(SNDbankadd(&index, SndTest::Place(bad)), -8) << d.what;
        EXPECT_EQ(index, -8) << d.what;
        EXPECT_EQ(trace.Lines().size(), 1u) << d.what;
    }
    EXPECT_EQ(Add(good), 0);
    // Damaged after it was added: the timbre plays nothing.
    sndgs.banks[0].data[where.tagData[0]] = 0;
    EXPECT_LT(Play(0, 0), 0);
    for (s32 v = 0; v < sndgs.totalvoices; ++v) EXPECT_EQ(sndgs.voices[v].state, 0) << v;
}

}  // namespace

namespace {

// Through the host DSP: a constant PCM16 patch at its root key, panned hard right. Pan 127 is azimuth
// 16383, table step 63 (88.6°): right sin 89.3° × 255 = 255, left cos 89.3° × 255 = 3.1 → 3. The
// voice's volume 127 × 1.0 × 127 / 16129 = 1.0 gives 258 × 127 = 32766 after the envelope's 0x7FFE:
// 16000 becomes 15999; right 15999 × 32767 >> 15 = 15998, left 15999 × (32767 × 3 / 255 = 385) >> 15 = 187.
TEST_F(Banks, APatchPlaysItsSamplesScaledByVolumeAndPan) {
    const s32 bank = Add(SoundBankWriter{}.Patch({SoundTimbre{}.Pcm16({Constant(900, 16000)}, 32000).Pan(127)}).Build());
    const s32 handle = Play(bank, 0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(sndgs.voices[handle & 0xFF].azimuth, 16383);
    SNDSYS_leavecritical();
    Platform::AudioCaptureStart();
    Platform::AudioPump(8);
    const std::vector<s16> out = Platform::AudioCaptureTake();
    SNDSYS_entercritical();
    ASSERT_EQ(out.size(), 8u * 96 * 2);
    for (std::size_t i = 0; i < 8 * 96; ++i) {
        ASSERT_EQ(out[2 * i], 187) << i;
        ASSERT_EQ(out[2 * i + 1], 15998) << i;
    }
}

class SndBankGolden : public Banks {};

// An ADPCM sine (187 ms) rising through a 10-tick envelope from silence while a pitch LFO wobbles it by up
// to 100 cents, at the front.
std::vector<s16> EnvelopeAndLfoScene(s32* handleOut) {
    std::vector<s16> sine(6000);
    for (std::size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<s16>(12000.0 * std::sin(static_cast<double>(i) * 0.07));
    SoundTimbre timbre;
    timbre.DspAdpcm(sine, 32000).Envelope({{10, 127}, {-1, 127}}).Value(28, 0, 1).PitchLfo({64, 96, 127, 96, 64, 32, 0, 32}, 100);
    s32 index = -1;
    SNDbankadd(&index, SndTest::Place(SoundBankWriter{}.Patch({timbre}).Build()));
    SNDPLAYOPTS opts;
    SNDplaysetdef(&opts);
    *handleOut = SNDBANK_play(index, 0, &opts);
    SNDSYS_leavecritical();
    Platform::AudioCaptureStart();
    Platform::AudioPump(50);  // 150 ms
    std::vector<s16> out = Platform::AudioCaptureTake();
    SNDSYS_entercritical();
    return out;
}

TEST_F(SndBankGolden, AdpcmWithEnvelopeAndPitchLfo) {
    s32 handle = -1;
    const std::vector<s16> out = EnvelopeAndLfoScene(&handle);
    ASSERT_GE(handle, 0);
    const CHANPUB& v = sndgs.voices[handle & 0xFF];
    EXPECT_EQ(v.envseg, 1);                        // risen and holding
    EXPECT_EQ(v.envlevel, 10 * ((127 << 16) / 10));  // ten truncated steps
    // Silent at the start, loud at the end.
    EXPECT_EQ(out[0], 0);
    s32 loudest = 0;
    for (std::size_t i = out.size() - 960; i < out.size(); ++i) loudest = std::max<s32>(loudest, std::abs(out[i]));
    EXPECT_GT(loudest, 7000);
    Testing::ExpectGoldenAudio("sound_library_bank_adpcm_envelope_lfo", out, 0);
    // A second run gives the same samples.
    SNDSYS_leavecritical();
    Snd::ResetForTests();
    Platform::AudioReset();
    Start();
    SNDSYS_entercritical();
    s32 again = -1;
    EXPECT_EQ(EnvelopeAndLfoScene(&again), out);
}

}  // namespace
