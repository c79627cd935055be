#include "platform/gx_device.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gx_internal.h"
#include "platform/console_memory.h"
#include "platform/gx.h"
#include "platform/gx_raster.h"
#include "platform/gx_record.h"
#include "platform/gx_texture.h"
#include "platform/host_memory.h"
#include "platform/os.h"
#include "platform/vi.h"

namespace Platform {

namespace {

// Everything the device holds lives in host memory: the program's operator new serves the console's
// heaps, which pictures must not take from.
template <typename T>
struct HostDelete {
    void operator()(T* object) const {
        object->~T();
        HostMemory<T>().deallocate(object, 1);
    }
};
template <typename T>
using HostPtr = std::unique_ptr<T, HostDelete<T>>;
template <typename T>
HostPtr<T> MakeHost() {
    return HostPtr<T>(new (HostMemory<T>().allocate(1)) T);
}

// A rectangle of the frame buffer, [l, r) x [t, b); empty when l >= r or t >= b.
struct Rect {
    s32 l = 0, t = 0, r = 0, b = 0;
    bool Empty() const { return l >= r || t >= b; }
    bool operator==(const Rect&) const = default;
};

// Parts of the frame buffer in 8 x 8 tiles: a tile is in when a rectangle added meets it, and leaves
// only when a rectangle removed holds it whole.
class Tiles {
public:
    static constexpr u32 kRows = (kEfbHeight + 7) / 8;
    using Row = unsigned __int128;  // 80 tiles across
    static_assert(kEfbWidth / 8 <= 128);

    bool Empty() const { return count == 0; }
    static Rect Inside(const Rect& a) {
        return {std::max(a.l, 0), std::max(a.t, 0), std::min<s32>(a.r, kEfbWidth), std::min<s32>(a.b, kEfbHeight)};
    }
    void Clear() {
        for (Row& r : rows) r = 0;
        count = 0;
        added = false;
    }
    // Most draws of a frame write the same scissor box: adding the rectangle added last, with nothing
    // taken out since, changes nothing.
    void Add(const Rect& in) {
        if (added && in == lastAdded) return;
        const Rect a = Inside(in);
        if (a.Empty()) return;
        const Row mask = Mask(a.l / 8, (a.r + 7) / 8);
        for (s32 y = a.t / 8; y < (a.b + 7) / 8; ++y) Set(y, rows[y] | mask);
        added = true;
        lastAdded = in;
    }
    void Remove(const Rect& in) {
        added = false;
        const Rect a = Inside(in);
        const s32 l = (a.l + 7) / 8, r = a.r / 8, t = (a.t + 7) / 8, b = a.b / 8;
        if (l >= r || t >= b) return;
        const Row mask = Mask(l, r);
        for (s32 y = t; y < b; ++y) Set(y, rows[y] & ~mask);
    }
    void Or(const Tiles& o) {
        for (u32 y = 0; y < kRows; ++y) Set(static_cast<s32>(y), rows[y] | o.rows[y]);
    }
    void AndNot(const Tiles& o) {
        added = false;
        for (u32 y = 0; y < kRows; ++y) Set(static_cast<s32>(y), rows[y] & ~o.rows[y]);
    }
    void And(const Tiles& o) {
        added = false;
        for (u32 y = 0; y < kRows; ++y) Set(static_cast<s32>(y), rows[y] & o.rows[y]);
    }
    // Every tile of `o` is in.
    bool Holds(const Tiles& o) const {
        for (u32 y = 0; y < kRows; ++y) {
            if ((o.rows[y] & ~rows[y]) != 0) return false;
        }
        return true;
    }
    bool Meets(const Rect& in) const {
        const Rect a = Inside(in);
        if (a.Empty() || count == 0) return false;
        const Row mask = Mask(a.l / 8, (a.r + 7) / 8);
        for (s32 y = a.t / 8; y < (a.b + 7) / 8; ++y) {
            if ((rows[y] & mask) != 0) return true;
        }
        return false;
    }

    // Calls run(top, bottom, left, right) for each run of tiles in along a row of tiles, in pixels
    // inside the frame buffer, top to bottom and left to right.
    template <typename Run>
    void ForEachRun(Run run) const {
        for (u32 y = 0; y < kRows && count != 0; ++y) {
            for (Row r = rows[y]; r != 0;) {
                const u32 from = Low(r);
                const Row from1 = r >> from;
                const u32 length = from1 == ~Row{0} ? 128 - from : Low(~from1);
                run(y * 8, std::min<u32>(y * 8 + 8, kEfbHeight), from * 8, std::min<u32>((from + length) * 8, kEfbWidth));
                if (from + length >= 128) break;
                r &= ~Mask(0, static_cast<s32>(from + length));
            }
        }
    }

private:
    static u32 Low(Row r) {
        const u64 low = static_cast<u64>(r);
        return low != 0 ? static_cast<u32>(std::countr_zero(low)) : 64 + static_cast<u32>(std::countr_zero(static_cast<u64>(r >> 64)));
    }
    static Row Mask(s32 from, s32 to) {
        const Row ones = ~Row{0};
        const Row upTo = to >= 128 ? ones : (Row{1} << to) - 1;
        return upTo & ~((Row{1} << from) - 1);
    }
    void Set(s32 y, Row value) {
        count += (value != 0) - (rows[y] != 0);
        rows[y] = value;
    }
    Row rows[kRows] = {};
    s32 count = 0;  // rows with a tile in
    bool added = false;  // every tile `lastAdded` meets is in
    Rect lastAdded;
};

// The colour and the depth of the frame buffer, tracked apart.
enum Plane : u32 { kColour = 1, kDepth = 2 };

struct Planes {
    Tiles colour, depth;
    bool Empty() const { return colour.Empty() && depth.Empty(); }
    void Clear() {
        colour.Clear();
        depth.Clear();
    }
    void Add(const Rect& a, u32 planes) {
        if ((planes & kColour) != 0) colour.Add(a);
        if ((planes & kDepth) != 0) depth.Add(a);
    }
    void Remove(const Rect& a, u32 planes) {
        if ((planes & kColour) != 0) colour.Remove(a);
        if ((planes & kDepth) != 0) depth.Remove(a);
    }
    bool Meets(const Rect& a, u32 planes) const {
        return ((planes & kColour) != 0 && colour.Meets(a)) || ((planes & kDepth) != 0 && depth.Meets(a));
    }
    bool Holds(const Planes& o) const { return colour.Holds(o.colour) && depth.Holds(o.depth); }
    void Or(const Planes& o) {
        colour.Or(o.colour);
        depth.Or(o.depth);
    }
    void AndNot(const Planes& o) {
        colour.AndNot(o.colour);
        depth.AndNot(o.depth);
    }
    void And(const Planes& o) {
        colour.And(o.colour);
        depth.And(o.depth);
    }
};

// What a draw with this state does with the frame buffer's planes.
struct PixelUse {
    u32 reads = 0, writes = 0;
};

PixelUse UseOf(const GxState& s) {
    PixelUse use;
    const bool colourOn = s.colorUpdate != 0 || s.alphaUpdate != 0;
    if (colourOn) use.writes |= kColour;
    // Blending, a logic operation that reads, or one of the updates off keeps something of the old colour.
    const u32 logic = s.blend[3] & 15;
    const u32 type = s.blend[0] & 3;
    const bool sourceOnly = type == GX_BM_NONE || (type == GX_BM_LOGIC && (logic == 0 || logic == 3 || logic == 12 || logic == 15));
    if (colourOn && !(sourceOnly && s.colorUpdate != 0 && s.alphaUpdate != 0)) use.reads |= kColour;
    if (s.zMode[0] != 0 && (s.zMode[1] & 7) != GX_ALWAYS) use.reads |= kDepth;
    if (s.zMode[0] != 0 && s.zMode[2] != 0) use.writes |= kDepth;
    return use;
}

u32 TexCopyPlanes(const GxState& s) {
    const u32 f = s.texCopyDst[2];
    return f == GX_TF_Z24X8 || f == GX_TF_Z16 || f == GX_TF_Z8 ? kDepth : kColour;
}

// Where a primitive may write: the scissor box less its offset, inside the frame buffer.
Rect WritableRect(const GxState& s) {
    const s64 l = std::max<s64>(s64{s.scissor[0]} - s.scissorOffset[0], 0);
    const s64 t = std::max<s64>(s64{s.scissor[1]} - s.scissorOffset[1], 0);
    const s64 r = std::min<s64>(s64{s.scissor[0]} + s.scissor[2] - s.scissorOffset[0], kEfbWidth);
    const s64 b = std::min<s64>(s64{s.scissor[1]} + s.scissor[3] - s.scissorOffset[1], kEfbHeight);
    return {static_cast<s32>(l), static_cast<s32>(t), static_cast<s32>(std::max(l, r)), static_cast<s32>(std::max(t, b))};
}

Rect CopySource(const u16 rect[4]) {
    return {rect[0], rect[1], s32{rect[0]} + rect[2], s32{rect[1]} + rect[3]};
}

// The console memory a copy writes: `count` runs of `bytes` bytes, one every `stride` bytes from
// `begin`. A copy narrower than its destination's rows (a tile's quarter of a shared image) leaves the
// bytes between its runs, a neighbour's, as they were. One run when the runs close up.
struct Rows {
    u64 begin = 0, stride = 0, bytes = 0, count = 0;

    static Rows Of(u64 begin, u64 stride, u64 bytes, u64 count) {
        if (bytes == 0 || count == 0) return {begin, 0, 0, 0};
        if (count == 1 || bytes >= stride) {
            const u64 all = (count - 1) * stride + bytes;
            return {begin, all, all, 1};
        }
        return {begin, stride, bytes, count};
    }
    bool Empty() const { return count == 0; }
    u64 End() const { return count == 0 ? begin : begin + (count - 1) * stride + bytes; }
    u64 RunAt(u64 k) const { return begin + k * stride; }
    // The first run that ends after `at` (`count` when none does).
    u64 FirstEndingAfter(u64 at) const {
        if (count == 0 || at < begin + bytes) return 0;
        return std::min(count, (at - begin - bytes) / stride + 1);
    }
    // The end of the run that holds byte `at`, or 0 when none does.
    u64 RunEndAt(u64 at) const {
        const u64 k = FirstEndingAfter(at);
        return k < count && RunAt(k) <= at ? RunAt(k) + bytes : 0;
    }
    bool Meets(u64 from, u64 to) const {
        // Most spans asked about lie wholly before or after the rows: no run need be found.
        if (from >= to || to <= begin || from >= End()) return false;
        const u64 k = FirstEndingAfter(from);
        return k < count && RunAt(k) < to;
    }
    bool Meets(const Rows& o) const {
        const Rows& few = count <= o.count ? *this : o;
        const Rows& many = count <= o.count ? o : *this;
        if (!few.Empty() && (few.End() <= many.begin || many.End() <= few.begin)) return false;
        for (u64 k = 0; k < few.count; ++k) {
            if (many.Meets(few.RunAt(k), few.RunAt(k) + few.bytes)) return true;
        }
        return false;
    }
    // Whether every byte of `o` lies in a run of this.
    bool Holds(const Rows& o) const {
        if (o.Empty()) return true;
        if (o.begin < begin || o.End() > End()) return false;
        for (u64 k = 0; k < o.count; ++k) {
            if (RunEndAt(o.RunAt(k)) < o.RunAt(k) + o.bytes) return false;
        }
        return true;
    }
    bool operator==(const Rows&) const = default;
};

// What a copy wrote and what became of it.
struct Written {
    Rows at;
    u64 frame = 0;             // the frame of the last write
    u64 order = 0;             // the copy count at the last write: later writes shadow earlier ones
    u32 pass = 0;              // the pass of the last write
    bool exact = true;         // the last write holds what drawing every frame would have put there
    bool exactBefore = true;   // the same for the write before the last frame's first
    bool readLater = false;    // a frame after the last write read it
    bool carried = false;      // the write before the last was read by a later frame
    bool consumed = false;     // read after the last write within its frame
    bool replayed = false;     // its frame's write was made again while catching the frame up
    bool display = false;
    u64 replayOrder = 0;       // when, among the writes made again
};

// A texture copy's blocks: texels across and down, bytes (none for a format it has not).
struct CopyBlock {
    u32 bw = 0, bh = 0, bytes = 0;
};
CopyBlock TexCopyBlock(u32 format) {
    switch (format) {
        case GX_TF_RGBA8: case GX_TF_Z24X8: return {4, 4, 64};
        case GX_TF_RGB565: case GX_TF_RGB5A3: case GX_TF_IA8: case GX_TF_Z16: case GX_CTF_RG8: case GX_CTF_GB8: return {4, 4, 32};
        case GX_TF_I8: case GX_TF_IA4: case GX_TF_Z8: case GX_CTF_A8: case GX_CTF_R8: case GX_CTF_G8: case GX_CTF_B8: return {8, 4, 32};
        default: return {};
    }
}

// What a texture copy of the state's rectangle writes at `dest`: a run of the blocks it fills in each
// of its block rows (none when it writes nothing).
Rows TexCopyRows(const GxState& s, u32 dest) {
    const auto [bw, bh, bytes] = TexCopyBlock(s.texCopyDst[2]);
    if (bytes == 0) return {};
    const bool box = s.texCopyDst[3] != 0;
    const u32 dstW = std::min<u32>(s.texCopyDst[0], 1024), dstH = std::min<u32>(s.texCopyDst[1], 1024);
    const u32 outW = std::min<u32>(box ? s.texCopySrc[2] / 2u : s.texCopySrc[2], dstW);
    const u32 outH = std::min<u32>(box ? s.texCopySrc[3] / 2u : s.texCopySrc[3], dstH);
    if (outW == 0 || outH == 0) return {};
    return Rows::Of(dest, u64{(dstW + bw - 1) / bw} * bytes, u64{(outW + bw - 1) / bw} * bytes, (outH + bh - 1) / bh);
}

// What a display copy writes at `dest`: a run of its pixels in each row of the frame buffer.
Rows DispCopyRows(const GxState& s, u32 dest) {
    const u32 stride = ((u32{s.dispCopyDst[0]} + 15u) & ~15u) * 2;
    const f32 scale = std::isfinite(s.dispCopyYScale) && s.dispCopyYScale > 0.0f ? std::min(s.dispCopyYScale, 16.0f) : 1.0f;
    u32 outH = static_cast<u32>(static_cast<f32>(s.dispCopySrc[3]) * scale);
    if (s.dispCopyDst[1] != 0) outH = std::min<u32>(outH, s.dispCopyDst[1]);
    const u32 outW = std::min<u32>(s.dispCopySrc[2], s.dispCopyDst[0]) & ~1u;
    return Rows::Of(dest, stride, u64{outW} * 2, outH);
}

// The bytes from the first a display copy writes to its last.
u32 DispCopyBytes(const GxState& s) { return static_cast<u32>(std::min<u64>(DispCopyRows(s, 0).End(), 0xFFFFFFFFu)); }

// The bytes of every level a texture object reads.
u64 TextureBytes(const GXTexObj& obj) {
    u64 bytes = GxTextureImageBytes(obj.format, obj.width, obj.height);
    if (obj.mipmap == 0) return bytes;
    for (u32 level = 1, w = obj.width, h = obj.height; level < 11 && (w > 1 || h > 1); ++level) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        bytes += GxTextureImageBytes(obj.format, w, h);
    }
    return bytes;
}

// Console memory [begin, end).
struct Span {
    u64 begin = 0, end = 0;
    bool Meets(const Span& o) const { return begin < o.end && o.begin < end; }
};

// The registers a copy reads, of either kind: two copies that agree in all of them, from the same
// pixels, write the same bytes.
bool SameCopyRegisters(const GxState& a, const GxState& b) {
    const auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return same(a.texCopySrc, b.texCopySrc) && same(a.texCopyDst, b.texCopyDst) && same(a.dispCopySrc, b.dispCopySrc) &&
           same(a.dispCopyDst, b.dispCopyDst) && same(a.dispCopyYScale, b.dispCopyYScale) && same(a.dispCopyGamma, b.dispCopyGamma) &&
           same(a.copyClamp, b.copyClamp) && same(a.copyFilterAA, b.copyFilterAA) && same(a.copyFilterVF, b.copyFilterVF) &&
           same(a.samplePattern, b.samplePattern) && same(a.vfilter, b.vfilter) && same(a.pixelFmt, b.pixelFmt);
}

// Which raster thread owns which band of each step, and the order parts of work are taken in
// (GxDeviceSetBandOrder).
std::atomic<u32> gBandOrder{0};

// Draws with one rasterizer, or with several host threads sharing the frame buffer's rows as bands of
// kEfbBandRows rows. With bands, draws, copies, clears, pixel formats and memory put back queue up with
// copies of their state and vertices (or their addresses, for a caller that keeps them), and Finish
// cuts the queue into steps at the points where work of one band reads what another band's work wrote:
// a draw reading a texture copied earlier in the step, a copy over an earlier one's bytes, a copy whose
// rows read other bands (a vertical filter, block rows straddling bands: it is a step of its own, made
// in parts of its output, its clear left to the next), and more textures than the shared decodes hold.
// Within a step each thread owns every thread-count-th pair of bands from its own and goes through the
// whole step on half of those not yet taken at a time; once its own are taken, it takes, one at a time,
// the last not yet taken of the thread with the most left, so a thread slowed by other work on the host
// draws fewer, and a quiet host keeps each thread on the same rows from step to step. A band's bytes do
// not depend on which thread draws it or when, so they are the same whatever the number of threads and
// who takes what; a thread goes on to the next step once every band of this one is done. What does not
// depend on the rows is done once: the first thread to reach a draw prepares it (its textures decoded
// into decodes all threads share, its vertices transformed and clipped, its triangles culled), the
// others draw their bands of what it prepared. Each thread sees the frame buffer through a view with
// the pixel format its band has come to. A queue of one small draw is drawn by the thread that finishes
// it; the others look a while for the next queue of a frame, and for the next frame's while frames
// come back to back, before they sleep. Whoever reads the frame buffer, the images copies write or the
// pixel count calls Finish first.
class RasterBands {
public:
    RasterBands() : textures(&RasterBands::InUseFrom, this, &RasterBands::SplitAmongWaiting) { Resize(1); }
    ~RasterBands() { Stop(); }
    RasterBands(const RasterBands&) = delete;
    RasterBands& operator=(const RasterBands&) = delete;

    u32 Threads() const { return threads; }

    void Resize(u32 count) {
        count = std::clamp<u32>(count, 1, kMaxRasterThreads);
        if (threads != 0 && count == threads) return;
        ++pixelChanges;
        Stop();
        // The counts carry over: they are the device's since start-up.
        const u64 pixelsBefore = Pixels(), trianglesBefore = Triangles();
        one.reset();
        bands.clear();
        views.clear();
        scratches.clear();
        threads = count;
        if (count == 1) {
            one = MakeHost<GxRasterizer>();
        } else {
            for (u32 part = 0; part < count; ++part) {
                bands.push_back(HostPtr<GxBandRasterizer>(new (HostMemory<GxBandRasterizer>().allocate(1)) GxBandRasterizer(textures)));
                views.push_back(HostPtr<GxEfb>(new (HostMemory<GxEfb>().allocate(1)) GxEfb(GxEfb::View{})));
                scratches.push_back(MakeHost<Scratch>());
            }
        }
        textures.Invalidate();
        lastCopy.reset();
        knownClear.reset();
        basePixels = pixelsBefore;
        baseTriangles = trianglesBefore;
        bandTriangles = 0;
        quit.store(false, std::memory_order_relaxed);
        for (u32 part = 1; part < count; ++part) {
            workers.emplace_back([this, part, from = generation.load(std::memory_order_relaxed)] { Work(part, from); });
        }
    }

