// Effect buses: graphs built from effect descriptions (big-endian: an 8-byte lead, six module counts
// and six connection counts for the variants with 1 to 6 outputs, then each variant's module records
// of 4 or 8 bytes and its 12-byte connection records), the remap of graph outputs onto the mixer's
// channels, the fold-down of fewer graph outputs onto more channels, and the per-frame processing.
// Every count, type, assignment and index of a description is checked against its block before any
// graph is built from it.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "Common/PlatformTrace.h"
#include "drv/snddrv.h"
#include "mix/mixi.h"
#include "platform/os.h"

// Builds effect graphs for the buses and runs them once a frame. MIX_initreverb has Parse locate
// one variant in a description, Build turn it into linked filters, and then puts the instance at
// the head of its bus's list and installs SNDMIXI_modlapifxadd as the mixer's hook. In a frame,
// MIXI_takeauxsends first adds the sends into the wet buffers; the hook then lets every graph on a
// bus read that buffer, adds the results to the channel accumulators and clears the buffer.
// MIX_createFxglobals has to succeed before a graph can be made, and MIX_destroyFxglobals removes
// the graphs that are left.
SNDFXGLOBALS sndfx{};
bool fxGlobalsCreated = false;

// One graph on a bus, linked to the others on it through next. It owns the modules array and each
// filter in it; outputs only borrows pointers to those filters. Outputs are numbered from 1, while
// oldlevel and newlevel are indexed by channel from 0.
struct BUSNODE_INSTANCE {
    BUSNODE_INSTANCE* next;
    u8 header[56];
    SFILTER** modules;
    s32 nmodules;
    SFILTER* outputs[7];  // [0] collects unassigned outputs; [1..6] the mixer's channels
    s32 variant;
    s32 source;
    f32 oldlevel[6];
    f32 newlevel[6];
    u8 changed;
};