    void Draw(GxEfb& target, const GxState& state, u8 primitive, const GxVertex* vertices, u32 count) {
        ++pixelChanges;
        lastCopy.reset();
        knownClear.reset();
        if (Threads() == 1) {
            one->Draw(target, state, primitive, vertices, count);
            return;
        }
        efb = &target;
        Job job{Job::Kind::Draw, primitive, false, State(state), static_cast<u32>(queued.size()), count, {}};
        job.invalidate = invalidate;
        invalidate = false;
        job.prepared = draws++;
        if (callerKeeps) {
            job.vertices = vertices;
        } else {
            queued.insert(queued.end(), vertices, vertices + count);
        }
        jobs.push_back(job);
    }

    // The copies, each giving its result as it is queued (its state and destination decide it). A copy
    // the same as the last one made, with nothing written since to the frame buffer or by anyone else to
    // console memory, would write the bytes its target holds: it is not made again.
    // A copy's clear of pixels that hold its values already is left out.
    GxCopyResult CopyTex(GxEfb& target, const GxState& state, u32 dest, bool clear) {
        ++pixelChanges;
        if (Repeats(target, Job::Kind::CopyTex, state, dest, clear)) return GxCopyResult::Done;
        const bool clears = clear && !CopyClearMade(target, state, state.texCopySrc);
        const GxCopyResult result = Threads() == 1 ? GxCopyTex(target, state, dest, clears) : QueueCopy(target, Job::Kind::CopyTex, state, dest, clears);
        MadeCopy(target, Job::Kind::CopyTex, state, dest, clear, result);
        return result;
    }
    GxCopyResult CopyDisp(GxEfb& target, const GxState& state, u32 dest, bool clear) {
        ++pixelChanges;
        if (Repeats(target, Job::Kind::CopyDisp, state, dest, clear)) return GxCopyResult::Done;
        const bool clears = clear && !CopyClearMade(target, state, state.dispCopySrc);
        const GxCopyResult result = Threads() == 1 ? GxCopyDisp(target, state, dest, clears) : QueueCopy(target, Job::Kind::CopyDisp, state, dest, clears);
        MadeCopy(target, Job::Kind::CopyDisp, state, dest, clear, result);
        return result;
    }
    // Copies not made because they repeated the last, and clears found made (since start-up).
    u64 RepeatsSkipped() const { return repeatsSkipped; }
    u64 ClearsFoundMade() const { return clearsFoundMade; }
    // Counts the calls that may have changed a frame buffer's pixels (draws, clears, copies, the frame
    // buffer taken; not a pixel format, which keeps what is stored): unchanged, they are as they were.
    u64 PixelChanges() const { return pixelChanges; }
    // The processor may write console memory or the frame buffer from here on (the GPU's run has ended,
    // a callback runs, someone takes the frame buffer), or the device put bytes back itself: no copy
    // made before is known to be in its target still.
    void MemoryMayChange() { lastCopy.reset(); }
    // The frame buffer is handed to the caller, who may write its pixels.
    void FrameBufferTaken() {
        ++pixelChanges;
        lastCopy.reset();
        knownClear.reset();
    }

    void Clear(GxEfb& target, u32 left, u32 top, u32 width, u32 height, u32 rgba, u32 z) {
        ++pixelChanges;
        lastCopy.reset();
        if (ClearMade(target, left, top, width, height, rgba, z)) return;
        if (Threads() == 1) {
            target.Clear(left, top, width, height, rgba, z);
            return;
        }
        efb = &target;
        jobs.push_back(Job{Job::Kind::Clear, 0, false, 0, 0, 0, {left, top, width, height, rgba, z}});
    }

    void SetPixelFormat(GxEfb& target, u32 format) {
        lastCopy.reset();
        knownClear.reset();
        if (Threads() == 1 || jobs.empty()) {
            Finish();
            target.SetPixelFormat(format);
            return;
        }
        efb = &target;
        jobs.push_back(Job{Job::Kind::PixelFormat, 0, false, 0, 0, 0, {format}});
        queuedFormat = format;
    }
    // The pixel format `target` has once the queue is drawn, known without drawing it.
    u32 PixelFormatAfter(const GxEfb& target) const { return queuedFormat.value_or(target.PixelFormat()); }

    // The state a draw names by address may have changed since the last one queued.
    void StateChanged() { stateChanged = true; }
    // The states and vertices given outlive the queue (a recorded frame's): named, not copied.
    void CallerKeeps(bool keeps) {
        Finish();
        callerKeeps = keeps;
    }

    // Console memory made to hold bytes kept elsewhere (a recorded frame's images and palettes) before
    // the work queued after it reads or writes it: in pieces any thread takes, each written only where
    // it differs (a replayed frame's memory is mostly as the last replay left it).
    void Restore(GxEfb& target, u8* host, const u8* bytes, u64 size) {
        if (size == 0) return;
        lastCopy.reset();
        if (Threads() == 1) {
            RestorePiece(host, bytes, size);
            return;
        }
        efb = &target;
        // Bytes that an earlier entry of the job also writes go in a job of their own, after it.
        const auto meets = [&](const Restored& r) { return r.host < host + size && host < r.host + r.size; };
        if (jobs.empty() || jobs.back().kind != Job::Kind::Restore ||
            std::any_of(restores.begin() + jobs.back().first, restores.end(), meets)) {
            jobs.push_back(Job{Job::Kind::Restore, 0, false, 0, static_cast<u32>(restores.size()), 0, {}});
        }
        ++jobs.back().count;
        restores.push_back(Restored{host, bytes, size, 0});
    }

    // With bands the decodes are forgotten before the next draw is prepared.
    void InvalidateTextures() {
        if (Threads() == 1) {
            one->InvalidateTextures();
        } else {
            invalidate = true;
        }
    }

    // `frameEnd`: the frame is whole, and the threads sleep at once after this queue instead of looking
    // a while for the next.
    void Finish(bool frameEnd = false) {
        if (jobs.empty()) return;
        Plan();
        if (!DrawnAlone()) {
            for (auto& view : views) view->ViewOf(*efb);
            sleepAfter.store(frameEnd, std::memory_order_relaxed);
            working.store(Threads() - 1, std::memory_order_relaxed);
            generation.fetch_add(1, std::memory_order_release);
            generation.notify_all();
            Replay(0);
            AwaitChange(working, [](u32 left) { return left == 0; }, std::chrono::microseconds{0});
            efb->SetPixelFormat(endFormat);
        }
        for (u32 d = 0; d < draws; ++d) bandTriangles += prepared[d]->Triangles();
        stampBase += jobs.size();
        queuedFormat.reset();
        jobs.clear();
        states.clear();
        stateCopies.clear();
        queued.clear();
        restores.clear();
        draws = 0;
        lastState = nullptr;
    }

    u64 Pixels() {
        Finish();
        u64 pixels = basePixels;
        if (one) pixels += one->PixelsWritten();
        for (auto& b : bands) pixels += b->PixelsWritten();
        return pixels;
    }
    u64 Triangles() {
        Finish();
        return baseTriangles + bandTriangles + (one ? one->TrianglesDrawn() : 0);
    }
    // A draw made again over what it drew (after the clears under it) counts once.
    void Uncount(u64 pixels, u64 triangles) {
        basePixels -= pixels;
        baseTriangles -= triangles;
    }

private:
    struct Job {
        enum class Kind : u8 { Draw, CopyTex, CopyDisp, Clear, PixelFormat, Restore };
        Kind kind;
        u8 primitive;
        bool clear;
        u32 state, first, count;  // a restore: its entries of `restores`
        u32 arg[6];  // copy destination; clear rectangle, colour and depth; pixel format
        bool invalidate = false;  // a draw: the decodes are forgotten before it is prepared
        bool owned = false;       // a copy each of whose output rows reads rows of one band only
        bool skip = false;        // a pixel format that changes nothing
        u32 prepared = 0;         // a draw's entry of `prepared`
        u32 after = 0;            // the jobs before it that its shared work waits for (a copy it reads, + 1)
        const GxVertex* vertices = nullptr;  // a draw's, kept by the caller (else `first` in `queued`)
    };
    const GxVertex* VerticesOf(const Job& job) const { return job.vertices != nullptr ? job.vertices : queued.data() + job.first; }
    // Jobs with no state of their own (clears, pixel formats, restores) read this one.
    const GxState& StateOf(const Job& job) const {
        static const GxState kNone{};
        return job.kind == Job::Kind::Draw || job.kind == Job::Kind::CopyTex || job.kind == Job::Kind::CopyDisp ? *states[job.state] : kNone;
    }

    GxCopyResult QueueCopy(GxEfb& target, Job::Kind kind, const GxState& state, u32 dest, bool clear) {
        efb = &target;
        jobs.push_back(Job{kind, 0, clear, State(state), 0, 0, {dest}});
        return kind == Job::Kind::CopyTex ? GxCopyTexResult(state, dest) : GxCopyDispResult(state, dest);
    }

    // The last copy made, while what it read and wrote is known to be as it left them.
    struct LastCopy {
        const GxEfb* efb;
        Job::Kind kind;
        u32 dest;
        GxState state;
    };
    bool Repeats(const GxEfb& target, Job::Kind kind, const GxState& state, u32 dest, bool clear) {
        // A clearing copy is always made: its clear is the point.
        if (clear || !lastCopy || lastCopy->efb != &target || lastCopy->kind != kind || lastCopy->dest != dest ||
            !SameCopyRegisters(lastCopy->state, state)) {
            return false;
        }
        ++repeatsSkipped;
        return true;
    }
    void MadeCopy(const GxEfb& target, Job::Kind kind, const GxState& state, u32 dest, bool clear, GxCopyResult result) {
        // A clear changes the pixels a copy after it reads.
        if (clear || result != GxCopyResult::Done) {
            lastCopy.reset();
            return;
        }
        lastCopy.emplace(LastCopy{&target, kind, dest, state});
    }

    // The pixels the last clear filled (as GxEfb::Clear bounds them) while nothing has drawn or been
    // written on them and the pixel format is the same.
    struct KnownClear {
        const GxEfb* efb;
        u32 left, top, right, bottom;
        u32 rgba, z;
    };
    // Whether a clear of these pixels to these values finds them so; else they become the known clear.
    bool ClearMade(const GxEfb& target, u32 left, u32 top, u32 width, u32 height, u32 rgba, u32 z) {
        const u32 right = static_cast<u32>(std::min<u64>(kEfbWidth, u64{left} + width));
        const u32 bottom = static_cast<u32>(std::min<u64>(kEfbHeight, u64{top} + height));
        if (left >= right || top >= bottom) return false;
        z &= 0xFFFFFF;
        const KnownClear& k = knownClear.value_or(KnownClear{});
        if (knownClear && k.efb == &target && k.rgba == rgba && k.z == z && k.left <= left && k.top <= top && k.right >= right && k.bottom >= bottom) {
            ++clearsFoundMade;
            return true;
        }
        knownClear.emplace(KnownClear{&target, left, top, right, bottom, rgba, z});
        return false;
    }
    bool CopyClearMade(const GxEfb& target, const GxState& state, const u16 rect[4]) {
        return ClearMade(target, rect[0], rect[1], rect[2], rect[3], state.copyClearColour, state.copyClearZ);
    }

    struct Restored {
        u8* host;
        const u8* bytes;
        u64 size;
        u32 firstPiece;  // its first piece among its job's
    };
    static constexpr u64 kRestorePiece = 64u << 10;
    static void RestorePiece(u8* host, const u8* bytes, u64 size) {
        if (std::memcmp(host, bytes, size) != 0) std::memcpy(host, bytes, size);
    }
    // Piece `unit` of a restore job.
    void RestoreUnit(const Job& job, u32 unit) {
        const Restored* first = restores.data() + job.first;
        const Restored& r = *(std::upper_bound(first, first + job.count, unit, [](u32 u, const Restored& e) { return u < e.firstPiece; }) - 1);
        const u64 at = u64{unit - r.firstPiece} * kRestorePiece;
        RestorePiece(r.host + at, r.bytes + at, std::min(kRestorePiece, r.size - at));
    }

    // Jobs [first, end) of the queue, each band through all of them before the next step begins.
    struct Step {
        u32 first = 0, end = 0;
        u32 units = 1;            // bands 0 to units - 1, or the parts of a copy made alone
        u32 format = 0;           // the pixel format at its first job
        bool copyAlone = false;   // job `first`'s copy, in parts of its output rows (its clear comes after)
        bool clearFirst = false;  // job `first` was copied by the step before: only its clear is left
        u32 ownedAt = 0;          // its threads' bands in `owned` and `ownList` (bands, not a copy alone)
    };
    // A step's bands (or parts) taken and done, on a line of their own.
    struct alignas(64) StepCount {
        std::atomic<u32> next{0}, done{0};
    };
    // A thread's own bands of a step, `ownList[at]` on: those from `span`'s low half to its high half are
    // not taken yet. Its thread takes them from the front, the others from the back.
    struct alignas(64) Owned {
        std::atomic<u32> span{0};
        u32 at = 0;
    };
    // All the bands of the frame buffer: one in GxBands{band, kBands} is band `band` alone.
    static constexpr u32 kBands = (kEfbHeight + kEfbBandRows - 1) / kEfbBandRows;
    static_assert(kBands <= 64, "a thread's bands are bits of a 64-bit set");
    // The decodes a step may bind, of the shared ones: every draw of a step keeps its decodes until
    // every band has drawn it, and a draw binds at most 12 more.
    static constexpr u32 kStepTextures = 48;

    // A queue of one draw is prepared here, and a small one drawn here too, every band by this thread:
    // most queues are one small draw (the processor's each flush), which costs less than waking the others.
    bool DrawnAlone() {
        if (jobs.size() != 1 || jobs[0].kind != Job::Kind::Draw) return false;
        const Job& job = jobs[0];
        GxPreparedDraw& draw = *prepared[job.prepared];
        GxBandRasterizer& raster = *bands[0];
        if (job.invalidate) textures.Invalidate();
        preparing = 0;
        inUseFirst = 0;
        claims[0].store(kPreparing, std::memory_order_relaxed);
        raster.Prepare(*efb, StateOf(job), job.primitive, VerticesOf(job), job.count, stampBase + 1, draw);
        drawBands[0] = draw.Bands();
        claims[0].store(kPrepared, std::memory_order_relaxed);
        if (draw.BoxPixels() >= kAlonePixels) return false;
        raster.DrawBands(0, 1);
        raster.Draw(*efb, StateOf(job), draw);
        return true;
    }
    static constexpr u64 kAlonePixels = 16384;

    // A wait within a queue is for threads drawing the same queue: it spins a little, then gives its turn
    // to whoever wants the core for about a frame (a turn takes 1-1.5 us here) before it sleeps. A thread
    // asleep is woken late, most of all on a virtual machine, where the host has to wake the idle
    // processor; and the waits that outlast a spin are mostly another thread's lag, from a fraction of a
    // millisecond to a few, whenever its processor is slowed by other work on the host.
    static constexpr u32 kSpins = 512, kTurns = 4096;
    static constexpr std::chrono::microseconds kLook{30};

    // The oldest draw stamp a thread may still be drawing: shared decodes of earlier draws may be
    // replaced. Prepares run within a step, and every band of the steps before is done.
    static u64 InUseFrom(void* context) {
        const RasterBands& r = *static_cast<const RasterBands*>(context);
        return r.stampBase + 1 + r.inUseFirst;
    }

    u32 State(const GxState& state) {
        if (stateChanged || &state != lastState || states.empty()) {
            if (callerKeeps) {
                states.push_back(&state);
            } else {
                // Each copy in storage of its own, which later copies do not move.
                stateCopies.emplace_back(state);
                states.push_back(&stateCopies.back());
            }
            lastState = &state;
            stateChanged = false;
        }
        return static_cast<u32>(states.size() - 1);
    }