namespace {

constexpr u32 kHeader = 56;
// Each entry points into the second half of its bus's wet block, so it is never freed by itself.
// The eight entries are why bus numbers are also checked against 8.
f32* gAuxIn[8];  // the DSP voices' sends per bus, handed over by the frame callback

u32 Be32(const u8* p) { return (u32{p[0]} << 24) | (u32{p[1]} << 16) | (u32{p[2]} << 8) | p[3]; }
// The cast makes the value signed: bytes FF FE give -2, not 65534.
s32 Be16(const u8* p) { return static_cast<s16>((p[0] << 8) | p[1]); }

// Gives the whole record length, type and assignment bytes included. Zero marks an unknown type,
// which WalkModules turns into a failure.
u32 ModuleSize(u8 type) {
    constexpr u8 kSizes[10] = {4, 8, 4, 4, 8, 8, 4, 8, 4, 4};
    return type < 10 ? kSizes[type] : 0;
}

// Types 2, 3 and 4 all get the size of LPFSTATE, although ApplyParameters treats 3 as HPFSTATE and
// 4 as BPFSTATE, so neither of those may outgrow it. The default is type 9, since Parse has
// already refused anything higher.
s32 StateSize(u8 type) {
    switch (type) {
        case 0: return sizeof(SRCSTATE);
        case 1: return sizeof(LPFRCSTATE);
        case 2:
        case 3:
        case 4: return sizeof(LPFSTATE);
        case 5: return sizeof(RESONSTATE);
        case 6: return sizeof(AMPLFSTATE);
        case 7: return sizeof(ECHOSTATE);
        case 8: return sizeof(MIXERSTATE);
        default: return sizeof(SPLITSTATE);
    }
}

// The output-table entry of graph output k (1-based) of an n-output variant on `channels` channels.
s32 Remap(s32 n, s32 channels, s32 k) {
    // Rows are picked by channel count. Output 2 of a two-output variant on six channels uses the
    // last row and lands in entry 4, which is channel index 3. FoldDown is written against these
    // positions, so the two must change together.
    static constexpr s8 kTwo[3][2] = {{1, 2}, {1, 3}, {1, 4}};
    // A 0 sends the output to entry 0, which ProcessInstance never plays: on four channels the
    // second of three outputs is dropped.
    static constexpr s8 kThree[3][3] = {{1, 2, 3}, {1, 0, 3}, {2, 1, 4}};
    static constexpr s8 kFour[2][4] = {{1, 2, 3, 4}, {1, 3, 4, 5}};
    switch (n) {
        case 1: return 1;
        case 2: return kTwo[channels == 2 ? 0 : (channels <= 4 ? 1 : 2)][k - 1];
        case 3: return kThree[channels == 3 ? 0 : (channels == 4 ? 1 : 2)][k - 1];
        case 4: return kFour[channels == 4 ? 0 : 1][k - 1];
        default: return k;
    }
}

// The further channels that receive rendered channel c of an n-output graph on `channels` channels.
s32 FoldDown(s32 n, s32 channels, s32 c, s32* further) {
    // Channels here count from 0, unlike Remap's entries. With two outputs on six channels, Remap
    // fills channels 0 and 3; channel 0 is then copied to 1 and 2, and channel 3 to 4, while 5
    // gets nothing. At most five channels are written, for one output on six channels.
    s32 count = 0;
    auto add = [&](std::initializer_list<s32> list) {
        for (s32 x : list) further[count++] = x;
    };
    if (n == 1 && c == 0) {
        for (s32 x = 1; x < channels; ++x) further[count++] = x;
    } else if (n == 2 && channels == 3 && c == 0) {
        add({1});
    } else if (n == 2 && channels == 4) {
        if (c == 0) add({1});
        if (c == 2) add({3});
    } else if (n == 2 && channels >= 5) {
        if (c == 0) add({1, 2});
        if (c == 3) add({4});
    } else if (n == 3 && channels == 4) {
        if (c == 0) add({1});
        if (c == 2) add({3});
    } else if (n == 3 && channels >= 5) {
        if (c == 1) add({2});
        if (c == 3) add({4});
    } else if (n == 4 && channels >= 5 && c == 0) {
        add({1});
    }
    return count;
}

// A checked walk of a description: where the chosen variant's records lie.
struct Layout {
    // Both the variant number and its count of graph outputs.
    s32 variant;
    u32 modules;      // offset of its first module record
    u32 nmodules;
    u32 connections;  // offset of its first connection record
    u32 nconnections;
    // Index among the variant's modules, not a byte offset; -1 until a source is found.
    s32 source;
};

// Always returns false, so a check can trace its reason and fail in one statement.
bool Fail(const char* why) {
    PlatformTrace("MIX_initreverb - WARNING damaged effect description: %s\n", why);
    return false;
}

// Walks `count` module records from *at; checks each type and (for the chosen variant) assignment.
bool WalkModules(const u8* d, u32 size, u32* at, u32 count, s32 outputs, s32* source) {
    // The shortest record is 4 bytes, which bounds the count before the loop starts. The
    // subtraction is unsigned and needs *at to be no greater than size, which the callers keep
    // true.
    if (count > (size - *at) / 4) return Fail("more modules than the block holds");
    for (u32 m = 0; m < count; ++m) {
        // The count check alone is not enough, because some records take 8 bytes: 12 bytes left
        // admit a count of 3, yet one 8-byte record leaves room for only one more.
        if (*at + 4 > size) return Fail("a module record runs past the block");
        const u8 type = d[*at];
        const u32 bytes = ModuleSize(type);
        if (bytes == 0) return Fail("unknown module type");
        if (*at + bytes > size) return Fail("a module record runs past the block");
        // Variants that are merely skipped pass 0 outputs, so only their types and lengths are
        // checked.
        if (outputs > 0) {
            const u8 assign = d[*at + 1];
            // Type 9 packs two assignments into one byte, a nibble each: 0x21 means outputs 1 and
            // 2. Zero means unassigned and passes.
            const bool ok = type == 9 ? (assign & 15) <= outputs && (assign >> 4) <= outputs : assign <= outputs;
            if (!ok) return Fail("an output assignment beyond the variant's outputs");
            // The first type 0 module becomes the source, the only one ProcessInstance hands the
            // wet buffer to.
            if (type == 0 && *source < 0) *source = static_cast<s32>(m);
        }
        *at += bytes;
    }
    return true;
}

bool Parse(const u8* d, u32 size, s32 channels, Layout* out) {
    if (d == nullptr || size < kHeader) return Fail("shorter than its header");
    s32 n = 0;
    // Searches downwards for the largest variant that has modules. With four channels and modules
    // only for variants 1 and 2, n becomes 2. This also guarantees that n never exceeds the
    // channel count, which Remap's tables assume.
    for (s32 v = std::min(channels, 6); v >= 1 && n == 0; --v) {
        if (Be32(d + 8 + 4 * (v - 1)) != 0) n = v;
    }
    if (n == 0) return Fail("no variant at or below the mixer's channel count");
    u32 at = kHeader;
    s32 unused = -1;
    // Variants lie one after another without offsets, so the smaller ones must be walked to find
    // where variant n starts.
    for (s32 v = 1; v < n; ++v) {
        if (!WalkModules(d, size, &at, Be32(d + 8 + 4 * (v - 1)), 0, &unused)) return false;
        const u32 connections = Be32(d + 32 + 4 * (v - 1));
        // Dividing what is left, rather than multiplying the count, avoids overflow and keeps at
        // within size for the next subtraction.
        if (connections > (size - at) / 12) return Fail("connections run past the block");
        at += 12 * connections;
    }
    out->variant = n;
    out->modules = at;
    out->nmodules = Be32(d + 8 + 4 * (n - 1));
    out->source = -1;
    if (!WalkModules(d, size, &at, out->nmodules, n, &out->source)) return false;
    if (out->source < 0) return Fail("no source module");
    out->connections = at;
    out->nconnections = Be32(d + 32 + 4 * (n - 1));
    if (out->nconnections > (size - at) / 12) return Fail("connections run past the block");
    for (u32 c = 0; c < out->nconnections; ++c) {
        const u8* r = d + at + 12 * c;
        // Build uses these two words as indices into the modules array without testing them again.
        if (Be32(r) >= out->nmodules || Be32(r + 4) >= out->nmodules) return Fail("a connection names no module");
    }
    return true;
}

void ApplyParameters(SFILTER* f, u8 type, const u8* r, u32 rate) {
    // The rate and the record values multiplied by 256 share one scale: 48000 becomes 12288000.
    // Values passed without the factor are handed over as stored. Each case reads only bytes
    // within the length ModuleSize gives for its type.
    const s32 hz = static_cast<s32>(rate) * 256;
    switch (type) {
        case 1: {
            const s32 p[] = {Be16(r + 4) * 256, hz, Be16(r + 6)};
            SFILTER_modifyLPFRC(static_cast<LPFRCSTATE*>(f), p);
            break;
        }
        case 2: {
            const s32 p[] = {Be16(r + 2) * 256, hz};
            SFILTER_modifyLPFFIR8(static_cast<LPFSTATE*>(f), p);
            break;
        }
        case 3: {
            const s32 p[] = {Be16(r + 2) * 256, hz};
            SFILTER_modifyHPFFIR8(static_cast<HPFSTATE*>(f), p);
            break;
        }
        case 4: {
            const s32 p[] = {Be16(r + 4) * 256, Be16(r + 6) * 256, hz};
            SFILTER_modifyBPFFIR8(static_cast<BPFSTATE*>(f), p);
            break;
        }
        case 5: {
            const s32 p[] = {Be16(r + 2) * 256, hz, Be16(r + 4) * 256, Be16(r + 6)};
            SFILTER_modifyRESON(static_cast<RESONSTATE*>(f), p);
            break;
        }
        case 6: {
            const s32 p[] = {Be16(r + 2)};
            SFILTER_modifyAMPLF(static_cast<AMPLFSTATE*>(f), p);
            break;
        }
        case 7: {
            const s32 p[] = {Be16(r + 2), hz, Be16(r + 4)};
            SFILTER_modifyECHO(static_cast<ECHOSTATE*>(f), p);
            break;
        }
        default: break;
    }
}

void Create(SFILTER* f, u8 type) {
    switch (type) {
        case 0: SFILTER_createSOURCE(f); break;
        case 1: SFILTER_createLPFRC(f); break;
        case 2: SFILTER_createLPFFIR8(f); break;
        case 3: SFILTER_createHPFFIR8(f); break;
        case 4: SFILTER_createBPFFIR8(f); break;
        case 5: SFILTER_createRESON(f); break;
        case 6: SFILTER_createAMPLF(f); break;
        case 7: SFILTER_createECHO(f); break;
        case 8: SFILTER_createMIX(f); break;
        default: SFILTER_createSPLIT(f); break;
    }
}

// A module reachable from itself through its inputs would pull itself for ever.
bool Cyclic(SFILTER* f, SFILTER* const* modules, s32 n, u8* marks) {
    if (f == nullptr) return false;
    s32 i = 0;
    while (i < n && modules[i] != f) ++i;
    // A filter that is not in the array ends the search and counts as no loop.
    if (i == n) return false;
    // Mark 1 means the module is still on the path being followed, so meeting it again closes a
    // loop. Mark 2 means it is finished; two consumers may share one input without that being a
    // loop. If 0 reads from 1 and 1 reads from 0, the second visit to 0 finds mark 1.
    if (marks[i] == 1) return true;
    if (marks[i] == 2) return false;
    marks[i] = 1;
    const bool cyclic = Cyclic(f->input1, modules, n, marks) || Cyclic(f->input2, modules, n, marks);
    marks[i] = 2;
    return cyclic;
}

// Also cleans up after a Build that stopped halfway, so modules may be null and entries not yet
// filled must be null. Each restore runs before its state is freed.
void FreeInstance(BUSNODE_INSTANCE* inst) {
    for (s32 m = 0; inst->modules != nullptr && m < inst->nmodules; ++m) {
        SFILTER* f = inst->modules[m];
        if (f == nullptr) continue;
        if (f->restore != nullptr) f->restore(f);
        MIXI_free(f);
    }
    MIXI_free(inst->modules);
    MIXI_free(inst);
}

// Expects a layout that Parse has accepted, as it indexes by it unchecked. On failure everything
// allocated so far is released and null is returned.
BUSNODE_INSTANCE* Build(const u8* d, const Layout& layout, u32 rate) {
    auto* inst = static_cast<BUSNODE_INSTANCE*>(MIXI_alloc(sizeof(BUSNODE_INSTANCE)));
    if (inst == nullptr) return nullptr;
    new (inst) BUSNODE_INSTANCE{};
    std::memcpy(inst->header, d, kHeader);
    inst->nmodules = static_cast<s32>(layout.nmodules);
    inst->modules = static_cast<SFILTER**>(MIXI_alloc(std::max(inst->nmodules, 1) * static_cast<s32>(sizeof(SFILTER*))));
    bool ok = inst->modules != nullptr;
    u32 at = layout.modules;
    for (s32 m = 0; ok && m < inst->nmodules; ++m) {
        const u8* r = d + at;
        const u8 type = r[0];
        at += ModuleSize(type);
        SFILTER* f = static_cast<SFILTER*>(MIXI_alloc(StateSize(type)));
        inst->modules[m] = f;
        if (f == nullptr) {
            ok = false;
            break;
        }
        Create(f, type);
        ApplyParameters(f, type, r, rate);
        const u8 assign = r[1];
        // Splits type 9's byte into its two outputs; other types have one, and 0 is skipped. With
        // 0x21 in a two-output variant on six channels, the filter goes into entries 1 and 4. A
        // later module with the same output replaces an earlier one.
        for (const s32 k : {type == 9 ? assign & 15 : s32{assign}, type == 9 ? assign >> 4 : 0}) {
            if (k > 0) inst->outputs[Remap(layout.variant, sndmix.channels, k)] = f;
        }
    }
    // Connecting waits until all modules exist, because a record may name them in any order.
    for (u32 c = 0; ok && c < layout.nconnections; ++c) {
        const u8* r = d + layout.connections + 12 * c;
        SFILTER_connect(inst->modules[Be32(r)], inst->modules[Be32(r + 4)], r[8], r[9]);
    }
    u8 marks[256];
    // The body runs at most once: over 256 modules it fails at once, otherwise the step ends the
    // loop. The limit keeps Cyclic within marks and bounds its recursion. Marks persist across the
    // starting modules, so each one is expanded only once.
    for (s32 m = 0; ok && m < inst->nmodules; m += 256) {
        if (inst->nmodules > 256) {
            ok = Fail("more modules than a graph may have");
            break;
        }
        std::memset(marks, 0, sizeof marks);
        for (s32 k = 0; ok && k < inst->nmodules; ++k) {
            if (Cyclic(inst->modules[k], inst->modules, inst->nmodules, marks)) ok = Fail("its connections form a loop");
        }
    }
    if (!ok) {
        FreeInstance(inst);
        return nullptr;
    }
    inst->variant = layout.variant;
    inst->source = layout.source;
    // Old and new levels start equal, so a new graph plays at full level without a ramp.
    std::fill(std::begin(inst->oldlevel), std::end(inst->oldlevel), 1.0f);
    std::fill(std::begin(inst->newlevel), std::end(inst->newlevel), 1.0f);
    return inst;
}

void MixLevel(f32* to, const f32* from, s32 frames, f32 old, f32 level, bool changed) {
    // A changed level is ramped over the first 16 samples and held for the rest, 80 in a full
    // frame. A change to 0 takes this path too, so the sound fades out; only a steady 0 is
    // skipped.
    if (changed && old != level) {
        MIXI_interpolatemix(to, from, old, level);
        mixc(to + MIX_RAMPSAMPLES, from + MIX_RAMPSAMPLES, level, frames - MIX_RAMPSAMPLES);
    } else if (level != 0.0f) {
        mixc(to, from, level, frames);
    }
}

void ProcessInstance(BUSNODE_INSTANCE* inst, f32* wet, s32 frames) {
    SFILTER_initSOURCE(static_cast<SRCSTATE*>(inst->modules[inst->source]), wet, MIX_FRAMESAMPLES);
    bool done[MIX_MAXOUTPUTS] = {};
    // Copies made by FoldDown are marked done and use the level of the channel they came from.
    // Each rendered result is in work[1] and must be mixed everywhere before the next process call
    // reuses that buffer.
    for (s32 c = 0; c < sndmix.channels; ++c) {
        if (done[c]) continue;
        SFILTER* f = inst->outputs[c + 1];
        if (f == nullptr) continue;
        const s32 n = f->process(f, frames, sndmix.work[0], sndmix.work[1], c + 1);
        done[c] = true;
        if (n > 0) {
            const f32 old = inst->oldlevel[c];
            const f32 level = inst->newlevel[c];
            MixLevel(sndmix.accumulator[c], sndmix.work[1], n, old, level, inst->changed != 0);
            s32 further[6];
            const s32 count = FoldDown(inst->variant, sndmix.channels, c, further);
            for (s32 i = 0; i < count; ++i) {
                MixLevel(sndmix.accumulator[further[i]], sndmix.work[1], n, old, level, inst->changed != 0);
                done[further[i]] = true;
            }
        }
        // The old level catches up only after the channel has been mixed, so the ramp runs in one
        // frame and the next is steady.
        if (inst->changed) inst->oldlevel[c] = inst->newlevel[c];
    }
    inst->changed = 0;
}

}  // namespace