    // What each copy and each draw's images wait for, by the console memory copies write and draws read
    // (their maps' levels and palettes), the steps that keep those waits, and who owns each step's bands.
    void Plan() {
        ResetClaims();
        PlanSteps();
        if (counts.size() < steps.size()) counts = std::vector<StepCount, HostMemory<StepCount>>(steps.size() * 2);
        for (size_t k = 0; k < steps.size(); ++k) {
            counts[k].next.store(0, std::memory_order_relaxed);
            counts[k].done.store(0, std::memory_order_relaxed);
        }
        HandOutBands();
    }
    void ResetClaims() {
        if (claims.size() < jobs.size()) claims = std::vector<std::atomic<u32>, HostMemory<std::atomic<u32>>>(jobs.size() * 2);
        if (drawBands.size() < jobs.size()) drawBands.resize(jobs.size() * 2);
        for (size_t k = 0; k < jobs.size(); ++k) claims[k].store(0, std::memory_order_relaxed);
        while (prepared.size() < draws) prepared.push_back(MakeHost<GxPreparedDraw>());
    }
    // The last copy so far that wrote a byte of `span`, as a count of jobs to wait for.
    u32 AfterCopiesOf(const Span& span) const {
        u32 count = 0;
        for (const auto& [written, job] : copies) {
            if (written.Meets(span.begin, span.end)) count = std::max(count, job + 1);
        }
        return count;
    }
    // The same for a texture copy, by the bytes both write: the tiles of one image, each writing its own
    // part of every block row, wait for nobody; an owned copy made the same way as an earlier one writes
    // each byte in the same band as it did, after it.
    u32 AfterCopiesOver(const Rows& rows, const Job& copy) const {
        u32 count = 0;
        for (const auto& [written, job] : copies) {
            if (written.Meets(rows) && !SameOwnedCopy(copy, jobs[job])) count = std::max(count, job + 1);
        }
        return count;
    }
    // What a draw's maps (`maps` of state `s`: their images and palettes) wait for.
    u32 AfterCopiesRead(const GxState& s, u32 maps) const {
        u32 count = 0;
        for (u32 m = 0; m < 8 && !copies.empty(); ++m) {
            if ((maps & (1u << m)) == 0) continue;
            const GXTexObj& obj = s.texMap[m];
            count = std::max(count, AfterCopiesOf({obj.imagePhys, u64{obj.imagePhys} + TextureBytes(obj)}));
            if (obj.format == GX_TF_C4 || obj.format == GX_TF_C8 || obj.format == GX_TF_C14X2) {
                // The palette as binding a map finds it.
                const GXTlutObj& tlut = s.tlut[obj.tlutName < 20 ? obj.tlutName : 0];
                count = std::max(count, AfterCopiesOf({tlut.tablePhys, u64{tlut.tablePhys} + u64{tlut.entries} * 2}));
            }
        }
        return count;
    }
    // A restore's pieces, numbered from its first memory span on; how many it has.
    u32 NumberRestorePieces(const Job& job) {
        u32 pieces = 0;
        for (u32 r = job.first; r < job.first + job.count; ++r) {
            restores[r].firstPiece = pieces;
            pieces += static_cast<u32>((restores[r].size + kRestorePiece - 1) / kRestorePiece);
        }
        return pieces;
    }
    // The queue cut into steps wherever a job waits for one before it in the step, or a step's draws would
    // bind more textures than the shared decodes hold.
    void PlanSteps() {
        copies.clear();
        // A pixel format the frame buffer already has, or one the next job replaces, changes nothing.
        u32 format = efb->PixelFormat();
        steps.clear();
        stepTextures.clear();
        Step step{0, 0, 1, format};
        u32 lastRow = 0, boundTextures = 0;
        const auto close = [&](u32 end) {
            step.end = end;
            if (step.end > step.first) {
                step.units = lastRow / kEfbBandRows + 1;
                steps.push_back(step);
            }
            step = Step{end, end, 1, format};
            lastRow = 0;
            boundTextures = 0;
            stepTextures.clear();
        };
        const auto rows = [&](s64 top, s64 height) {
            if (height > 0 && top < s64{kEfbHeight}) lastRow = std::max<u32>(lastRow, static_cast<u32>(std::clamp<s64>(top + height - 1, 0, kEfbHeight - 1)));
        };
        // Job `k`'s copy as a step of its own in `parts`, every band done before it and none going on
        // until all of it is made; its clear begins the next step.
        const auto alone = [&](u32 k, u32 parts) {
            close(k);
            steps.push_back(Step{k, k + 1, parts, format, true, false, 0});
            step.clearFirst = true;
        };
        // Whether a job that waits for the first `afterJob` jobs must begin a step.
        const auto waits = [&](u32 afterJob) { return afterJob > step.first + (step.clearFirst ? 1u : 0u); };
        for (size_t k = 0; k < jobs.size(); ++k) {
            Job& job = jobs[k];
            const GxState& s = StateOf(job);
            switch (job.kind) {
                case Job::Kind::Restore:
                    // A step of its own: what comes before may read the old bytes, what comes after the new.
                    alone(static_cast<u32>(k), NumberRestorePieces(job));
                    step = Step{static_cast<u32>(k) + 1, static_cast<u32>(k) + 1, 1, format};
                    break;
                case Job::Kind::PixelFormat: {
                    const bool replaced = k + 1 < jobs.size() && jobs[k + 1].kind == Job::Kind::PixelFormat;
                    job.skip = replaced || job.arg[0] == format;
                    if (!job.skip) format = job.arg[0];
                    break;
                }
                case Job::Kind::Draw: {
                    const u32 maps = GxRasterizer::MapsRead(s);
                    job.after = AfterCopiesRead(s, maps);
                    if (waits(job.after)) close(static_cast<u32>(k));
                    if (job.invalidate) stepTextures.clear();
                    const u32 fresh = FreshTextures(s, maps);
                    if (boundTextures + fresh > kStepTextures) {
                        // The new step binds every texture the draw reads, not only those the last lacked.
                        close(static_cast<u32>(k));
                        boundTextures = FreshTextures(s, maps);
                    } else {
                        boundTextures += fresh;
                    }
                    const Rect writable = WritableRect(s);
                    rows(writable.t, writable.b - writable.t);
                    break;
                }
                case Job::Kind::CopyTex: {
                    const Rows written = TexCopyRows(s, job.arg[0]);
                    job.owned = OwnedRows(s) && GxCopyTexResult(s, job.arg[0]) == GxCopyResult::Done;
                    job.after = AfterCopiesOver(written, job);
                    copies.emplace_back(written, static_cast<u32>(k));
                    if (job.owned) {
                        if (waits(job.after)) close(static_cast<u32>(k));
                        rows(s.texCopySrc[1], s.texCopySrc[3]);
                    } else {
                        alone(static_cast<u32>(k), 4 * Threads());
                        if (job.clear) rows(s.texCopySrc[1], s.texCopySrc[3]);
                    }
                    break;
                }
                case Job::Kind::CopyDisp: {
                    const u32 bytes = DispCopyBytes(s);
                    copies.emplace_back(Rows::Of(job.arg[0], bytes, bytes, 1), static_cast<u32>(k));
                    // Unfiltered, each output row reads one row of the frame buffer.
                    job.owned = s.copyFilterVF == 0;
                    if (job.owned) {
                        rows(s.dispCopySrc[1], s.dispCopySrc[3]);
                    } else {
                        alone(static_cast<u32>(k), std::min<u32>(u32{s.dispCopySrc[1]} + s.dispCopySrc[3], kEfbHeight - 1) / kEfbBandRows + 1);
                        if (job.clear) rows(s.dispCopySrc[1], s.dispCopySrc[3]);
                    }
                    break;
                }
                case Job::Kind::Clear: rows(job.arg[1], job.arg[3]); break;
            }
        }
        close(static_cast<u32>(jobs.size()));
        endFormat = format;
    }
    // Each thread owns every Threads()-th pair of bands from its own, or, with a seed, the bands a shuffle
    // of its own gives it (some threads none), in a shuffled order. A pair taken together is one pass over
    // the step's draws: each triangle is set up, and its texel rows lerped at the pass's first rows, once
    // for both, while work gathered in a few rows still goes to several.
    void HandOutBands() {
        const u32 seed = gBandOrder.load(std::memory_order_relaxed);
        if (owned.size() < steps.size() * Threads()) owned = std::vector<Owned, HostMemory<Owned>>(steps.size() * Threads() * 2);
        ownList.clear();
        u64 x = seed;
        const auto next = [&] {
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<u32>(x >> 33);
        };
        for (Step& st : steps) {
            if (st.copyAlone) continue;
            st.ownedAt = static_cast<u32>(&st - steps.data()) * Threads();
            u32 owners[kBands];
            for (u32 band = 0; band < st.units; ++band) owners[band] = seed == 0 ? band / 2 % Threads() : next() % Threads();
            for (u32 t = 0; t < Threads(); ++t) {
                Owned& own = owned[st.ownedAt + t];
                own.at = static_cast<u32>(ownList.size());
                for (u32 band = 0; band < st.units; ++band) {
                    if (owners[band] == t) ownList.push_back(static_cast<u8>(band));
                }
                const u32 count = static_cast<u32>(ownList.size()) - own.at;
                for (u32 u = count; seed != 0 && u > 1; --u) std::swap(ownList[own.at + u - 1], ownList[own.at + next() % u]);
                own.span.store(count << 16, std::memory_order_relaxed);
            }
        }
    }
    // How many of the textures a draw reads are not yet bound in the step (`stepTextures` keeps them).
    u32 FreshTextures(const GxState& s, u32 maps) {
        u32 fresh = 0;
        for (u32 m = 0; m < 8; ++m) {
            if ((maps & (1u << m)) == 0) continue;
            const GXTexObj& obj = s.texMap[m];
            const GXTlutObj& tlut = s.tlut[obj.tlutName < 20 ? obj.tlutName : 0];
            const auto same = [&](const std::pair<GXTexObj, GXTlutObj>& t) {
                return t.first.imagePhys == obj.imagePhys && std::memcmp(&t.first, &obj, sizeof obj) == 0 && std::memcmp(&t.second, &tlut, sizeof tlut) == 0;
            };
            if (std::none_of(stepTextures.begin(), stepTextures.end(), same)) {
                stepTextures.emplace_back(obj, tlut);
                ++fresh;
            }
        }
        return fresh;
    }

    bool SameOwnedCopy(const Job& a, const Job& b) const {
        const GxState &s = StateOf(a), &t = StateOf(b);
        return a.kind == Job::Kind::CopyTex && b.kind == Job::Kind::CopyTex && a.owned && b.owned && a.arg[0] == b.arg[0] &&
               std::equal(s.texCopySrc, s.texCopySrc + 4, t.texCopySrc) && std::equal(s.texCopyDst, s.texCopyDst + 4, t.texCopyDst);
    }

    // Whether each block row of a texture copy reads rows of one band only: no vertical filter that
    // weighs other rows, and block rows that do not straddle bands.
    static bool OwnedRows(const GxState& s) {
        const bool depth = TexCopyPlanes(s) == kDepth;
        const bool filtered = s.copyFilterVF != 0 && !depth && !IdentityFilter(s);
        const u32 rows = s.texCopyDst[3] != 0 ? 8 : 4;
        return !filtered && s.texCopySrc[1] % rows == 0 && u32{s.texCopySrc[1]} + s.texCopySrc[3] <= kEfbHeight;
    }
    // The vertical filter's weights leave each row as it is (the disabled set).
    static bool IdentityFilter(const GxState& s) {
        return u32{s.vfilter[0]} + s.vfilter[1] == 0 && u32{s.vfilter[5]} + s.vfilter[6] == 0 && u32{s.vfilter[2]} + s.vfilter[3] + s.vfilter[4] == 64;
    }

    // Bands [band, endBand)'s part of an owned texture copy: the block rows whose source rows lie in
    // them, made as a copy of those rows alone into the image's block rows there (the same bytes: whole
    // block rows, no filter reading rows about them). Block row r reads band top / 16 + (offset + r) / perBand.
    // With `clear`, its clear of the source rectangle's rows in the bands too, each row behind the copy's
    // read of it: no other band reads them.
    void OwnedCopy(u32 thread, u32 band, u32 endBand, GxEfb& target, u32 state, u32 dest, bool clear) {
        const GxState& s = *states[state];
        const u32 rows = s.texCopyDst[3] != 0 ? 8 : 4;
        const u32 top = s.texCopySrc[1], perBand = kEfbBandRows / rows, offset = top % kEfbBandRows / rows;
        const CopyBlock block = TexCopyBlock(s.texCopyDst[2]);
        const u32 dstW = std::min<u32>(s.texCopyDst[0], 1024);
        const u32 outH = std::min<u32>(std::min<u32>(s.texCopyDst[1], 1024), rows == 8 ? s.texCopySrc[3] / 2u : s.texCopySrc[3]);
        const u32 clearTop = std::max(top, band * kEfbBandRows), clearBottom = std::min(top + s.texCopySrc[3], endBand * kEfbBandRows);
        const auto clearOnly = [&] {
            if (clear && clearTop < clearBottom) {
                target.Clear(s.texCopySrc[0], clearTop, s.texCopySrc[2], clearBottom - clearTop, s.copyClearColour, s.copyClearZ & 0xFFFFFF);
            }
        };
        band = std::max(band, top / kEfbBandRows);
        if (endBand <= band || block.bytes == 0 || outH == 0) return clearOnly();
        const u32 from = band == top / kEfbBandRows ? 0 : (band - top / kEfbBandRows) * perBand - offset;
        const u32 to = std::min((endBand - top / kEfbBandRows) * perBand - offset, (outH + 3) / 4);
        if (from >= to) return clearOnly();
        // The thread's copy of the state, made once a queue's state.
        Scratch& scratch = *scratches[thread];
        if (scratch.queue != stampBase || scratch.index != state) {
            scratch.state = s;
            scratch.queue = stampBase;
            scratch.index = state;
        }
        GxState& part = scratch.state;
        // The identity filter reads the rows about each; without it the copy reads its own alone.
        if (TexCopyPlanes(s) != kDepth) part.copyFilterVF = 0;
        const u32 height = std::min(outH - 4 * from, 4 * (to - from));
        part.texCopySrc[1] = static_cast<u16>(top + from * rows);
        part.texCopySrc[3] = static_cast<u16>(rows == 8 ? 2 * height : height);
        part.texCopyDst[1] = height;
        const u32 at = dest + from * ((dstW + block.bw - 1) / block.bw) * block.bytes;
        // The image is read by whichever thread prepares a draw of it: mostly it holds this copy's bytes.
        if (clear && clearTop < clearBottom) {
            GxCopyTexClearing(target, part, at, clearTop, clearBottom, GxCopyStores::Differing);
        } else {
            GxCopyTexBands(target, part, at, GxBands{}, GxCopyStores::Differing);
        }
    }

    // Waits until `value` is at least `least`: a short spin first, for the others that are only a little
    // behind, then turns given to others, then a wait on the value itself (kTurns).
    static void WaitFor(const std::atomic<u32>& value, u32 least) {
        if (value.load(std::memory_order_acquire) >= least) return;
        for (u32 spin = 0; spin < kSpins; ++spin) {
#if defined(__SSE2__)
            _mm_pause();
#endif
            if (value.load(std::memory_order_acquire) >= least) return;
        }
        // Then a while giving the core to whoever wants it, on a busy machine often the thread waited for.
        for (u32 turn = 0; turn < kTurns; ++turn) {
            std::this_thread::yield();
            if (value.load(std::memory_order_acquire) >= least) return;
        }
        for (u32 seen = value.load(std::memory_order_acquire); seen < least; seen = value.load(std::memory_order_acquire)) {
            value.wait(seen, std::memory_order_acquire);
        }
    }
    // A draw's claim: unclaimed, being prepared, being prepared with pieces for the waiting to take, prepared.
    static constexpr u32 kPreparing = 1, kPieces = 2, kPrepared = 3;

    // Until draw `k` is prepared, taking pieces of its decodes while they are offered.
    void WaitPrepared(u32 k) {
        std::atomic<u32>& claim = claims[k];
        for (;;) {
            u32 seen = claim.load(std::memory_order_acquire);
            for (u32 spin = 0; seen == kPreparing && spin < kSpins; ++spin) {
#if defined(__SSE2__)
                _mm_pause();
#endif
                seen = claim.load(std::memory_order_acquire);
            }
            for (u32 turn = 0; seen == kPreparing && turn < kTurns; ++turn) {
                std::this_thread::yield();
                seen = claim.load(std::memory_order_acquire);
            }
            if (seen == kPrepared) return;
            if (seen == kPreparing) {
                claim.wait(kPreparing, std::memory_order_acquire);
                continue;
            }
            // Pieces on offer: the preparer takes the offer back only once nobody is inside it.
            pieces.inside.fetch_add(1, std::memory_order_seq_cst);
            if (claim.load(std::memory_order_seq_cst) == kPieces) TakePieces();
            pieces.inside.fetch_sub(1, std::memory_order_release);
            SpinUntil([&] { return claim.load(std::memory_order_acquire) != kPieces; });
        }
    }
    void TakePieces() {
        for (u32 piece = pieces.next.fetch_add(1, std::memory_order_relaxed); piece < pieces.count;
             piece = pieces.next.fetch_add(1, std::memory_order_relaxed)) {
            pieces.run(pieces.context, piece);
            pieces.finished.fetch_add(1, std::memory_order_release);
        }
    }
    // The draw being prepared offers the pieces of a decode to the threads waiting for it, takes them
    // too, and goes on once all are made.
    static void SplitAmongWaiting(void* self, u32 count, void (*run)(void*, u32), void* context) {
        RasterBands& r = *static_cast<RasterBands*>(self);
        std::atomic<u32>& claim = r.claims[r.preparing];
        Pieces& p = r.pieces;
        p.run = run;
        p.context = context;
        p.count = count;
        p.next.store(0, std::memory_order_relaxed);
        p.finished.store(0, std::memory_order_relaxed);
        claim.store(kPieces, std::memory_order_seq_cst);
        claim.notify_all();
        r.TakePieces();
        SpinUntil([&] { return p.finished.load(std::memory_order_acquire) == count; });
        claim.store(kPreparing, std::memory_order_seq_cst);
        SpinUntil([&] { return p.inside.load(std::memory_order_seq_cst) == 0; });
    }
    // For what others finish within a piece's time: a spin, then turns given to whoever holds the core.
    template <typename Until>
    static void SpinUntil(Until until) {
        for (u32 spin = 0; !until(); ++spin) {
            if (spin < kSpins) {
#if defined(__SSE2__)
                _mm_pause();
#endif
            } else {
                std::this_thread::yield();
            }
        }
    }

    // Every step in turn: this thread's own bands first, then bands other threads own and have not
    // come to yet, then the wait for all of them. A copy made alone goes in parts any thread takes.
    void Replay(u32 part) {
        for (u32 k = 0; k < steps.size(); ++k) {
            const Step& step = steps[k];
            StepCount& count = counts[k];
            if (step.copyAlone) {
                // With a seed, last first.
                const bool reversed = gBandOrder.load(std::memory_order_relaxed) != 0;
                for (u32 unit = count.next.fetch_add(1, std::memory_order_relaxed); unit < step.units;
                     unit = count.next.fetch_add(1, std::memory_order_relaxed)) {
                    RunUnit(part, step, 0, reversed ? step.units - 1 - unit : unit);
                    Finished(count, step, 1);
                }
            } else {
                for (u64 mine = TakeOwn(step, part); mine != 0; mine = TakeOwn(step, part)) {
                    RunUnit(part, step, mine, 0);
                    Finished(count, step, static_cast<u32>(std::popcount(mine)));
                }
                for (u32 band = TakeOther(step, part); band < kBands; band = TakeOther(step, part)) {
                    RunUnit(part, step, u64{1} << band, 0);
                    Finished(count, step, 1);
                }
            }
            WaitFor(count.done, step.units);
        }
    }
    static void Finished(StepCount& count, const Step& step, u32 units) {
        if (count.done.fetch_add(units, std::memory_order_acq_rel) + units == step.units) count.done.notify_all();
    }

    // The next of this thread's own bands of a step: half of those left, so that while it draws them the
    // rest are there for a thread that has finished its own; with a seed, one at a time.
    u64 TakeOwn(const Step& step, u32 part) {
        Owned& own = owned[step.ownedAt + part];
        u32 span = own.span.load(std::memory_order_relaxed);
        for (;;) {
            const u32 front = span & 0xFFFF, back = span >> 16;
            if (front >= back) return 0;
            const u32 take = gBandOrder.load(std::memory_order_relaxed) != 0 ? 1 : (back - front + 1) / 2;
            if (own.span.compare_exchange_weak(span, span + take, std::memory_order_relaxed)) {
                u64 mask = 0;
                for (u32 i = front; i < front + take; ++i) mask |= u64{1} << ownList[own.at + i];
                return mask;
            }
        }
    }
    // The last band not yet taken of the thread with the most left (kBands when none is left).
    u32 TakeOther(const Step& step, u32 part) {
        for (;;) {
            u32 victim = part, most = 0;
            for (u32 t = 0; t < Threads(); ++t) {
                const u32 span = owned[step.ownedAt + t].span.load(std::memory_order_relaxed);
                const u32 left = (span >> 16) - std::min(span >> 16, span & 0xFFFF);
                if (t != part && left > most) victim = t, most = left;
            }
            if (most == 0) return kBands;
            Owned& own = owned[step.ownedAt + victim];
            u32 span = own.span.load(std::memory_order_relaxed);
            while ((span & 0xFFFF) < (span >> 16)) {
                if (own.span.compare_exchange_weak(span, span - (1u << 16), std::memory_order_relaxed)) return ownList[own.at + (span >> 16) - 1];
            }
        }
    }

    // The bands of a step whose bits `set` holds (or part `unit` of a copy made alone), by thread `part`.
    void RunUnit(u32 part, const Step& step, u64 set, u32 unit) {
        GxBandRasterizer& raster = *bands[part];
        GxEfb& target = *views[part];
        target.SetPixelFormat(step.format);
        if (step.copyAlone) {
            const Job& job = jobs[step.first];
            const GxState& s = StateOf(job);
            if (job.kind == Job::Kind::Restore) {
                RestoreUnit(job, unit);
            } else if (job.kind == Job::Kind::CopyTex) {
                GxCopyTexBands(target, s, job.arg[0], GxBands{unit, step.units}, GxCopyStores::Differing);
            } else {
                GxCopyDispOwnRows(target, s, job.arg[0], GxBands{unit, kBands}, GxRowsRead::All);
            }
            return;
        }
        // Runs of neighbouring bands, for what is made a run of rows at a time.
        const auto runs = [set](auto each) {
            for (u64 left = set; left != 0;) {
                const u32 first = static_cast<u32>(std::countr_zero(left));
                const u32 end = first + static_cast<u32>(std::countr_one(left >> first));
                each(first, end);
                left &= end >= 64 ? 0 : ~u64{0} << end;
            }
        };
        const auto clear = [&](u32 left, u32 y, u32 width, u32 height, u32 rgba, u32 z) {
            runs([&](u32 first, u32 end) {
                const u32 from = std::max(y, first * kEfbBandRows), to = static_cast<u32>(std::min<u64>(u64{y} + height, end * kEfbBandRows));
                if (from < to) target.Clear(left, from, width, to - from, rgba, z);
            });
        };
        raster.DrawBandSet(set);
        for (u32 k = step.first; k < step.end; ++k) {
            const Job& job = jobs[k];
            const GxState& s = StateOf(job);
            switch (job.kind) {
                case Job::Kind::Draw: {
                    GxPreparedDraw& draw = *prepared[job.prepared];
                    if (Claim(k)) {
                        PrepareFrom(raster, target, step, k);
                    } else {
                        WaitPrepared(k);
                    }
                    if ((drawBands[k] & set) != 0) raster.Draw(target, s, draw);
                    break;
                }
                case Job::Kind::CopyTex:
                case Job::Kind::CopyDisp: {
                    const u16* rect = job.kind == Job::Kind::CopyTex ? s.texCopySrc : s.dispCopySrc;
                    if (k != step.first || !step.clearFirst) {
                        if (job.kind == Job::Kind::CopyTex) {
                            // Its clear made behind it.
                            runs([&](u32 first, u32 end) { OwnedCopy(part, first, end, target, job.state, job.arg[0], job.clear); });
                            break;
                        }
                        for (u64 left = set; left != 0; left &= left - 1) {
                            const u32 band = static_cast<u32>(std::countr_zero(left));
                            GxCopyDispOwnRows(target, s, job.arg[0], GxBands{band, kBands}, GxRowsRead::Own);
                        }
                    }
                    // The rows are cleared once their part of the copy is made.
                    if (job.clear) clear(rect[0], rect[1], rect[2], rect[3], s.copyClearColour, s.copyClearZ & 0xFFFFFF);
                    break;
                }
                case Job::Kind::Clear: clear(job.arg[0], job.arg[1], job.arg[2], job.arg[3], job.arg[4], job.arg[5]); break;
                case Job::Kind::PixelFormat:
                    if (!job.skip) target.SetPixelFormat(job.arg[0]);
                    break;
                case Job::Kind::Restore: break;  // a step of its own
            }
        }
    }

    // Whether this thread prepares draw `k` (no other has claimed it).
    bool Claim(u32 k) {
        // A look first: a claim taken is only read from then on, and its line stays shared by all.
        u32 unclaimed = 0;
        return claims[k].load(std::memory_order_relaxed) == 0 && claims[k].compare_exchange_strong(unclaimed, kPreparing, std::memory_order_acq_rel);
    }
    // Prepares draw `k`, claimed, then goes on preparing the step's next draws while no other thread has
    // claimed them: the others draw their bands of the draws prepared meanwhile instead of each waiting
    // for every prepare in turn, and the thread preparing takes fewer bands. It stops at a pixel format
    // change, which the draws after it are prepared in.
    void PrepareFrom(GxBandRasterizer& raster, GxEfb& target, const Step& step, u32 k) {
        for (;;) {
            const Job& job = jobs[k];
            if (job.invalidate) textures.Invalidate();
            preparing = k;
            inUseFirst = step.first;
            raster.Prepare(target, StateOf(job), job.primitive, VerticesOf(job), job.count, stampBase + k + 1, *prepared[job.prepared]);
            drawBands[k] = prepared[job.prepared]->Bands();
            claims[k].store(kPrepared, std::memory_order_release);
            claims[k].notify_all();
            do {
                if (++k >= step.end) return;
            } while (jobs[k].kind != Job::Kind::Draw && jobs[k].kind != Job::Kind::PixelFormat);
            if (jobs[k].kind == Job::Kind::PixelFormat || !Claim(k)) return;
        }
    }

    // Until `until(value)`: a short spin, then turns given to whoever wants the core until `look` has
    // passed since the start, then a sleep on the value.
    template <typename Until>
    static u32 AwaitChange(const std::atomic<u32>& value, Until until, std::chrono::microseconds look) {
        u32 seen = value.load(std::memory_order_acquire);
        const auto start = std::chrono::steady_clock::now();
        for (u32 spin = 0; !until(seen) && spin < kSpins; ++spin) {
#if defined(__SSE2__)
            _mm_pause();
#endif
            seen = value.load(std::memory_order_acquire);
        }
        for (u32 turn = 0; !until(seen) && (turn % 16 != 0 || std::chrono::steady_clock::now() - start < look); ++turn) {
            std::this_thread::yield();
            seen = value.load(std::memory_order_acquire);
        }
        while (!until(seen)) {
            value.wait(seen, std::memory_order_acquire);
            seen = value.load(std::memory_order_acquire);
        }
        return seen;
    }

    // How long a thread looks for the next queue before it sleeps. A processor that sleeps is woken
    // late here (the host has to run it again: 50-100 us a queue on a quiet host, milliseconds on a busy
    // one), so while queues follow each other closely it looks for kBackToBack: when one of the last two
    // waits of the same kind (for a frame's first queue after a frame's end, or for a frame's next
    // queue) was shorter. Otherwise it looks for kLook within a frame and not at all after a frame's
    // end, so that a paced run sleeps through its idle time.
    static constexpr std::chrono::microseconds kBackToBack{1000};
    static u32 Remember(u32 lastWaits, std::chrono::steady_clock::duration waited) { return (lastWaits << 1 | (waited < kBackToBack ? 1u : 0u)) & 3u; }
    static std::chrono::microseconds LookFor(u32 lastWaits, bool frameEnd) {
        return lastWaits != 0 ? kBackToBack : frameEnd ? std::chrono::microseconds{0} : kLook;
    }

    void Work(u32 part, u32 seen) {
        bool frameEnd = true;
        u32 lastWaits[2] = {0, 0};  // within a frame, after a frame's end: a bit for each of the last two, set when short
        for (;;) {
            const auto start = std::chrono::steady_clock::now();
            seen = AwaitChange(generation, [from = seen](u32 now) { return now != from; }, LookFor(lastWaits[frameEnd], frameEnd));
            lastWaits[frameEnd] = Remember(lastWaits[frameEnd], std::chrono::steady_clock::now() - start);
            if (quit.load(std::memory_order_acquire)) return;
            frameEnd = sleepAfter.load(std::memory_order_relaxed);
            Replay(part);
            if (working.fetch_sub(1, std::memory_order_acq_rel) == 1) working.notify_all();
        }
    }

    void Stop() {
        Finish();
        quit.store(true, std::memory_order_relaxed);
        generation.fetch_add(1, std::memory_order_release);
        generation.notify_all();
        for (std::thread& t : workers) t.join();
        workers.clear();
    }

    u32 threads = 0;
    HostPtr<GxRasterizer> one;  // one thread
    GxSharedTextures textures;
    std::vector<HostPtr<GxBandRasterizer>, HostMemory<HostPtr<GxBandRasterizer>>> bands;
    // Each thread's view of the frame buffer, with the pixel format its band has come to.
    std::vector<HostPtr<GxEfb>, HostMemory<HostPtr<GxEfb>>> views;
    u64 basePixels = 0, baseTriangles = 0, bandTriangles = 0;
    // The queue (bands only).
    GxEfb* efb = nullptr;
    std::vector<Job, HostMemory<Job>> jobs;
    std::vector<const GxState*, HostMemory<const GxState*>> states;
    std::deque<GxState, HostMemory<GxState>> stateCopies;
    std::vector<GxVertex, HostMemory<GxVertex>> queued;
    std::vector<Restored, HostMemory<Restored>> restores;
    bool callerKeeps = false;
    std::optional<LastCopy> lastCopy;
    u64 repeatsSkipped = 0;
    u64 pixelChanges = 0;
    std::optional<KnownClear> knownClear;
    u64 clearsFoundMade = 0;
    const GxState* lastState = nullptr;
    bool stateChanged = true;
    bool invalidate = false;  // the decodes are forgotten before the next draw queued
    std::optional<u32> queuedFormat;  // the last pixel format queued
    u32 draws = 0;            // draws queued
    u64 stampBase = 0;        // the draw stamps of the queues drawn before
    std::vector<HostPtr<GxPreparedDraw>, HostMemory<HostPtr<GxPreparedDraw>>> prepared;
    // By job: a draw's claim (kPreparing and on).
    std::vector<std::atomic<u32>, HostMemory<std::atomic<u32>>> claims;
    // By job: a prepared draw's bands (GxPreparedDraw::Bands), set before its claim says prepared.
    std::vector<u64, HostMemory<u64>> drawBands;
    // The pieces a draw being prepared offers (one draw is prepared at a time).
    struct Pieces {
        void (*run)(void*, u32) = nullptr;
        void* context = nullptr;
        u32 count = 0;
        std::atomic<u32> next{0}, finished{0}, inside{0};
    };
    Pieces pieces;
    u32 preparing = 0;   // the job of the draw being prepared
    u32 inUseFirst = 0;  // the first job of its step
    std::vector<std::pair<Rows, u32>, HostMemory<std::pair<Rows, u32>>> copies;  // written, by job
    // The steps of the queue, their counts, and each thread's own bands of each.
    std::vector<Step, HostMemory<Step>> steps;
    std::vector<StepCount, HostMemory<StepCount>> counts;
    std::vector<Owned, HostMemory<Owned>> owned;
    std::vector<u8, HostMemory<u8>> ownList;
    std::vector<std::pair<GXTexObj, GXTlutObj>, HostMemory<std::pair<GXTexObj, GXTlutObj>>> stepTextures;
    u32 endFormat = 0;  // the pixel format the queue ends in
    // Each thread's state for its bands' parts of owned copies, from the queue's state `index`.
    struct Scratch {
        GxState state;
        u64 queue = ~u64{0};
        u32 index = 0;
    };
    std::vector<HostPtr<Scratch>, HostMemory<HostPtr<Scratch>>> scratches;
    // The threads: each generation is one queue drawn (or the end, with `quit`).
    std::vector<std::thread, HostMemory<std::thread>> workers;
    std::atomic<u32> generation{0};
    std::atomic<u32> working{0};  // threads still drawing the queue, besides the one that finishes it
    std::atomic<bool> sleepAfter{false}, quit{false};
};

static_assert(GxRasterizer::kBandRows == kEfbBandRows, "clears and copies share the rasterizer's bands");

// Keeps the commands of the frame being received and of the last whole one (GxRecordedFrame): each
// draw's state, vertices and the console memory its textures and palettes read when the frame first read it.
struct Recorder {
    bool on = false;
    bool stateChanged = true;
    GxRecordedFrame current, last;
    std::vector<std::pair<u32, u32>, HostMemory<std::pair<u32, u32>>> captured;  // of the current frame

    u32 State(const GxState& s) {
        if (stateChanged || current.states.empty()) {
            current.states.push_back(s);
            stateChanged = false;
        }
        return static_cast<u32>(current.states.size() - 1);
    }

    void Capture(u32 phys, u64 bytes) {
        if (bytes == 0 || bytes > (16u << 20)) return;
        for (const auto& [begin, size] : captured) {
            if (begin == phys && size == bytes) return;
        }
        const u8* host = GxPhysToHost(phys, static_cast<u32>(bytes));
        if (host == nullptr) return;
        captured.emplace_back(phys, static_cast<u32>(bytes));
        GxRecordedFrame::Block block;
        block.phys = phys;
        block.bytes.assign(host, host + bytes);
        current.memory.push_back(std::move(block));
    }

    template <typename ForMaps>
    void Draw(const GxState& s, const GxEvent& event, const GxVertex* vertices, ForMaps forMapsRead) {
        forMapsRead(s, [&](u32 begin, u64 bytes) { Capture(begin, bytes); });
        const u32 maps = GxRasterizer::MapsRead(s);
        for (u32 m = 0; m < 8; ++m) {
            const GXTexObj& obj = s.texMap[m];
            if ((maps & (1u << m)) == 0 || obj.tlutName >= 20) continue;
            const GXTlutObj& tlut = s.tlut[obj.tlutName];
            Capture(tlut.tablePhys, u64{tlut.entries} * 2);
        }
        GxRecordedFrame::Op op;
        op.primitive = event.primitive;
        op.state = State(s);
        op.first = static_cast<u32>(current.vertices.size());
        op.count = event.vertexCount;
        current.vertices.insert(current.vertices.end(), vertices, vertices + event.vertexCount);
        current.ops.push_back(op);
    }

    void Add(GxRecordedFrame::Kind kind, const GxState* s, u32 arg, bool clear) {
        GxRecordedFrame::Op op;
        op.kind = kind;
        op.arg = arg;
        op.clear = clear ? 1 : 0;
        if (s != nullptr) op.state = State(*s);
        current.ops.push_back(op);
    }

    void EndFrame() {
        last = std::move(current);
        current = GxRecordedFrame{};
        captured.clear();
        stateChanged = true;
    }
};

// A command of a frame that was not drawn as it came, kept until the frame's end decides.
struct Op {
    enum class Kind : u8 { Draw, CopyTex, PixelFormat, CopyDisp };
    Kind kind = Kind::Draw;
    u8 primitive = 0;
    bool clear = false;
    u32 state = 0;  // the state snapshot it ran with
    u32 first = 0, count = 0;
    u32 arg = 0;  // copy destination, pixel format
    u8 covers = 0;  // the planes a quad writes whole (known from an earlier drawing of it)
    u8 vtxfmt = 0;
    bool inlined = false;  // a draw's vertices are bytes to decode (GxVertexUse::Inline): `bytes` of them
    u32 bytes = 0;
    bool reaches = true;  // drawn when its frame is drawn only for what later frames read (MarkReaching)
};

// A frame kept past its display copy (GxDeviceDrawOnlyShown) until a pass shows what it made or a later
// frame replaces it on the television.
struct HeldFrame {
    u64 frame = 0;
    u32 end = 0;  // one past its display copy among the kept commands
    // The images and palettes it reads that no copy made, as they were when it was held: the game may
    // write its next frame's over them before a pass shows this one.
    struct Bytes {
        u32 phys = 0;
        std::vector<u8, HostMemory<u8>> bytes;
    };
    std::vector<Bytes, HostMemory<Bytes>> read;
};

// A quad drawn once that reads nothing, and the pixels it wrote. Its vertices are the bytes the decoder
// keeps (GxVertexUse::Inline): with the same state, the same bytes decode to the same vertices.
struct KnownQuad {
    GxState state;
    u64 stateAt = 0;  // the device's count of state changes when it was last met with `state`
    u8 primitive = 0;
    u8 fmt = 0;
    std::vector<u8, HostMemory<u8>> bytes;
    u64 pixels = 0;
    u64 used = 0;  // when it was last met: the least recently met goes first
};
constexpr size_t kKnownQuads = 32;
constexpr size_t kWrittenKept = 64;  // copies the device remembers

// A clear of a frame not drawn, not made yet: made when something next uses the pixels it clears,
// dropped when a quad covers them first.
struct PendingClear {
    Rect area;
    u32 left = 0, top = 0, width = 0, height = 0;
    u32 rgba = 0, z = 0;
    u32 format = 0;  // the pixel format it is made in
};

bool Holds(const Rect& outer, const Rect& inner) {
    return outer.l <= inner.l && outer.t <= inner.t && outer.r >= inner.r && outer.b >= inner.b;
}
bool Overlap(const Rect& a, const Rect& b) { return a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b; }

// Four vertices that make one quad, as a clear drawn as a quad is sent.
bool QuadShape(u8 primitive, u32 count) {
    const u8 kind = primitive & 0xF8;
    return count == 4 && (kind == GX_QUADS || kind == GX_TRIANGLESTRIP || kind == GX_TRIANGLEFAN);
}

// The state snapshots of kept commands: the first whole, each later one as the pieces of the state in
// which it differs from the one before (a draw's calls change a few words of the 7.8 KB state), found
// among the pieces the decoder says its commands wrote. One is put together whole when asked for, at
// once when it follows the one asked for before.
class Snapshots {
public:
    void Clear() {
        starts.clear();
        pieces.clear();
        cursorAt = kNone;
    }
    bool Empty() const { return starts.empty(); }
    // The snapshot holding `s`: the last one when it has the same bytes, else a new one. Of the last,
    // only the pieces `changed` names may differ from `s`.
    u32 Keep(const GxState& s, const GxStatePieces& changed) {
        const u8* from = reinterpret_cast<const u8*>(&s);
        u8* latest = reinterpret_cast<u8*>(&last);
        if (starts.empty()) {
            std::memcpy(&first, &s, sizeof s);
            std::memcpy(&last, &s, sizeof s);
            starts.push_back(0);
            return 0;
        }
        const u32 begin = static_cast<u32>(pieces.size());
        changed.ForEach([&](u32 p) {
            if (Same(latest + p * kPiece, from + p * kPiece, p)) return;
            Copy(latest + p * kPiece, from + p * kPiece, p);
            Piece& piece = pieces.emplace_back();
            piece.index = p;
            Copy(piece.bytes, from + p * kPiece, p);
        });
        if (pieces.size() == begin) return static_cast<u32>(starts.size() - 1);
        starts.push_back(begin);
        return static_cast<u32>(starts.size() - 1);
    }
    // Snapshot `k` whole, until the next call.
    const GxState& At(u32 k) {
        if (cursorAt == kNone || k < cursorAt) {
            std::memcpy(&cursor, &first, sizeof cursor);
            cursorAt = 0;
        }
        u8* to = reinterpret_cast<u8*>(&cursor);
        const u32 end = k + 1 < starts.size() ? starts[k + 1] : static_cast<u32>(pieces.size());
        for (u32 at = cursorAt + 1 < starts.size() ? starts[cursorAt + 1] : end; at < end; ++at) {
            Copy(to + pieces[at].index * kPiece, pieces[at].bytes, pieces[at].index);
        }
        cursorAt = k;
        return cursor;
    }

    // Brings `to` to `from` in the pieces `changed` names; whether any of them differed.
    static bool Follow(GxState& to, const GxState& from, const GxStatePieces& changed) {
        u8* t = reinterpret_cast<u8*>(&to);
        const u8* f = reinterpret_cast<const u8*>(&from);
        bool differed = false;
        changed.ForEach([&](u32 p) {
            if (Same(t + p * kPiece, f + p * kPiece, p)) return;
            Copy(t + p * kPiece, f + p * kPiece, p);
            differed = true;
        });
        return differed;
    }

private:
    static constexpr u32 kPiece = GxStatePieces::kBytes;
    static constexpr u32 kPieces = GxStatePieces::kCount;
    static constexpr u32 kNone = ~0u;
    static constexpr u32 kLast = static_cast<u32>(sizeof(GxState) - (kPieces - 1) * kPiece);  // the last piece's bytes
    // Piece `p`'s bytes, in copies of a size known here (a size known only at run time costs a string
    // instruction's start-up, which is most of a piece's copy).
    static void Copy(u8* to, const u8* from, u32 p) {
        if (p + 1 < kPieces) {
            std::memcpy(to, from, kPiece);
        } else {
            std::memcpy(to, from, kLast);
        }
    }
    static bool Same(const u8* a, const u8* b, u32 p) {
        if (p + 1 == kPieces) return std::memcmp(a, b, kLast) == 0;
        u64 differ = 0;
        for (u32 w = 0; w < kPiece; w += 8) {
            u64 x, y;
            std::memcpy(&x, a + w, 8);
            std::memcpy(&y, b + w, 8);
            differ |= x ^ y;
        }
        return differ == 0;
    }
    struct Piece {
        u32 index;
        u8 bytes[kPiece];
    };
    GxState first{}, last{}, cursor{};
    std::vector<u32, HostMemory<u32>> starts;  // each snapshot's first piece
    std::vector<Piece, HostMemory<Piece>> pieces;
    u32 cursorAt = kNone;
};

// The last held frame drawn, kept to find the next one drawing the same picture over the same pixels.
// Its commands always; when they were those of the frame drawn before it, also its vertices, the bytes
// its draws read that none of its own copies wrote first, the pixels whose values it depends on, and
// the bytes its copies left. A frame found the same in all of them would leave what this one left,
// and is not drawn again.
struct LastHeldDrawn {
    u64 frame = 0;          // the last held frame drawn (or found to repeat), kept or not
    bool commands = false;  // `ops` and `states` hold a frame's
    bool whole = false;     // and all the rest
    u32 threads = 0;
    std::vector<Op, HostMemory<Op>> ops;  // `state` an index into `states`, `first` into `vertices` or `inlined`
    std::vector<GxState, HostMemory<GxState>> states;
    std::vector<GxVertex, HostMemory<GxVertex>> vertices;
    std::vector<u8, HostMemory<u8>> inlined;
    // Each image and palette read, in the order the draws read them: its place, and whether a copy of the
    // frame made before the draw holds it whole (its bytes then follow from the frame) or its bytes,
    // from `read` on, as the frame began.
    struct Read {
        u32 phys = 0, bytes = 0;
        bool made = false;
        u64 at = 0;
    };
    std::vector<Read, HostMemory<Read>> reads;
    std::vector<u8, HostMemory<u8>> readBytes;
    // The parts of the frame buffer whose pixels as it began decide what it leaves (all it may read or
    // write but those a quad covered before anything read them), and their pixels then, colour then
    // depth, run by run.
    Planes decide;
    u32 formatBefore = 0;
    std::vector<u32, HostMemory<u32>> before;
    // It left those pixels and the pixel format as it found them: a frame like it drawn next, with
    // nothing drawn on the frame buffer since (the rasterizer's count of changes as it left it), finds
    // them as this one did, and leaves every pixel as this one left it.
    bool leftAsFound = false;
    u64 changesAfter = 0;
    std::vector<u8, HostMemory<u8>> copied;  // what each copy's rows hold after the frame, copy by copy
};

struct Device {
    HostPtr<GxEfb> efb;
    HostPtr<RasterBands> raster;
    Recorder recorder;
    std::atomic<u32> copies{0};  // read by other threads than the GPU's
    std::atomic<u32> dropped{0};
    bool enabled = false;