bool MIX_createFxglobals(void) {
    const s32 buses = Snd::gMaxFxBuses;
    // One block holds four arrays, the pointers first so that the 4-byte items cannot misalign
    // them. The block starts at sndfx.wet, so freeing that frees all four. gMaxFxBuses must keep
    // its value while the block is in use.
    const s32 bytes = buses * static_cast<s32>(sizeof(f32*) + sizeof(s32) + sizeof(f32) + sizeof(BUSNODE_INSTANCE*));
    auto* block = static_cast<u8*>(MIXI_alloc(bytes));
    if (block == nullptr) return false;
    sndfx.wet = reinterpret_cast<f32**>(block);
    sndfx.buses = reinterpret_cast<BUSNODE_INSTANCE**>(sndfx.wet + buses);
    sndfx.state = reinterpret_cast<s32*>(sndfx.buses + buses);
    sndfx.pending = reinterpret_cast<f32*>(sndfx.state + buses);
    fxGlobalsCreated = true;
    return true;
}

void MIX_destroyFxglobals(void) {
    if (!fxGlobalsCreated) return;
    // Each pass removes the head of the list, and removing a bus's last graph also frees its
    // buffers. This must happen before the block holding the lists goes.
    for (s32 b = 0; b < Snd::gMaxFxBuses; ++b) {
        while (sndfx.buses[b] != nullptr) MIX_restorereverb(b, sndfx.buses[b]);
    }
    MIXI_free(sndfx.wet);
    sndfx = SNDFXGLOBALS{};
    fxGlobalsCreated = false;
}