    // Drawing only the frames that are seen (see GxDeviceSetSelective).
    bool selective = false;
    bool wanted = true;
    bool onlyShown = false;  // wanted frames are held until a pass shows them
    bool drawing = true;     // the current frame is drawn as it comes
    bool frameOpen = false;  // a command of the current frame came (a display copy ends a frame)
    bool frameStale = false; // the current frame read something a skipped frame should have written
    u64 frame = 0;
    u32 pass = 1;
    u32 shownLag = 1;
    Planes touched;  // drawn on since a clear covered it, by any frame
    Planes stale;    // drawn on by a skipped frame since a clear covered it
    std::vector<Written, HostMemory<Written>> written;
    // The commands of the current frame while it is not drawn, after those of the frames held.
    std::vector<Op, HostMemory<Op>> ops;
    u32 opsBegin = 0;  // the first kept command not yet drawn or dropped
    std::vector<HeldFrame, HostMemory<HeldFrame>> held;  // oldest first, their commands from opsBegin
    Snapshots states;
    std::vector<GxVertex, HostMemory<GxVertex>> vertices;
    std::vector<u8, HostMemory<u8>> inlined;  // vertices kept as bytes
    std::vector<GxVertex, HostMemory<GxVertex>> decoded;  // the last of them decoded
    std::vector<KnownQuad, HostMemory<KnownQuad>> knownQuads;  // none the same as another
    u64 quadsMet = 0;
    std::vector<PendingClear, HostMemory<PendingClear>> pendingClears;  // none overlaps another
    std::vector<PendingClear, HostMemory<PendingClear>> clearsUnder;    // those a quad drawn ahead may cover
    // What the kept commands read or write of the frame buffer, and the images their copies write: a
    // covering quad that meets none of it may be drawn before them.
    Planes opsTouched;
    std::vector<Rows, HostMemory<Rows>> opsCopied;
    std::vector<Span, HostMemory<Span>> reachedImages;  // MarkReaching's images read
    std::vector<Rows, HostMemory<Rows>> reachedCopies;  // and places copied to
    bool opsFormat = false;  // a kept command sets the pixel format
    u32 opsLastFormat = 0;   // the last format a kept command sets
    bool stateChanged = true;
    u32 lastSnapshot = 0;
    // The GPU's state as the device last looked, and a count of the times it was found changed: a
    // known quad learnt at the same count was learnt with the same state.
    GxState seen{};
    u64 seenChanges = 0;
    GxStatePieces unkept;  // the pieces changed since the last kept snapshot
    Planes readThisFrame;           // what the current frame's draws and copies read of the frame buffer
    Planes drawnThisFrame;          // what the current frame's draws wrote
    Planes coveredFirst;            // what the current frame's covering quads covered before it was read
    Planes lastUse;                 // parts the last frame to use them covered before reading them
    Planes coverHabit;              // the same of the frame that used them before
    u64 framesDrawn = 0, framesSkipped = 0, staleReads = 0;
    u64 framesRepeated = 0;  // held frames found to repeat the last drawn (counted drawn as well)
    LastHeldDrawn lastHeld;
    u64 writes = 0;
    u64 replays = 0;

    // Whether the bytes of `w` in [begin, end) were all written again by the copies `over` picks. Copies
    // of buffers that overlap each other cover an earlier one together, none of them whole; a copy's
    // runs cover only what lies in them, not the gaps between.
    template <typename Over>
    bool Covered(const Written& w, u64 begin, u64 end, Over over) const {
        const u64 lo = std::max(begin, w.at.begin), hi = std::min(end, w.at.End());
        if (lo >= hi) return true;
        // The writes that may cover any of it: the list holds at most kWrittenKept.
        std::array<const Written*, kWrittenKept> near{};
        size_t nearCount = 0;
        for (const Written& n : written) {
            if (&n != &w && nearCount < near.size() && n.at.Meets(lo, hi) && over(n)) near[nearCount++] = &n;
        }
        // Each run of `w` within [lo, hi): each round moves `from` past a run that holds it; none left,
        // a byte stays uncovered.
        for (u64 k = w.at.FirstEndingAfter(lo); k < w.at.count && w.at.RunAt(k) < hi; ++k) {
            u64 from = std::max(lo, w.at.RunAt(k));
            const u64 to = std::min(hi, w.at.RunAt(k) + w.at.bytes);
            for (bool moved = true; moved && from < to;) {
                moved = false;
                for (size_t m = 0; m < nearCount; ++m) {
                    if (const u64 runEnd = near[m]->at.RunEndAt(from); runEnd > from) {
                        from = runEnd;
                        moved = true;
                    }
                }
            }
            if (from < to) return false;
        }
        return true;
    }
    bool Shadowed(const Written& w, u64 begin, u64 end) const {
        return Covered(w, begin, end, [&](const Written& n) { return n.order > w.order; });
    }

    void ResetChoice() {
        if (raster && efb) {
            DrawAllHeld();
            MakeAllClears();
        }
        held.clear();
        wanted = true;
        drawing = true;
        frameOpen = false;
        frameStale = false;
        frame = 0;
        pass = 1;
        shownLag = 1;
        touched.Clear();
        stale.Clear();
        written.clear();
        writes = 0;
        ForgetOps();
        readThisFrame.Clear();
        coveredFirst.Clear();
        lastUse.Clear();
        coverHabit.Clear();
        framesDrawn = framesSkipped = staleReads = framesRepeated = 0;
        lastHeld.commands = lastHeld.whole = false;
        lastHeld.frame = 0;
    }

    void ForgetOps() {
        if (raster) raster->StateChanged();  // kept states go: another may take one's address
        ops.clear();
        opsBegin = 0;
        states.Clear();
        vertices.clear();
        inlined.clear();
        opsTouched.Clear();
        opsCopied.clear();
        opsFormat = false;
        stateChanged = true;
    }

    // Whether a quad that reads nothing of the frame buffer may be drawn ahead of the commands kept
    // before it: none of them uses the pixels it writes, or writes an image it reads. A pixel format
    // they set is no bar: it is set for the quad alone (DrawAhead).
    bool AheadOfKept(const GxState& s, const Rect& area, u32 writes) const {
        if (ops.empty()) return true;
        if (!held.empty()) return false;  // a held frame's display copy reads and clears it all
        if (opsTouched.Meets(area, writes)) return false;
        bool free = true;
        ForMapsRead(s, [&](u32 begin, u64 bytes) {
            const u64 end = u64{begin} + bytes;
            for (const Rows& copied : opsCopied) free = free && !copied.Meets(begin, end);
        });
        return free;
    }

    Written* Find(const Rows& at) {
        if (at.Empty()) return nullptr;
        for (Written& w : written) {
            if (w.at == at) return &w;
        }
        return nullptr;
    }

    // A frame is drawn as it comes when it may be shown, and when it reads a copy the last frames wrote
    // whose previous write a later frame read (a trail). Otherwise its commands are kept and its end
    // decides (EndSkippedFrame): pixels earlier frames left it to read are still there when it is drawn.
    void BeginFrame() {
        frameOpen = true;
        ++frame;
        frameStale = false;
        readThisFrame.Clear();
        drawnThisFrame.Clear();
        coveredFirst.Clear();
        drawing = Needed(frame);
        ++(drawing ? framesDrawn : framesSkipped);
        if (drawing) DrawAllHeld();
    }
    bool Needed(u64 f) const {
        bool needed = !selective || (wanted && !onlyShown);
        for (const Written& w : written) needed = needed || (w.carried && f - w.frame <= 2);
        return needed;
    }

    // A frame not drawn as it comes keeps its draws' vertices as bytes, decoded only when its end
    // draws it after all. A quad that reads nothing of the frame buffer is known by its bytes, in any
    // frame: decoded only when it is drawn.
    GxVertexUse VertexUse(u8 primitive, u16 count) const {
        if (QuadShape(primitive, count) && UseOf(GxGpuState()).reads == 0) return GxVertexUse::Inline;
        return recorder.on || (frameOpen ? drawing : Needed(frame + 1)) ? GxVertexUse::Values : GxVertexUse::Inline;
    }
    // The values of a draw's vertices, however the event carries them.
    const GxVertex* Values(const GxState& s, const GxEvent& event) {
        return event.vertices != nullptr ? event.vertices : Decode(s, event.vtxfmt, event.inlined, event.inlinedBytes, event.vertexCount);
    }
    const GxVertex* Decode(const GxState& s, u8 fmt, const u8* bytes, u32 size, u32 count) {
        decoded.resize(count);
        if (count != 0 && !GxDecoder::DecodeInline(s, fmt, bytes, size, static_cast<u16>(count), decoded.data())) decoded.assign(count, GxVertex{});
        return decoded.data();
    }

    void StaleRead() {
        frameStale = true;
        ++staleReads;
    }

    // Reads of texture images as they come: who read which copy, and in a drawn frame whether it was exact.
    void Read(u32 begin, u64 bytes) {
        const u64 end = u64{begin} + bytes;
        for (Written& w : written) {
            // A write already marked read, whose read is not stale, learns nothing more: most draws of a
            // frame read the images the ones before them read.
            bool& read = w.frame < frame ? w.readLater : w.consumed;
            const bool stale = drawing && !w.exact;
            if ((read && !stale) || !w.at.Meets(begin, end) || Shadowed(w, begin, end)) continue;
            read = true;
            if (stale) StaleRead();
        }
    }

    // The same while frame `of`, not drawn as it came, is drawn: a copy of that frame not yet made again
    // holds what it held before the frame, where no copy made again since lies over it.
    void ReplayRead(u32 begin, u64 bytes, u64 of) {
        const u64 end = u64{begin} + bytes;
        for (const Written& w : written) {
            if (!w.at.Meets(begin, end)) continue;
            const bool before = w.frame == of && !w.replayed;
            const bool over = before ? Covered(w, begin, end, [](const Written& n) { return n.replayed; })
                                     : Covered(w, begin, end, [&](const Written& n) {
                                           return w.replayed ? n.replayed && n.replayOrder > w.replayOrder : n.replayed || n.order > w.order;
                                       });
            if (over) continue;
            const bool exact = before ? w.exactBefore : w.exact;
            if (!exact) StaleRead();
        }
    }

    template <typename Reader>
    static void ForMapsRead(const GxState& s, Reader read) {
        const u32 maps = GxRasterizer::MapsRead(s);
        for (u32 m = 0; m < 8; ++m) {
            if ((maps & (1u << m)) != 0) read(s.texMap[m].imagePhys, TextureBytes(s.texMap[m]));
        }
    }
    // ForMapsRead, then the palettes of those maps.
    template <typename Reader>
    static void ForMapsAndPalettesRead(const GxState& s, Reader read) {
        ForMapsRead(s, read);
        const u32 maps = GxRasterizer::MapsRead(s);
        for (u32 m = 0; m < 8; ++m) {
            const GXTexObj& obj = s.texMap[m];
            if ((maps & (1u << m)) != 0 && obj.tlutName < 20) read(s.tlut[obj.tlutName].tablePhys, u64{s.tlut[obj.tlutName].entries} * 2);
        }
    }

    // Pixels drawn over what a skipped frame left undrawn are not exact either.
    void DrawnOver(const Rect& area, u32 planes) {
        if (stale.Meets(area, planes)) StaleRead();
    }

    void Cleared(const Rect& from) { stale.Remove(from, kColour | kDepth); }

    void Wrote(const Rows& at, const Rect& from, u32 planes, bool display) {
        if (at.Empty()) return;
        const bool exact = drawing && !frameStale && !stale.Meets(from, planes);
        Written* w = Find(at);
        if (w == nullptr) {
            // Forgets the oldest write when the list is long: an address copied to long ago is then
            // read as the processor's own data.
            if (written.size() >= kWrittenKept) written.erase(written.begin());
            written.push_back(Written{at, frame, 0, pass, exact, true, false, false, false, false, display});
            w = &written.back();
        } else {
            if (w->frame < frame) {
                w->carried = w->readLater;
                w->exactBefore = w->exact;
            }
            w->readLater = w->consumed = false;
            w->frame = frame;
            w->pass = pass;
            w->exact = exact;
        }
        w->order = ++writes;
        // A write this one holds whole is gone. Whether a texture copy of a frame not drawn yet is exact
        // waits for the frame's end (a display copy comes after it).
        const Written self = *w;
        std::erase_if(written, [&](const Written& o) { return o.order != self.order && self.at.Holds(o.at); });
        if (drawing || display) SetExact(self.at, exact);
    }

    // A write is exact or not; one that is not spoils the writes it overwrites in part.
    void SetExact(const Rows& at, bool exact) {
        for (Written& w : written) {
            if (w.at == at) {
                w.exact = exact;
            } else if (!exact && w.at.Meets(at)) {
                w.exact = false;
            }
        }
    }

    // Takes what the decoder says changed of the GPU's state `s` (GxGpuState) since the last look.
    void Look(const GxState& s) {
        const GxStatePieces changed = GxGpuStateTakeChanged();
        if (!changed.Any()) return;
        for (u32 w = 0; w < std::size(changed.bits); ++w) unkept.bits[w] |= changed.bits[w];
        if (Snapshots::Follow(seen, s, changed)) ++seenChanges;
    }

    // `s` is the GPU's state (GxGpuState).
    void Keep(Op op, const GxState& s) {
        // A call that sets what is set already marks the state changed as well (a game sets the same
        // number of colour channels before most draws): a snapshot the same as the last is not kept again.
        Look(s);
        if (states.Empty() || stateChanged || unkept.Any()) lastSnapshot = states.Keep(s, unkept);
        unkept = GxStatePieces{};
        stateChanged = false;
        op.state = lastSnapshot;
        ops.push_back(op);
        if (op.kind == Op::Kind::Draw) {
            const PixelUse use = UseOf(s);
            opsTouched.Add(WritableRect(s), use.reads | use.writes);
        } else if (op.kind == Op::Kind::CopyTex) {
            const Rect from = CopySource(s.texCopySrc);
            opsTouched.Add(from, op.clear ? kColour | kDepth : TexCopyPlanes(s));
            opsCopied.push_back(TexCopyRows(s, op.arg));
        }
    }

    void OnPrimitive(GxEfb& efb, const GxState& s, const GxEvent& event) {
        if (!frameOpen) BeginFrame();
        if (!selective) {
            raster->Draw(efb, s, event.primitive, event.vertices, event.vertexCount);
            return;
        }
        ForMapsRead(s, [&](u32 begin, u64 bytes) { Read(begin, bytes); });
        const Rect area = WritableRect(s);
        const PixelUse use = UseOf(s);
        const bool quad = event.vertices == nullptr && event.inlined != nullptr && QuadShape(event.primitive, event.vertexCount);
        // A quad that reads nothing of the frame buffer (a clear drawn as a quad) is drawn even in a frame
        // not drawn, while nothing of the frame kept before it uses what it writes; when it wrote every
        // pixel it may write, what it wrote no longer depends on earlier frames.
        const u64 areaPixels = area.Empty() ? 0 : u64(area.r - area.l) * u64(area.b - area.t);
        const bool plain = quad && use.reads == 0;
        const std::optional<u64> known = plain ? KnownPixels(s, event) : std::nullopt;
        // One drawn before says what it writes: a frame not drawn keeps it with the rest.
        if (known && !drawing) {
            const bool whole = !area.Empty() && *known == areaPixels;
            QuadWrote(area, use.writes, whole);
            KeepDraw(s, event, whole ? use.writes : 0);
            return;
        }
        if (plain && (drawing || AheadOfKept(s, area, use.writes))) {
            const bool bothPlanes = use.writes == (kColour | kDepth);
            if (known && *known == areaPixels && bothPlanes) DropClearsIn(area);
            // One not known yet that writes both planes is drawn before the clears it holds: it reads
            // nothing, so when it wrote every pixel they are gone unmade.
            std::vector<PendingClear, HostMemory<PendingClear>>& under = clearsUnder;
            under.clear();
            if (!known && bothPlanes && !area.Empty()) {
                std::erase_if(pendingClears, [&](const PendingClear& c) {
                    if (!Holds(area, c.area)) return false;
                    under.push_back(c);
                    return true;
                });
            }
            MakeClearsMeeting(area);
            const u64 before = raster->Pixels();
            DrawAhead(efb, s, event);
            const u64 pixels = raster->Pixels() - before;
            if (!known) Learn(s, event, pixels);
            const bool whole = !area.Empty() && pixels == areaPixels;
            if (!whole && !under.empty()) {
                // It left pixels of them: they are made after all, and it is drawn again over them (its
                // pixels are the same however often it is drawn, and count once).
                pendingClears.insert(pendingClears.end(), under.begin(), under.end());
                MakeClearsMeeting(area);
                const u64 triangles = raster->Triangles();
                DrawAhead(efb, s, event);
                raster->Uncount(raster->Pixels() - before - pixels, raster->Triangles() - triangles);
            }
            if (whole) stale.Remove(area, use.writes);
            QuadWrote(area, use.writes, whole);
            return;
        }
        readThisFrame.Add(area, use.reads);
        touched.Add(area, use.writes);
        drawnThisFrame.Add(area, use.writes);
        if (drawing) {
            DrawnOver(area, use.reads);
            MakeClearsMeeting(area);
            raster->Draw(efb, s, event.primitive, Values(s, event), event.vertexCount);
            return;
        }
        KeepDraw(s, event, 0);
    }

    // What a quad that reads nothing of the frame buffer did to it: when it wrote every pixel it may
    // write, what it wrote no longer depends on earlier frames.
    void QuadWrote(const Rect& area, u32 writes, bool whole) {
        if (whole) {
            touched.Remove(area, writes);
            if (!readThisFrame.Meets(area, writes)) coveredFirst.Add(area, writes);
        } else {
            touched.Add(area, writes);
        }
        drawnThisFrame.Add(area, writes);
    }

    void KeepDraw(const GxState& s, const GxEvent& event, u32 covers) {
        Op op;
        op.kind = Op::Kind::Draw;
        op.primitive = event.primitive;
        op.covers = static_cast<u8>(covers);
        op.count = event.vertexCount;
        op.vtxfmt = event.vtxfmt;
        if (event.vertices == nullptr) {
            op.inlined = true;
            op.first = static_cast<u32>(inlined.size());
            op.bytes = event.inlinedBytes;
            if (event.inlined != nullptr) inlined.insert(inlined.end(), event.inlined, event.inlined + event.inlinedBytes);
        } else {
            op.first = static_cast<u32>(vertices.size());
            vertices.insert(vertices.end(), event.vertices, event.vertices + event.vertexCount);
        }
        Keep(op, s);
    }

    // The quads whose pixels are known: with no image read and nothing of the frame buffer, the pixels a
    // quad writes follow from its state and vertices alone.
    static bool Learnable(const GxState& s) { return GxRasterizer::MapsRead(s) == 0; }
    // With the state unchanged since it was met with its own, the quad's state is not compared again.
    bool SameQuad(KnownQuad& k, const GxState& s, const GxEvent& event) const {
        if (k.primitive != event.primitive || k.fmt != event.vtxfmt || k.bytes.size() != event.inlinedBytes ||
            std::memcmp(k.bytes.data(), event.inlined, event.inlinedBytes) != 0) {
            return false;
        }
        if (k.stateAt != seenChanges && std::memcmp(&k.state, &s, sizeof s) != 0) return false;
        k.stateAt = seenChanges;
        return true;
    }
    // Each is a state's size: they are marked when met rather than moved.
    std::optional<u64> KnownPixels(const GxState& s, const GxEvent& event) {
        if (!Learnable(s)) return std::nullopt;
        Look(s);
        for (KnownQuad& k : knownQuads) {
            if (!SameQuad(k, s, event)) continue;
            k.used = ++quadsMet;
            return k.pixels;
        }
        return std::nullopt;
    }
    // A quad KnownPixels did not know, drawn and counted.
    void Learn(const GxState& s, const GxEvent& event, u64 pixels) {
        if (!Learnable(s)) return;
        KnownQuad* slot = nullptr;
        if (knownQuads.size() < kKnownQuads) {
            slot = &knownQuads.emplace_back();
        } else {
            slot = &*std::min_element(knownQuads.begin(), knownQuads.end(), [](const KnownQuad& a, const KnownQuad& b) { return a.used < b.used; });
        }
        KnownQuad& k = *slot;
        k.used = ++quadsMet;
        Look(s);
        k.state = s;
        k.stateAt = seenChanges;
        k.primitive = event.primitive;
        k.fmt = event.vtxfmt;
        k.bytes.assign(event.inlined, event.inlined + event.inlinedBytes);
        k.pixels = pixels;
    }

    // A quad drawn ahead of kept commands is stored in the pixel format they set last, as it would have
    // been in order; setting a format keeps the stored pixels, so the kept commands then start from the
    // format they were kept in.
    void DrawAhead(GxEfb& efb, const GxState& s, const GxEvent& event) {
        const bool reformat = !drawing && opsFormat;
        const u32 was = reformat ? RasterFormat() : 0;
        if (reformat) raster->SetPixelFormat(efb, opsLastFormat);
        raster->Draw(efb, s, event.primitive, Values(s, event), event.vertexCount);
        if (reformat) raster->SetPixelFormat(efb, was);
    }

    // The pixel format the rasterizer's queued work ends in: the threads go on drawing, and the frame's
    // end still tells them to sleep at once.
    u32 RasterFormat() const { return raster->PixelFormatAfter(*efb); }

    void ClearLater(const u16 src[4], u32 rgba, u32 z) {
        const PendingClear clear{CopySource(src), src[0], src[1], src[2], src[3], rgba, z, RasterFormat()};
        if (clear.area.Empty()) return;
        // One this clear holds is gone; one it meets in part is made first, so that none overlap and
        // each may be made on its own.
        for (size_t k = 0; k < pendingClears.size();) {
            if (Holds(clear.area, pendingClears[k].area)) {
                pendingClears.erase(pendingClears.begin() + static_cast<std::ptrdiff_t>(k));
            } else if (Overlap(clear.area, pendingClears[k].area)) {
                MakeClear(k);
            } else {
                ++k;
            }
        }
        pendingClears.push_back(clear);
    }

    void MakeClear(size_t k) {
        const PendingClear c = pendingClears[k];
        pendingClears.erase(pendingClears.begin() + static_cast<std::ptrdiff_t>(k));
        const u32 was = RasterFormat();
        if (c.format != was) raster->SetPixelFormat(*efb, c.format);
        raster->Clear(*efb, c.left, c.top, c.width, c.height, c.rgba, c.z);
        if (c.format != was) raster->SetPixelFormat(*efb, was);
    }

    // Before anything reads or writes pixels of `area`.
    void MakeClearsMeeting(const Rect& area) {
        for (size_t k = 0; k < pendingClears.size();) {
            if (Overlap(area, pendingClears[k].area)) {
                MakeClear(k);
            } else {
                ++k;
            }
        }
    }

    void MakeAllClears() {
        while (!pendingClears.empty()) MakeClear(0);
    }

    // A quad about to write both planes of every pixel of `area`.
    void DropClearsIn(const Rect& area) {
        std::erase_if(pendingClears, [&](const PendingClear& c) { return Holds(area, c.area); });
    }

    // Each part of the frame buffer remembers how the last two frames that used it began with it:
    // covering it, or reading it. The next use is taken to be as the one before the last (parts a
    // game draws to every other frame alternate).
    void LearnCovers() {
        Planes used = readThisFrame;
        used.Or(coveredFirst);
        Planes moved = lastUse;
        moved.And(used);
        coverHabit.AndNot(used);
        coverHabit.Or(moved);
        lastUse.AndNot(used);
        lastUse.Or(coveredFirst);
        coveredFirst.Clear();
        readThisFrame.Clear();
    }

    void CountCopy(GxCopyResult result) { ++(result == GxCopyResult::Done ? copies : dropped); }

    void OnCopyTex(GxEfb& efb, const GxState& s, u32 dest, bool clear) {
        if (!frameOpen) BeginFrame();
        if (selective) {
            const Rect from = CopySource(s.texCopySrc);
            readThisFrame.Add(from, TexCopyPlanes(s));
            Wrote(TexCopyRows(s, dest), from, TexCopyPlanes(s), false);
            if (clear) touched.Remove(from, kColour | kDepth);
            if (!drawing) {
                Op op;
                op.kind = Op::Kind::CopyTex;
                op.clear = clear;
                op.arg = dest;
                Keep(op, s);
                return;
            }
            if (clear) Cleared(from);
            MakeClearsMeeting(from);
        }
        CountCopy(raster->CopyTex(efb, s, dest, clear));
    }

    // The end of a frame that was not drawn as it came: it is drawn now when the display copy may be
    // shown, when it leaves pixels that later frames are taken to read before covering them, or when a
    // texture copy it made was not read again within it (so it is for a later frame); otherwise only its
    // clears are made, and what it would have drawn is stale. With only shown frames drawn, one that may
    // be shown and is not needed otherwise is held instead (true): its display copy is kept with the rest.
    bool EndSkippedFrame(GxEfb& efb, const Rect& shown, bool clear) {
        // Pixels left over matter unless later frames cover them before reading them, as the last did.
        LearnCovers();
        Planes left = touched;
        left.And(drawnThisFrame);
        if (clear) left.Remove(shown, kColour | kDepth);
        bool needed = !coverHabit.Holds(left);
        for (const Written& w : written) needed = needed || (!w.display && w.frame == frame && !w.consumed);
        if (!needed && wanted && onlyShown) return true;
        if (needed || wanted) {
            // What this frame draws stands on what the held frames left.
            DrawAllHeld();
            // Not shown, it is drawn for what later frames may read of it alone: not the pixels they are
            // taken to cover before reading.
            left.AndNot(coverHabit);
            CatchUp(efb, wanted ? nullptr : &left);
        } else {
            DropAllHeld();
            for (const Written& w : written) {
                if (w.frame == frame) SetExact(w.at, false);
            }
            Drop(FrameBegin(), static_cast<u32>(ops.size()));
        }
        ForgetOps();
        return false;
    }

    // Where the current frame's kept commands begin (or those of held frame `h`).
    u32 FrameBegin() const { return FrameBegin(held.size()); }
    u32 FrameBegin(size_t h) const { return h == 0 ? opsBegin : held[h - 1].end; }

    // Keeps what held frame `h`'s draws from `begin` read in the processor's memory, where no copy wrote.
    void KeepReads(HeldFrame& h, u32 begin) {
        const auto keep = [&](u32 phys, u64 bytes) {
            const u64 end = u64{phys} + bytes;
            for (const Written& w : written) {
                if (w.at.Meets(phys, end)) return;
            }
            for (const HeldFrame::Bytes& k : h.read) {
                if (k.phys == phys && k.bytes.size() == bytes) return;
            }
            const u8* host = GxPhysToHost(phys, static_cast<u32>(bytes));
            if (host == nullptr) return;
            h.read.push_back(HeldFrame::Bytes{phys, {host, host + bytes}});
        };
        for (u32 k = begin; k < h.end; ++k) {
            if (ops[k].kind != Op::Kind::Draw) continue;
            ForMapsAndPalettesRead(states.At(ops[k].state), keep);
        }
    }
    // Swaps each kept image with the processor's memory: before a held frame is drawn, puts back what it
    // read; after, in the reverse order, puts back what the game wrote since.
    static void SwapReads(std::vector<HeldFrame::Bytes, HostMemory<HeldFrame::Bytes>>& read) {
        for (HeldFrame::Bytes& k : read) {
            u8* host = const_cast<u8*>(GxPhysToHost(k.phys, static_cast<u32>(k.bytes.size())));
            if (host != nullptr) std::swap_ranges(k.bytes.begin(), k.bytes.end(), host);
        }
    }

    // The current frame drawn at its end: whole, or (`reach`) only what reaches the pixels it leaves
    // there and its texture copies read after it (MarkReaching).
    void CatchUp(GxEfb& efb, const Planes* reach) {
        drawing = true;
        --framesSkipped;
        ++framesDrawn;
        const u32 begin = FrameBegin(), end = static_cast<u32>(ops.size());
        if (reach != nullptr) MarkReaching(begin, end, *reach);
        Replay(efb, begin, end, frame, reach != nullptr);
        opsBegin = end;
    }

    // Marks which kept commands of the current frame [begin, end) reach `left` (the pixels it leaves that
    // later frames may read) or a texture copy of it that is not read again within it. From the last
    // back: a draw reaches them when it may write a pixel they hold or a reaching command after it reads;
    // a copy when it is such a copy, a reaching draw after it reads its image, or it clears pixels they
    // hold; what each reaching command reads then reaches them too. Nothing leaves the set on the way (a
    // pixel written again still counts as read), so more is marked than reaches, never less.
    void MarkReaching(u32 begin, u32 end, const Planes& left) {
        Planes read = left;
        reachedImages.clear();
        reachedCopies.clear();
        for (u32 k = end; k-- > begin;) {
            Op& op = ops[k];
            op.reaches = true;
            if (op.kind != Op::Kind::Draw && op.kind != Op::Kind::CopyTex) continue;
            const GxState& s = states.At(op.state);
            if (op.kind == Op::Kind::Draw) {
                const Rect area = WritableRect(s);
                const PixelUse use = UseOf(s);
                op.reaches = read.Meets(area, use.writes);
                if (!op.reaches) continue;
                read.Add(area, use.reads);
                ForMapsRead(s, [&](u32 at, u64 bytes) { reachedImages.push_back({at, at + bytes}); });
                continue;
            }
            const Rows at = TexCopyRows(s, op.arg);
            const Rect from = CopySource(s.texCopySrc);
            // Only the frame's last copy to a place is what later frames find there.
            const bool last = std::find(reachedCopies.begin(), reachedCopies.end(), at) == reachedCopies.end();
            if (last) reachedCopies.push_back(at);
            const Written* w = last ? Find(at) : nullptr;
            op.reaches = (w != nullptr && w->frame == frame && !w->consumed) ||
                         std::any_of(reachedImages.begin(), reachedImages.end(), [&](const Span& image) { return at.Meets(image.begin, image.end); }) ||
                         (op.clear && read.Meets(from, kColour | kDepth));
            if (op.reaches) read.Add(from, TexCopyPlanes(s));
        }
    }

    // Draws kept commands [begin, end) of frame `of`, as they would have been drawn as they came; with
    // `reaching`, those not marked so (MarkReaching) are left undrawn as a skipped frame's are. Without
    // `draw`, what drawing them does to the device's own accounts only, for a frame whose pixels and
    // copies are put in place whole (a repeat: RepeatsLastHeld).
    void Replay(GxEfb& efb, u32 begin, u32 end, u64 of, bool reaching = false, bool draw = true) {
        for (Written& w : written) w.replayed = false;
        if (draw) raster->InvalidateTextures();
        u32 given = ~0u;  // the snapshot the rasterizer was given last: each is put together in one place
        for (u32 k = begin; k < end; ++k) {
            const Op& op = ops[k];
            if (op.kind == Op::Kind::PixelFormat) {
                if (draw) raster->SetPixelFormat(efb, op.arg);
                continue;
            }
            if (reaching && !op.reaches) {
                if (op.kind == Op::Kind::CopyTex) {
                    if (const Written* w = Find(TexCopyRows(states.At(op.state), op.arg)); w != nullptr && w->frame == of) SetExact(w->at, false);
                }
                Drop(k, k + 1);
                continue;
            }
            const GxState& s = states.At(op.state);
            if (draw && op.state != given) raster->StateChanged();
            given = op.state;
            switch (op.kind) {
                case Op::Kind::Draw:
                    ForMapsRead(s, [&](u32 at, u64 bytes) { ReplayRead(at, bytes, of); });
                    DrawnOver(WritableRect(s), UseOf(s).reads);
                    MakeClearsMeeting(WritableRect(s));
                    if (draw) {
                        raster->Draw(efb, s, op.primitive,
                                     op.inlined ? Decode(s, op.vtxfmt, inlined.data() + op.first, op.bytes, op.count) : vertices.data() + op.first, op.count);
                    }
                    if (op.covers != 0) stale.Remove(WritableRect(s), op.covers);
                    break;
                case Op::Kind::CopyTex: {
                    const Rect from = CopySource(s.texCopySrc);
                    const Rows at = TexCopyRows(s, op.arg);
                    if (Written* w = Find(at); w != nullptr) {
                        w->replayed = true;
                        w->replayOrder = ++replays;
                        SetExact(at, !frameStale && !stale.Meets(from, TexCopyPlanes(s)));
                    }
                    MakeClearsMeeting(from);
                    CountCopy(draw ? raster->CopyTex(efb, s, op.arg, op.clear) : GxCopyTexResult(s, op.arg));
                    if (op.clear) Cleared(from);
                    if (draw) raster->InvalidateTextures();
                    break;
                }
                case Op::Kind::CopyDisp: {
                    // A held frame's end, made as a frame drawn as it came makes it.
                    const Rect from = CopySource(s.dispCopySrc);
                    const Rows at = DispCopyRows(s, op.arg);
                    if (const Written* w = Find(at); w != nullptr && w->frame == of) SetExact(at, !frameStale && !stale.Meets(from, kColour));
                    MakeClearsMeeting(from);
                    CountCopy(draw ? raster->CopyDisp(efb, s, op.arg, op.clear) : GxCopyDispResult(s, op.arg));
                    if (op.clear) Cleared(from);
                    if (draw) {
                        raster->Finish(true);
                        raster->InvalidateTextures();
                    }
                    break;
                }
                case Op::Kind::PixelFormat: break;
            }
        }
    }

    // [SECTION] Held frames that repeat the last drawn

    // The bytes of two snapshots that decide what their commands draw and copy: all but the vertex
    // arrays' places (kept vertices are values, or bytes with every element in place) and the places
    // of images and palettes, whose bytes are compared where the draws read them.
    static bool SameDrawing(const GxState& a, const GxState& b) {
        const u8* x = reinterpret_cast<const u8*>(&a);
        const u8* y = reinterpret_cast<const u8*>(&b);
        const auto same = [&](size_t from, size_t to) { return std::memcmp(x + from, y + from, to - from) == 0; };
        constexpr size_t arrays = offsetof(GxState, arrayBase), arraysEnd = offsetof(GxState, arrayStride) + sizeof(GxState::arrayStride);
        constexpr size_t maps = offsetof(GxState, texMap), tluts = offsetof(GxState, tlut), tlutsEnd = tluts + sizeof(GxState::tlut);
        static_assert(arraysEnd <= maps && maps + sizeof(GxState::texMap) == tluts && offsetof(GXTexObj, imagePhys) == 0 && offsetof(GXTlutObj, tablePhys) == 0);
        if (!same(0, arrays) || !same(arraysEnd, maps) || !same(tlutsEnd, sizeof(GxState))) return false;
        for (u32 m = 0; m < 8; ++m) {
            const size_t at = maps + m * sizeof(GXTexObj);
            if (!same(at + sizeof(u32), at + sizeof(GXTexObj))) return false;
        }
        for (u32 t = 0; t < 20; ++t) {
            const size_t at = tluts + t * sizeof(GXTlutObj);
            if (!same(at + sizeof(u32), at + sizeof(GXTlutObj))) return false;
        }
        return true;
    }

    // Whether kept commands [begin, end) are those of the last held frame drawn: the same kinds, shapes,
    // places copied to (the display copy's may differ: a game shows two frame buffers in turn), snapshots
    // the same where they decide the drawing, and (`values`) the same vertices.
    bool SameHeldCommands(u32 begin, u32 end, bool values) {
        const LastHeldDrawn& last = lastHeld;
        if (!last.commands || last.threads != raster->Threads() || last.ops.size() != end - begin) return false;
        u32 snapshot = ~0u, index = ~0u;
        u64 vertex = 0, inline_ = 0;
        for (u32 k = begin; k < end; ++k) {
            const Op& a = ops[k];
            const Op& b = last.ops[k - begin];
            if (a.kind != b.kind || a.primitive != b.primitive || a.clear != b.clear || a.count != b.count || a.covers != b.covers ||
                a.vtxfmt != b.vtxfmt || a.inlined != b.inlined || a.bytes != b.bytes || (a.arg != b.arg && a.kind != Op::Kind::CopyDisp)) {
                return false;
            }
            if (a.kind == Op::Kind::PixelFormat) continue;
            // Shown from another frame buffer, the same bytes go there: both wholly in console memory.
            if (a.arg != b.arg && (GxPhysToHost(a.arg, DispCopyBytes(states.At(a.state))) == nullptr ||
                                   GxPhysToHost(b.arg, DispCopyBytes(last.states[b.state])) == nullptr)) {
                return false;
            }
            // A snapshot is compared where the frame's commands move on to another one.
            if (a.state != snapshot) {
                snapshot = a.state;
                if (b.state != ++index || !SameDrawing(states.At(a.state), last.states[index])) return false;
            } else if (b.state != index) {
                return false;
            }
            if (a.kind != Op::Kind::Draw || !values) continue;
            if (a.inlined) {
                if (last.inlined.size() < inline_ + a.bytes || std::memcmp(inlined.data() + a.first, last.inlined.data() + inline_, a.bytes) != 0) return false;
                inline_ += a.bytes;
            } else {
                if (last.vertices.size() < vertex + a.count ||
                    std::memcmp(vertices.data() + a.first, last.vertices.data() + vertex, size_t{a.count} * sizeof(GxVertex)) != 0) {
                    return false;
                }
                vertex += a.count;
            }
        }
        return true;
    }

    // The console memory a kept copy writes.
    Rows CopyRowsOf(const Op& op) {
        const GxState& s = states.At(op.state);
        return op.kind == Op::Kind::CopyTex ? TexCopyRows(s, op.arg) : DispCopyRows(s, op.arg);
    }