f32* MIX_getwetbuffer(s32 bus) {
    if (!fxGlobalsCreated || bus < 0 || bus >= Snd::gMaxFxBuses || bus >= 8 || sndfx.wet[bus] == nullptr) return nullptr;
    // Hands out the sends' half, not the wet half itself; what is written there is added by the
    // next MIXI_takeauxsends. The result becomes invalid once the bus loses its last graph.
    return gAuxIn[bus];
}

BUSNODE_INSTANCE* MIX_initreverb(u32 rate, s32 bus, const void* description, u32 size) {
    if (!sndmixready || !fxGlobalsCreated || bus < 0 || bus >= Snd::gMaxFxBuses || bus >= 8) return nullptr;
    Layout layout{};
    const auto* d = static_cast<const u8*>(description);
    // Parsing comes before any allocation, so a refused description leaves the bus as it was.
    if (!Parse(d, size, sndmix.channels, &layout)) return nullptr;
    if (sndfx.wet[bus] == nullptr) {
        // The wet buffer and the DSP sends' buffer, 96 samples each.
        auto* block = static_cast<f32*>(MIXI_alloc(2 * MIX_FRAMESAMPLES * 4));
        if (block == nullptr) return nullptr;
        sndfx.wet[bus] = block;
        gAuxIn[bus] = block + MIX_FRAMESAMPLES;
    }
    BUSNODE_INSTANCE* inst = Build(d, layout, rate);
    if (inst == nullptr) {
        // The buffers are released only if no other graph is on the bus, since those graphs share
        // them.
        if (sndfx.buses[bus] == nullptr) {
            MIXI_free(sndfx.wet[bus]);
            sndfx.wet[bus] = gAuxIn[bus] = nullptr;
        }
        return nullptr;
    }
    std::fill_n(sndfx.wet[bus], MIX_FRAMESAMPLES, 0.0f);
    inst->next = sndfx.buses[bus];
    sndfx.buses[bus] = inst;
    sndfx.state[bus] = 1;
    if (sndgs.fxbuses != nullptr && sndgs.fxbuses[bus] != nullptr) sndgs.fxbuses[bus]->state = 1;
    sndmix.fxhook = SNDMIXI_modlapifxadd;
    return inst;
}