    // Calls read(phys, bytes, made) for each image and palette the draws of [begin, end) read, in order,
    // once between copies: `made` when a copy of theirs before the draw wrote every byte of it.
    template <typename Reader>
    void ForHeldReads(u32 begin, u32 end, Reader read) {
        std::array<Rows, 64> copied{};
        size_t copies = 0;
        std::array<std::pair<u32, u64>, 32> seen{};  // read since the last copy
        size_t seenCount = 0;
        for (u32 k = begin; k < end; ++k) {
            const Op& op = ops[k];
            if (op.kind == Op::Kind::PixelFormat) continue;
            const GxState& s = states.At(op.state);
            if (op.kind == Op::Kind::CopyTex || op.kind == Op::Kind::CopyDisp) {
                if (copies < copied.size()) copied[copies++] = CopyRowsOf(op);
                seenCount = 0;
                continue;
            }
            const auto one = [&](u32 phys, u64 bytes) {
                const std::pair<u32, u64> at{phys, bytes};
                if (std::find(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(seenCount), at) != seen.begin() + static_cast<std::ptrdiff_t>(seenCount)) return;
                if (seenCount < seen.size()) seen[seenCount++] = at;
                const Rows span = Rows::Of(phys, bytes, bytes, 1);
                const bool made = std::any_of(copied.begin(), copied.begin() + static_cast<std::ptrdiff_t>(copies), [&](const Rows& c) { return c.Holds(span); });
                read(phys, static_cast<u32>(std::min<u64>(bytes, 0xFFFFFFFFu)), made);
            };
            ForMapsAndPalettesRead(s, one);
        }
    }

    // The parts of the frame buffer whose pixels, as commands [begin, end) begin, decide what they
    // leave: those they read or may write. A pixel a quad writes whole (known from an earlier
    // drawing of it) before anything reads it no longer depends on what lay there; one read before, or
    // one that may be written but is never covered, does. A copy reads its rectangle and the rows its
    // filter reads beside it.
    Planes HeldPlanes(u32 begin, u32 end) {
        Planes uncovered, read, area, writes;
        uncovered.Add(Rect{0, 0, static_cast<s32>(kEfbWidth), static_cast<s32>(kEfbHeight)}, kColour | kDepth);
        const auto reads = [&](const Rect& r, u32 planes) {
            area.Clear();
            area.Add(r, planes);
            area.And(uncovered);
            read.Or(area);
        };
        for (u32 k = begin; k < end; ++k) {
            const Op& op = ops[k];
            if (op.kind == Op::Kind::PixelFormat) continue;
            const GxState& s = states.At(op.state);
            if (op.kind == Op::Kind::Draw) {
                const Rect r = WritableRect(s);
                const PixelUse use = UseOf(s);
                if (use.reads != 0) reads(r, use.reads);
                writes.Add(r, use.writes);
                if (op.covers != 0) uncovered.Remove(r, op.covers);
                continue;
            }
            const bool tex = op.kind == Op::Kind::CopyTex;
            const Rect from = CopySource(tex ? s.texCopySrc : s.dispCopySrc);
            reads(Rect{from.l - 2, from.t - 2, from.r + 2, from.b + 2}, tex ? TexCopyPlanes(s) : kColour);
            if (op.clear) {
                writes.Add(from, kColour | kDepth);
                uncovered.Remove(from, kColour | kDepth);
            }
        }
        // What was never covered, or read before it was, within what is read or written.
        uncovered.Or(read);
        Planes decide = writes;
        decide.Or(read);
        decide.And(uncovered);
        return decide;
    }

    void KeepHeldCommands(u32 begin, u32 end, bool values) {
        LastHeldDrawn& last = lastHeld;
        last.commands = true;
        last.whole = false;
        last.threads = raster->Threads();
        last.ops.assign(ops.begin() + begin, ops.begin() + end);
        last.states.clear();
        last.vertices.clear();
        last.inlined.clear();
        u32 snapshot = ~0u;
        for (u32 k = begin; k < end; ++k) {
            Op& op = last.ops[k - begin];
            if (op.kind == Op::Kind::PixelFormat) continue;
            if (op.state != snapshot) {
                snapshot = op.state;
                last.states.push_back(states.At(op.state));
            }
            op.state = static_cast<u32>(last.states.size() - 1);
            if (op.kind != Op::Kind::Draw || !values) continue;
            if (op.inlined) {
                last.inlined.insert(last.inlined.end(), inlined.begin() + op.first, inlined.begin() + op.first + op.bytes);
            } else {
                last.vertices.insert(last.vertices.end(), vertices.begin() + op.first, vertices.begin() + op.first + op.count);
            }
        }
    }

    // The pixels of `parts`, colour then depth, run by run; compared.
    template <typename Each>
    void ForEachPixelRun(const Planes& parts, Each each) {
        const auto plane = [&](const Tiles& tiles, u32* pixels) {
            tiles.ForEachRun([&](u32 top, u32 bottom, u32 left, u32 right) {
                for (u32 y = top; y < bottom; ++y) each(pixels + size_t{y} * kEfbWidth + left, right - left);
            });
        };
        plane(parts.colour, efb->ColourData());
        plane(parts.depth, efb->DepthData());
    }
    void CopyPixels(const Planes& parts, std::vector<u32, HostMemory<u32>>& to) {
        to.clear();
        ForEachPixelRun(parts, [&](const u32* at, u32 count) { to.insert(to.end(), at, at + count); });
    }
    bool SamePixels(const Planes& parts, const std::vector<u32, HostMemory<u32>>& kept) {
        size_t at = 0;
        bool same = true;
        ForEachPixelRun(parts, [&](const u32* pixels, u32 count) {
            same = same && at + count <= kept.size() && std::memcmp(pixels, kept.data() + at, size_t{count} * 4) == 0;
            at += count;
        });
        return same && at == kept.size();
    }

    // Before a frame whose commands were the last's is drawn: what it reads, its rows of the frame
    // buffer and their pixel format, as it begins.
    void KeepHeldStart(u32 begin, u32 end) {
        LastHeldDrawn& last = lastHeld;
        raster->Finish();
        last.reads.clear();
        last.readBytes.clear();
        ForHeldReads(begin, end, [&](u32 phys, u32 bytes, bool made) {
            LastHeldDrawn::Read r{phys, bytes, made, last.readBytes.size()};
            if (!made) {
                if (const u8* host = GxPhysToHost(phys, bytes)) last.readBytes.insert(last.readBytes.end(), host, host + bytes);
            }
            last.reads.push_back(r);
        });
        last.decide = HeldPlanes(begin, end);
        last.formatBefore = efb->PixelFormat();
        CopyPixels(last.decide, last.before);
    }

    // Calls each(rows) for the places the copies of [begin, end) write, each once.
    template <typename Each>
    void ForHeldCopies(u32 begin, u32 end, Each each) {
        std::array<Rows, 64> made{};
        size_t count = 0;
        for (u32 k = begin; k < end; ++k) {
            const Op& op = ops[k];
            if (op.kind != Op::Kind::CopyTex && op.kind != Op::Kind::CopyDisp) continue;
            const Rows at = CopyRowsOf(op);
            if (std::find(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(count), at) != made.begin() + static_cast<std::ptrdiff_t>(count)) continue;
            if (count < made.size()) made[count++] = at;
            each(at);
        }
    }

    // After it: the rows as it left them and every byte its copies wrote.
    void KeepHeldEnd(u32 begin, u32 end) {
        LastHeldDrawn& last = lastHeld;
        raster->Finish();
        last.leftAsFound = efb->PixelFormat() == last.formatBefore && SamePixels(last.decide, last.before);
        last.changesAfter = raster->PixelChanges();
        last.copied.clear();
        ForHeldCopies(begin, end, [&](const Rows& at) {
            for (u64 k = 0; k < at.count; ++k) {
                const u8* host = GxPhysToHost(static_cast<u32>(at.RunAt(k)), static_cast<u32>(at.bytes));
                if (host != nullptr) last.copied.insert(last.copied.end(), host, host + at.bytes);
            }
        });
        last.whole = true;
    }

    // Whether held frame [begin, end) would draw what the last held frame drawn drew: the same commands
    // and vertices, every image and palette it reads (that its own copies do not write first) holding
    // the bytes they held then, the frame buffer as that frame left it (having found it so) and no clear
    // left for later that drawing it would make. Drawing it would then leave every pixel as it is.
    bool RepeatsLastHeld(u32 begin, u32 end) {
        const LastHeldDrawn& last = lastHeld;
        if (!last.whole || !last.leftAsFound || !pendingClears.empty() || raster->PixelChanges() != last.changesAfter ||
            !SameHeldCommands(begin, end, true)) {
            return false;
        }
        raster->Finish();
        if (efb->PixelFormat() != last.formatBefore) return false;
        size_t r = 0;
        bool same = true;
        ForHeldReads(begin, end, [&](u32 phys, u32 bytes, bool made) {
            if (!same) return;
            if (r >= last.reads.size()) {
                same = false;
                return;
            }
            const LastHeldDrawn::Read& was = last.reads[r++];
            // Made by the frame's own copies, it is the same when those copies are (the same places).
            if (made || was.made) {
                same = made && was.made && phys == was.phys && bytes == was.bytes;
                return;
            }
            const u8* host = GxPhysToHost(phys, bytes);
            same = bytes == was.bytes && host != nullptr && was.at + bytes <= last.readBytes.size() &&
                   std::memcmp(host, last.readBytes.data() + was.at, bytes) == 0;
        });
        return same && r == last.reads.size();
    }

    // A repeat's copies, as drawing it would leave them: its pixels are so already.
    void PutBackLastHeld(u32 begin, u32 end) {
        const LastHeldDrawn& last = lastHeld;
        size_t at = 0;
        ForHeldCopies(begin, end, [&](const Rows& rows) {
            for (u64 k = 0; k < rows.count; ++k) {
                u8* host = const_cast<u8*>(GxPhysToHost(static_cast<u32>(rows.RunAt(k)), static_cast<u32>(rows.bytes)));
                if (host == nullptr || at + rows.bytes > last.copied.size()) continue;
                std::memcpy(host, last.copied.data() + at, rows.bytes);
                at += rows.bytes;
            }
        });
    }

    // Leaves kept commands [begin, end) undrawn: only their clears are made (when something next
    // uses the pixels), and what they would have drawn is stale.
    void Drop(u32 begin, u32 end) {
        for (u32 k = begin; k < end; ++k) {
            const Op& op = ops[k];
            if (op.kind == Op::Kind::PixelFormat) {
                raster->SetPixelFormat(*efb, op.arg);
                continue;
            }
            const GxState& s = states.At(op.state);
            if (op.kind == Op::Kind::Draw) stale.Add(WritableRect(s), UseOf(s).writes);
            if (op.kind == Op::Kind::CopyTex && op.clear) {
                ClearLater(s.texCopySrc, s.copyClearColour, s.copyClearZ & 0xFFFFFF);
                Cleared(CopySource(s.texCopySrc));
            }
            if (op.kind == Op::Kind::CopyDisp && op.clear) {
                ClearLater(s.dispCopySrc, s.copyClearColour, s.copyClearZ & 0xFFFFFF);
                Cleared(CopySource(s.dispCopySrc));
            }
        }
    }

    // The oldest held frame drawn after all, or dropped as a frame not drawn.
    void DrawOldestHeld() {
        HeldFrame h = std::move(held.front());
        held.erase(held.begin());
        // What it reads that frames not drawn should have written is its own.
        const bool currentStale = frameStale;
        frameStale = false;
        --framesSkipped;
        ++framesDrawn;
        // Its display copy, last, waits for every raster thread: nothing reads the images once it is made.
        SwapReads(h.read);
        raster->MemoryMayChange();
        // Only a frame right after the last held frame drawn is compared with it, or kept: pictures far
        // apart (every 60 passes) pay nothing. Its pixels and copies are kept only when its commands were
        // the last frame's: a frame whose commands change every time (a moving scene) pays for keeping
        // them alone.
        const bool next = lastHeld.frame != 0 && h.frame == lastHeld.frame + 1;
        if (next && RepeatsLastHeld(opsBegin, h.end)) {
            Replay(*efb, opsBegin, h.end, h.frame, false, false);
            PutBackLastHeld(opsBegin, h.end);
            ++framesRepeated;
        } else {
            const bool whole = next && pendingClears.empty() && SameHeldCommands(opsBegin, h.end, false);
            if (next) {
                KeepHeldCommands(opsBegin, h.end, whole);
            } else {
                lastHeld.commands = lastHeld.whole = false;
            }
            if (whole) KeepHeldStart(opsBegin, h.end);
            Replay(*efb, opsBegin, h.end, h.frame);
            if (whole) KeepHeldEnd(opsBegin, h.end);
        }
        lastHeld.frame = h.frame;
        std::reverse(h.read.begin(), h.read.end());
        SwapReads(h.read);
        raster->MemoryMayChange();
        raster->InvalidateTextures();
        frameStale = currentStale;
        opsBegin = h.end;
        ForgetResolved();
    }
    void DropOldestHeld() {
        const HeldFrame h = std::move(held.front());
        held.erase(held.begin());
        // Its copies were not made: neither they nor what they would have written over are exact.
        for (const Written& w : written) {
            if (w.frame == h.frame) SetExact(w.at, false);
        }
        Drop(opsBegin, h.end);
        opsBegin = h.end;
        ForgetResolved();
    }
    void DrawAllHeld() {
        while (!held.empty()) DrawOldestHeld();
    }
    void DropAllHeld() {
        while (!held.empty()) DropOldestHeld();
    }
    // With nothing held and no frame open, no kept command is left to draw.
    void ForgetResolved() {
        if (held.empty() && (!frameOpen || opsBegin == ops.size())) ForgetOps();
    }

    // At a pass's end: a held frame older than the one the television shows can no longer be shown, nor
    // can any while no frames are wanted.
    void DropReplacedHeld(const Written* shown) {
        const u64 upTo = !wanted ? ~u64{0} : shown != nullptr ? shown->frame : 0;
        while (!held.empty() && held.front().frame < upTo) DropOldestHeld();
    }
    // A pass asks for the picture: a held frame it shows is drawn (those before it dropped).
    void DrawShownHeld(const Written* shown) {
        if (shown == nullptr || !shown->display) return;
        const u64 of = shown->frame;
        if (std::none_of(held.begin(), held.end(), [&](const HeldFrame& h) { return h.frame == of; })) return;
        while (held.front().frame < of) DropOldestHeld();
        DrawOldestHeld();
    }

    void OnCopyDisp(GxEfb& efb, const GxState& s, u32 dest, bool clear) {
        if (!frameOpen) BeginFrame();
        if (selective) {
            const Rect from = CopySource(s.dispCopySrc);
            if (!drawing && EndSkippedFrame(efb, from, clear)) {
                // Held: its writes are not exact until it is drawn, and its clear waits with it.
                Wrote(DispCopyRows(s, dest), from, kColour, true);
                if (clear) touched.Remove(from, kColour | kDepth);
                Op op;
                op.kind = Op::Kind::CopyDisp;
                op.clear = clear;
                op.arg = dest;
                Keep(op, s);
                held.push_back(HeldFrame{frame, static_cast<u32>(ops.size()), {}});
                KeepReads(held.back(), FrameBegin(held.size() - 1));
                frameOpen = false;
                return;
            }
            if (drawing) LearnCovers();
            Wrote(DispCopyRows(s, dest), from, kColour, true);
            if (clear) touched.Remove(from, kColour | kDepth);
            if (clear) Cleared(from);
        }
        if (drawing) {
            if (selective) MakeClearsMeeting(CopySource(s.dispCopySrc));
            CountCopy(raster->CopyDisp(efb, s, dest, clear));
        } else if (clear) {
            // Not drawn: the clear alone, so the next drawn frame starts from the same frame buffer.
            ClearLater(s.dispCopySrc, s.copyClearColour, s.copyClearZ & 0xFFFFFF);
        }
        // The frame's end: the television may show what it made.
        raster->Finish(true);
        frameOpen = false;
    }

    void OnPixelFormat(GxEfb& efb, u32 format) {
        if (selective && frameOpen && !drawing) {
            Op op;
            op.kind = Op::Kind::PixelFormat;
            op.arg = format;
            ops.push_back(op);
            opsFormat = true;
            opsLastFormat = format;
            return;
        }
        raster->SetPixelFormat(efb, format);
    }
};

Device& TheDevice() {
    static Device* device = MakeHost<Device>().release();  // never destroyed: the GPU may run during exit
    return *device;
}

void Record(Device& device, const GxEvent& event) {
    Recorder& r = device.recorder;
    const GxState& s = GxGpuState();
    switch (event.kind) {
        case GxEventKind::Primitive:
            r.Draw(s, event, device.Values(s, event), [](const GxState& st, auto read) { Device::ForMapsRead(st, read); });
            break;
        case GxEventKind::CopyTex: r.Add(GxRecordedFrame::Kind::CopyTex, &s, event.args[0], event.args[1] != 0); break;
        case GxEventKind::CopyDisp:
            r.Add(GxRecordedFrame::Kind::CopyDisp, &s, event.args[0], event.args[1] != 0);
            r.EndFrame();
            break;
        case GxEventKind::State:
            r.stateChanged = true;
            if (event.call == GxCall::SetPixelFmt) r.Add(GxRecordedFrame::Kind::PixelFormat, nullptr, event.args[0], false);
            if (event.call == GxCall::InvalidateTexAll || event.call == GxCall::LoadTlut) {
                r.Add(GxRecordedFrame::Kind::InvalidateTextures, nullptr, 0, false);
            }
            break;
        default: r.stateChanged = true; break;
    }
}

GxVertexUse VertexUseOf(void* context, u8 primitive, u16 count) {
    const Device& device = *static_cast<const Device*>(context);
    return device.selective ? device.VertexUse(primitive, count) : GxVertexUse::Values;
}

void OnEvent(const GxEvent& event, void* context) {
    Device& device = *static_cast<Device*>(context);
    GxEfb& efb = *device.efb;
    if (device.recorder.on) {
        // A draw's recording takes the images it reads as they are, copies queued before it made.
        if (event.kind == GxEventKind::Primitive) device.raster->Finish();
        Record(device, event);
    }
    switch (event.kind) {
        case GxEventKind::CopyTex:
        case GxEventKind::CopyDisp: {
            const bool clear = event.args[1] != 0;
            if (event.kind == GxEventKind::CopyTex) {
                device.OnCopyTex(efb, GxGpuState(), event.args[0], clear);
            } else {
                device.OnCopyDisp(efb, GxGpuState(), event.args[0], clear);
            }
            // A copy may have written a texture's image; display copies end frames, after which the
            // processor may have rewritten images without saying so.
            device.raster->InvalidateTextures();
            break;
        }
        case GxEventKind::Primitive:
            // The vertices live only for this event: the primitive is drawn now or its vertices kept.
            device.OnPrimitive(efb, GxGpuState(), event);
            break;
        case GxEventKind::State:
            device.stateChanged = true;
            device.raster->StateChanged();
            if (event.call == GxCall::SetPixelFmt) device.OnPixelFormat(efb, event.args[0]);
            if (event.call == GxCall::InvalidateTexAll || event.call == GxCall::LoadTlut) device.raster->InvalidateTextures();
            break;
        case GxEventKind::Token:
        case GxEventKind::DrawDone:
            // Their callbacks may let the processor go on to what the drawing wrote.
            device.raster->Finish();
            device.raster->MemoryMayChange();
            device.stateChanged = true;
            device.raster->StateChanged();
            break;
        default:
            device.stateChanged = true;
            device.raster->StateChanged();
            break;
    }
}

}  // namespace

namespace Gx {

void DeviceIdle() {
    Device& device = TheDevice();
    if (!device.raster) return;
    device.raster->Finish();
    // The processor goes on until the GPU runs again.
    device.raster->MemoryMayChange();
}

}  // namespace Gx