void MIX_restorereverb(s32 bus, BUSNODE_INSTANCE* instance) {
    if (!fxGlobalsCreated || bus < 0 || bus >= Snd::gMaxFxBuses || instance == nullptr) return;
    // Walking the links rather than the nodes lets the head and later entries be unlinked the same
    // way. An instance not on this bus is left alone.
    BUSNODE_INSTANCE** link = &sndfx.buses[bus];
    while (*link != nullptr && *link != instance) link = &(*link)->next;
    if (*link == nullptr) return;
    *link = instance->next;
    FreeInstance(instance);
    if (sndfx.wet[bus] != nullptr) std::fill_n(sndfx.wet[bus], MIX_FRAMESAMPLES, 0.0f);
    if (sndfx.buses[bus] != nullptr) return;
    sndfx.state[bus] = 0;
    sndfx.pending[bus] = 0.0f;
    if (sndgs.fxbuses != nullptr && sndgs.fxbuses[bus] != nullptr) sndgs.fxbuses[bus]->state = 0;
    // The frame callback writes the sends' half of this block, so freeing it and clearing both
    // pointers must not be interrupted.
    const BOOL level = OSDisableInterrupts();
    MIXI_free(sndfx.wet[bus]);
    sndfx.wet[bus] = gAuxIn[bus] = nullptr;
    OSRestoreInterrupts(level);
}

void MIX_setFxOutputLevel(s32 output, BUSNODE_INSTANCE* instance, f32 level) {
    if (instance == nullptr || output < 0 || output >= 6) return;
    // Only sets the target; the next processed frame ramps to it. Several calls before that frame
    // leave just the last value. The output is a channel index from 0.
    instance->newlevel[output] = level;
    instance->changed = 1;
}

void SNDMIXI_modlapifxadd(s32 frames) {
    for (s32 b = 0; b < Snd::gMaxFxBuses; ++b) {
        if (sndfx.buses[b] == nullptr || sndfx.wet[b] == nullptr) continue;
        for (BUSNODE_INSTANCE* inst = sndfx.buses[b]; inst != nullptr; inst = inst->next) ProcessInstance(inst, sndfx.wet[b], frames);
        // Cleared only after the last graph, because all graphs on the bus read the same input.
        std::fill_n(sndfx.wet[b], MIX_FRAMESAMPLES, 0.0f);
    }
}

// The DSP voices' sends join the wet buffers at the start of a frame; the frame callback writes them
// on its own thread, under the interrupt lock.
void MIXI_takeauxsends(void) {
    if (!fxGlobalsCreated) return;
    const BOOL level = OSDisableInterrupts();
    for (s32 b = 0; b < Snd::gMaxFxBuses && b < 8; ++b) {
        if (sndfx.wet[b] == nullptr) continue;
        for (s32 i = 0; i < MIX_FRAMESAMPLES; ++i) sndfx.wet[b][i] += gAuxIn[b][i];
        // Emptied under the same lock as the addition, so no send is lost in between or added
        // twice.
        std::fill_n(gAuxIn[b], MIX_FRAMESAMPLES, 0.0f);
    }
    OSRestoreInterrupts(level);
}