void GxDeviceSetRasterThreads(u32 threads) {
    Device& device = TheDevice();
    const BOOL level = OSDisableInterrupts();
    if (!device.raster) device.raster = MakeHost<RasterBands>();
    device.raster->Resize(threads);
    OSRestoreInterrupts(level);
}

void GxDeviceRecordFrames(bool on) {
    Device& device = TheDevice();
    const BOOL level = OSDisableInterrupts();
    device.recorder = Recorder{};
    device.recorder.on = on;
    OSRestoreInterrupts(level);
}

bool GxDeviceWriteRecordedFrame(const std::string& path, std::string* error) {
    Device& device = TheDevice();
    const BOOL level = OSDisableInterrupts();
    const GxRecordedFrame frame = device.recorder.last;
    OSRestoreInterrupts(level);
    if (frame.Empty()) {
        if (error != nullptr) *error = "no whole frame was recorded";
        return false;
    }
    return GxWriteRecordedFrame(path, frame, error);
}

namespace {

// Console memory as sorted, disjoint runs [begin, end) of physical addresses.
class Spans {
public:
    void Add(u64 begin, u64 end) {
        if (begin >= end) return;
        // The runs that meet or touch [begin, end) become one.
        auto first = std::lower_bound(mRuns.begin(), mRuns.end(), begin, [](const Run& r, u64 at) { return r.end < at; });
        auto last = first;
        while (last != mRuns.end() && last->begin <= end) {
            begin = std::min(begin, last->begin);
            end = std::max(end, last->end);
            ++last;
        }
        first = mRuns.erase(first, last);
        mRuns.insert(first, Run{begin, end});
    }
    void Add(const Rows& rows) {
        for (u64 k = 0; k < rows.count; ++k) Add(rows.RunAt(k), rows.RunAt(k) + rows.bytes);
    }
    // Each part of [begin, end) that this holds (`held`) or does not, as out(begin, end).
    template <typename Out>
    void Parts(u64 begin, u64 end, bool held, Out out) const {
        auto run = std::upper_bound(mRuns.begin(), mRuns.end(), begin, [](u64 at, const Run& r) { return at < r.end; });
        for (u64 at = begin; at < end;) {
            if (run == mRuns.end() || run->begin >= end) {
                if (!held) out(at, end);
                return;
            }
            if (!held && at < run->begin) out(at, run->begin);
            const u64 from = std::max(at, run->begin), to = std::min(end, run->end);
            if (held) out(from, to);
            at = to;
            ++run;
        }
    }
    bool Meets(u64 begin, u64 end) const {
        bool meets = false;
        Parts(begin, end, true, [&](u64, u64) { meets = true; });
        return meets;
    }
    bool Meets(const Spans& o) const {
        return std::any_of(o.mRuns.begin(), o.mRuns.end(), [&](const Run& r) { return Meets(r.begin, r.end); });
    }

private:
    struct Run {
        u64 begin, end;
    };
    std::vector<Run, HostMemory<Run>> mRuns;
};

// What a replay of a frame right after a replay of the same frame has to make again: console memory
// there differs from the frame's blocks only where the frame's copies wrote, and of that only the bytes
// a draw reads before a copy writes them decide the picture (a frame's copy targets are mostly recorded
// as the frame read them after its own copies). The texture decodes it kept still hold what memory
// holds unless a copy the frame makes after its last invalidation wrote bytes a draw reads. Its frame
// buffer is as the frame left it only where the frame's draws and clearing copies may write.
struct ReplayPlan {
    struct Piece {
        u32 block;
        u64 offset, bytes;
    };
    std::vector<Piece, HostMemory<Piece>> restore;  // disjoint, each from the last block that holds it
    bool invalidate = false;
    std::vector<Rect, HostMemory<Rect>> clears;  // rows of the same reach, top to bottom
};

ReplayPlan PlanReplays(const GxRecordedFrame& frame) {
    Spans written, anyRead, needed, unsettled;  // unsettled: written since the last invalidation
    // Each row's least left and greatest right of what may be written there.
    std::vector<std::pair<s32, s32>, HostMemory<std::pair<s32, s32>>> reach(kEfbHeight, {kEfbWidth, 0});
    const auto writes = [&](const Rect& r) {
        for (s32 y = std::max(r.t, 0); y < std::min<s32>(r.b, kEfbHeight); ++y) {
            reach[y] = {std::min(reach[y].first, r.l), std::max(reach[y].second, r.r)};
        }
    };
    const auto reads = [&](u64 begin, u64 bytes) {
        const u64 end = begin + bytes;
        written.Parts(begin, end, false, [&](u64 from, u64 to) { needed.Add(from, to); });
        anyRead.Add(begin, end);
    };
    for (const GxRecordedFrame::Op& op : frame.ops) {
        switch (op.kind) {
            case GxRecordedFrame::Kind::Draw: {
                const GxState& s = frame.states[op.state];
                const u32 maps = GxRasterizer::MapsRead(s);
                for (u32 m = 0; m < 8; ++m) {
                    if ((maps & (1u << m)) == 0) continue;
                    const GXTexObj& obj = s.texMap[m];
                    reads(obj.imagePhys, TextureBytes(obj));
                    // Any palette it may name, whatever its format.
                    const GXTlutObj& tlut = s.tlut[obj.tlutName < 20 ? obj.tlutName : 0];
                    reads(tlut.tablePhys, u64{tlut.entries} * 2);
                }
                writes(WritableRect(s));
                break;
            }
            case GxRecordedFrame::Kind::CopyTex: {
                const GxState& s = frame.states[op.state];
                written.Add(TexCopyRows(s, op.arg));
                unsettled = Spans{};
                if (op.clear != 0) writes(CopySource(s.texCopySrc));
                break;
            }
            case GxRecordedFrame::Kind::CopyDisp: {
                const GxState& s = frame.states[op.state];
                const Rows rows = DispCopyRows(s, op.arg);
                written.Add(rows);
                unsettled.Add(rows);
                if (op.clear != 0) writes(CopySource(s.dispCopySrc));
                break;
            }
            case GxRecordedFrame::Kind::InvalidateTextures: unsettled = Spans{}; break;
            case GxRecordedFrame::Kind::PixelFormat: break;
        }
    }
    ReplayPlan plan;
    plan.invalidate = unsettled.Meets(anyRead);
    for (s32 top = 0, y = 1; y <= static_cast<s32>(kEfbHeight); ++y) {
        if (y < static_cast<s32>(kEfbHeight) && reach[y] == reach[top]) continue;
        if (reach[top].first < reach[top].second) plan.clears.push_back(Rect{reach[top].first, top, reach[top].second, y});
        top = y;
    }
    // Later blocks are put back over earlier ones: each byte from the last that holds it.
    Spans later;
    for (u32 b = static_cast<u32>(frame.memory.size()); b-- > 0;) {
        const u64 begin = frame.memory[b].phys, end = begin + frame.memory[b].bytes.size();
        later.Parts(begin, end, false, [&](u64 from, u64 to) {
            needed.Parts(from, to, true, [&](u64 from2, u64 to2) {
                written.Parts(from2, to2, true, [&](u64 at, u64 until) { plan.restore.push_back({b, at - begin, until - at}); });
            });
        });
        later.Add(begin, end);
    }
    return plan;
}

// The frame whose replay last wrote console memory, by any replayer (replays are made one at a time).
struct LastReplayed {
    std::mutex lock;
    std::weak_ptr<const GxRecordedFrame> frame;
};
LastReplayed& TheLastReplayed() {
    static LastReplayed* last = MakeHost<LastReplayed>().release();  // never destroyed
    return *last;
}

template <typename A, typename B>
bool SameOwner(const A& a, const B& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

struct GxFrameReplayer::Impl {
    GxEfb efb;
    RasterBands raster;
    // The shared frame this replayer replayed last and what a replay after it makes again.
    std::weak_ptr<const GxRecordedFrame> last;
    ReplayPlan plan;

    // Console memory as the frame's blocks have it, the decoded textures forgotten.
    void RestoreAll(const GxRecordedFrame& frame) {
        // Put in place by the raster threads, as the first of the queue.
        for (const GxRecordedFrame::Block& block : frame.memory) {
            if (u8* host = const_cast<u8*>(GxPhysToHost(block.phys, static_cast<u32>(block.bytes.size())))) {
                raster.Restore(efb, host, block.bytes.data(), block.bytes.size());
            }
        }
        raster.InvalidateTextures();
    }

    // The same after this replayer's replay of the same frame: only the plan's pieces, the textures kept
    // where no byte they read changed.
    void RestorePlanned(const GxRecordedFrame& frame) {
        bool changed = false;
        for (const ReplayPlan::Piece& piece : plan.restore) {
            const GxRecordedFrame::Block& block = frame.memory[piece.block];
            u8* host = const_cast<u8*>(GxPhysToHost(static_cast<u32>(block.phys + piece.offset), static_cast<u32>(piece.bytes)));
            const u8* bytes = block.bytes.data() + piece.offset;
            if (host == nullptr || std::memcmp(host, bytes, piece.bytes) == 0) continue;
            raster.Restore(efb, host, bytes, piece.bytes);
            changed = true;
        }
        if (changed || plan.invalidate) raster.InvalidateTextures();
    }

    // `again`: after this replayer's replay of the same frame, whose plan says what it may have drawn on.
    u64 Replay(const GxRecordedFrame& frame, bool again) {
        const u64 before = raster.Pixels();
        raster.StateChanged();
        // From a cleared frame buffer, so that every replay draws the same (each thread clearing its rows).
        raster.SetPixelFormat(efb, GX_PF_RGB8_Z24);
        if (again) {
            for (const Rect& r : plan.clears) raster.Clear(efb, r.l, r.t, r.r - r.l, r.b - r.t, 0x000000FF, 0xFFFFFF);
        } else {
            raster.Clear(efb, 0, 0, kEfbWidth, kEfbHeight, 0x000000FF, 0xFFFFFF);
        }
        for (const GxRecordedFrame::Op& op : frame.ops) {
            switch (op.kind) {
                case GxRecordedFrame::Kind::Draw:
                    raster.Draw(efb, frame.states[op.state], static_cast<u8>(op.primitive), frame.vertices.data() + op.first, op.count);
                    break;
                case GxRecordedFrame::Kind::CopyTex:
                    raster.CopyTex(efb, frame.states[op.state], op.arg, op.clear != 0);
                    raster.InvalidateTextures();
                    break;
                case GxRecordedFrame::Kind::CopyDisp: raster.CopyDisp(efb, frame.states[op.state], op.arg, op.clear != 0); break;
                case GxRecordedFrame::Kind::PixelFormat: raster.SetPixelFormat(efb, op.arg); break;
                case GxRecordedFrame::Kind::InvalidateTextures: raster.InvalidateTextures(); break;
            }
        }
        // The frame is whole: the threads sleep unless frames come back to back.
        raster.Finish(true);
        return raster.Pixels() - before;
    }
};

GxFrameReplayer::GxFrameReplayer(u32 threads) : mImpl(new (HostMemory<Impl>().allocate(1)) Impl) {
    mImpl->raster.Resize(threads);
    // Replay's frame outlives each queue it makes.
    mImpl->raster.CallerKeeps(true);
}

GxFrameReplayer::~GxFrameReplayer() {
    mImpl->~Impl();
    HostMemory<Impl>().deallocate(mImpl, 1);
}

const GxEfb& GxFrameReplayer::Efb() const { return mImpl->efb; }

u64 GxFrameReplayer::Replay(const GxRecordedFrame& frame) {
    {
        LastReplayed& last = TheLastReplayed();
        const std::lock_guard<std::mutex> hold(last.lock);
        last.frame.reset();
    }
    mImpl->last.reset();
    mImpl->RestoreAll(frame);
    return mImpl->Replay(frame, false);
}

u64 GxFrameReplayer::Replay(const std::shared_ptr<const GxRecordedFrame>& frame) {
    if (!frame) return 0;
    Impl& impl = *mImpl;
    bool again = false;
    {
        LastReplayed& last = TheLastReplayed();
        const std::lock_guard<std::mutex> hold(last.lock);
        again = SameOwner(impl.last, frame) && SameOwner(last.frame, frame);
        last.frame = frame;
    }
    if (again) {
        impl.RestorePlanned(*frame);
    } else {
        impl.last = frame;
        impl.plan = PlanReplays(*frame);
        impl.RestoreAll(*frame);
    }
    return impl.Replay(*frame, again);
}

void GxDeviceSetBandOrder(u32 seed) { gBandOrder.store(seed, std::memory_order_relaxed); }

// What the rasterizer counts, read with interrupts off: the GPU's thread counts as it draws, and the
// rasterizer is made and replaced under the same lock.
template <typename Count, typename Member>
Count RasterCount(Member count, Count none) {
    Device& device = TheDevice();
    const BOOL level = OSDisableInterrupts();
    const Count value = device.raster ? ((*device.raster).*count)() : none;
    OSRestoreInterrupts(level);
    return value;
}

u32 GxDeviceRasterThreads() { return RasterCount(&RasterBands::Threads, 1u); }

void GxDeviceEnable(bool enabled) {
    Device& device = TheDevice();
    const BOOL level = OSDisableInterrupts();
    if (enabled && !device.efb) device.efb = MakeHost<GxEfb>();
    if (enabled && !device.raster) device.raster = MakeHost<RasterBands>();
    if (enabled && !device.enabled) device.raster->InvalidateTextures();
    if (enabled && !device.enabled) {
        device.copies.store(0);
        device.dropped.store(0);
        device.ResetChoice();
    }
    if (!enabled && device.raster && device.efb) {
        device.DrawAllHeld();
        device.MakeAllClears();
    }
    if (device.raster) {
        device.raster->Finish();
        device.raster->FrameBufferTaken();
    }
    device.enabled = enabled;
    GxSetDevice(enabled ? &OnEvent : nullptr, enabled ? &device : nullptr, enabled ? &VertexUseOf : nullptr);
    OSRestoreInterrupts(level);
}

bool GxDeviceEnabled() { return TheDevice().enabled; }

GxEfb& GxDeviceEfb() {
    Device& device = TheDevice();
    const BOOL level = OSDisableInterrupts();
    if (!device.efb) device.efb = MakeHost<GxEfb>();
    // Whoever looks at the pixels sees the frames held and the clears a frame not drawn left for later.
    if (device.raster) {
        device.DrawAllHeld();
        device.MakeAllClears();
        device.raster->Finish();
        device.raster->FrameBufferTaken();
    }
    OSRestoreInterrupts(level);
    return *device.efb;
}

u32 GxDeviceCopies() { return TheDevice().copies.load(); }
u64 GxDeviceRepeatedCopies() { return RasterCount(&RasterBands::RepeatsSkipped, u64{0}); }
u64 GxDeviceClearsFoundMade() { return RasterCount(&RasterBands::ClearsFoundMade, u64{0}); }
u32 GxDeviceDroppedCopies() { return TheDevice().dropped.load(); }
u64 GxDeviceTrianglesDrawn() { return RasterCount(&RasterBands::Triangles, u64{0}); }
u64 GxDevicePixelsDrawn() { return RasterCount(&RasterBands::Pixels, u64{0}); }

void GxDeviceSetSelective(bool selective) {
    Device& device = TheDevice();
    const BOOL level = OSDisableInterrupts();
    device.selective = selective;
    device.ResetChoice();
    OSRestoreInterrupts(level);
}

void GxDeviceDrawOnlyShown(bool on) {
    Device& device = TheDevice();
    const BOOL level = OSDisableInterrupts();
    device.onlyShown = on;
    device.ResetChoice();
    OSRestoreInterrupts(level);
}

void GxDeviceWantFrames(bool wanted) {
    Device& device = TheDevice();
    const BOOL level = OSDisableInterrupts();
    device.wanted = wanted;
    OSRestoreInterrupts(level);
}

namespace {

// The last display copy into the frame buffer the television shows, if the device saw one.
const Written* ShownWrite(const Device& device) {
    const VideoOutput shown = ViShown();
    if (shown.frameBuffer == nullptr || !IsConsoleMemory(shown.frameBuffer, 1)) return nullptr;
    const u32 phys = GxHostToPhys(shown.frameBuffer);
    for (const Written& w : device.written) {
        if (w.display && w.at.begin == phys) return &w;
    }
    return nullptr;
}

// A held frame the television shows is drawn before its picture is looked at.
void DrawShown(Device& device) {
    if (device.raster && device.efb) device.DrawShownHeld(ShownWrite(device));
}

}  // namespace

u32 GxDeviceEndPass(u32 pass) {
    Device& device = TheDevice();
    const BOOL level = OSDisableInterrupts();
    device.DropReplacedHeld(ShownWrite(device));
    device.pass = pass + 1;
    if (const Written* w = ShownWrite(device)) device.shownLag = std::clamp<u32>(pass - std::min(pass, w->pass), 1, 8);
    const u32 lag = device.shownLag;
    OSRestoreInterrupts(level);
    return lag;
}

bool GxDeviceShownExact() {
    Device& device = TheDevice();
    const BOOL level = OSDisableInterrupts();
    DrawShown(device);
    const Written* w = ShownWrite(device);
    const bool exact = w == nullptr || w->exact;
    OSRestoreInterrupts(level);
    return exact;
}

GxFrameCounts GxDeviceFrameCounts() {
    const Device& device = TheDevice();
    const BOOL level = OSDisableInterrupts();
    const GxFrameCounts counts{device.framesDrawn, device.framesSkipped, device.staleReads, device.framesRepeated};
    OSRestoreInterrupts(level);
    return counts;
}

bool GxShownFrameBuffer(u32& width, u32& height, GxPicture& rows, const GxPicture* last, bool* same) {
    const VideoOutput shown = ViShown();
    width = shown.fbWidth != 0 ? shown.fbWidth : 640;
    height = shown.xfbHeight != 0 ? shown.xfbHeight : 448;
    if (same != nullptr) *same = false;
    if (shown.black || shown.frameBuffer == nullptr) {
        if (same != nullptr && last != nullptr && last->empty()) {
            *same = true;
            return true;
        }
        rows.clear();
        return true;
    }
    // The frame buffer's rows are its width rounded up to 16 pixels apart.
    const u32 stride = (width + 15u) & ~15u;
    const size_t bytes = static_cast<size_t>(stride) * height * 2;
    if (!IsConsoleMemory(shown.frameBuffer, bytes)) {
        rows.clear();
        return false;
    }
    const auto* xfb = static_cast<const u8*>(shown.frameBuffer);
    const size_t rowBytes = size_t{width} * 2;
    const BOOL level = OSDisableInterrupts();
    DrawShown(TheDevice());
    // A picture shown again (frames often take two passes) is compared where it lies, not copied first.
    if (same != nullptr && last != nullptr && last->size() == rowBytes * height) {
        u32 y = 0;
        while (y < height && std::memcmp(xfb + size_t{y} * stride * 2, last->data() + y * rowBytes, rowBytes) == 0) ++y;
        if (y == height) {
            OSRestoreInterrupts(level);
            *same = true;
            return true;
        }
    }
    // Every byte is copied over below: rows kept from the last picture are not cleared first.
    rows.resize(rowBytes * height);
    for (u32 y = 0; y < height; ++y) std::copy_n(xfb + size_t{y} * stride * 2, rowBytes, rows.data() + y * rowBytes);
    OSRestoreInterrupts(level);
    return true;
}

bool GxShownPicture(u32& width, u32& height, GxPicture& rgb) {
    static thread_local GxPicture rows;
    const bool ok = GxShownFrameBuffer(width, height, rows);
    // A window asks every pass: the buffers keep their size from pass to pass.
    rgb.resize(static_cast<size_t>(width) * height * 3);
    if (rows.empty()) {
        std::fill(rgb.begin(), rgb.end(), u8{0});
    } else {
        GxXfbToRgb(rows.data(), width, height, rgb.data());
    }
    return ok;
}

}  // namespace Platform
