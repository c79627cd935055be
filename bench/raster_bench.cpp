// Rasterizer throughput: frames built by GX calls and drawn from their command bytes into the frame
// buffer, against writing the same number of pixels' colour and depth in a plain loop. The interface
// frame (640 x 448) is alpha-blended textured panels and glyphs; the 3D frame lit, textured, depth-tested
// and fogged triangles in perspective. The fill frames each cover the screen eight times with one kind of
// quad: opaque vertex colour, alpha-blended, an RGBA8 texture, two texture-environment stages (texture
// times colour, then times a constant), overlapping depth-tested quads at eight depths, and a glow layer's
// quads (an RGBA8 texture stretched over the screen times the colour doubled, added to what is there). Every drawn
// frame must write the pixels the first one wrote and leave the same picture.
// With --frame=FILE (a frame the program recorded, QUORVANE_RECORD_FRAMES; scripts/hub-frame-bench makes
// the hub's), the frame is replayed too: on one thread against four and against two, each drawing its
// bands of rows, interleaved one replay at a time and then back to back; and, for what this host gives
// four threads at most, four copies of the one-thread replay at once against one, with nothing shared
// (each in a process of its own). All must leave the picture of the first replay. With --only=TEXT, only the frames whose name holds TEXT are timed (e.g.
// --only=two-stage; the hub frame is "hub frame"). With --operations[=N] as well, the recorded frame's N
// (32) costliest operations are listed, each its fastest of 31 replays on one thread (where a frame's time
// goes, steadier than a profile on a busy machine), beside its memory limit: the fastest of 31 replays
// taking turns with those in which a plain loop moving only the operation's bytes stands in its place.
// With --repeat-operation=N[:TIMES], only the frame's operation N is timed, done TIMES (500) times after
// the operations before it, for a profile of it alone. With --alone=THREADS,REPLAYS, only the recorded
// frame is replayed, back to back, for a profile; with --afresh as well, each replay puts the frame's
// memory back whole and decodes its textures afresh, as a replay of a frame by reference does; with
// --copies instead, THREADS copies of the one-thread replay run at once.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <immintrin.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_times.h"
#include "platform/console_memory.h"
#include "platform/gx.h"
#include "platform/gx_efb.h"
#include "platform/gx_raster.h"
#include "platform/gx_record.h"
#include "platform/gx_stream.h"

namespace {

constexpr u32 kFifoBytes = 4u << 20;

u8* Console(u32 bytes) {
    auto* at = static_cast<u8*>(OSAllocFromMEM1ArenaLo(bytes, 32));
    std::memset(at, 0, bytes);
    return at;
}

// A w x h RGBA8 image tiled for the GPU, texels from `texel`.
template <typename F>
u8* Rgba8(u32 w, u32 h, F texel) {
    u8* image = Console(w * h * 4);
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) {
            const u32 c = texel(x, y);
            u8* block = image + ((y / 4) * (w / 4) + x / 4) * 64 + (y % 4) * 8 + (x % 4) * 2;
            block[0] = static_cast<u8>(c);
            block[1] = static_cast<u8>(c >> 24);
            block[32] = static_cast<u8>(c >> 16);
            block[33] = static_cast<u8>(c >> 8);
        }
    }
    return image;
}

// An I4 glyph sheet: 16 x 16 cells of rings.
u8* Glyphs(u32 side) {
    u8* image = Console(side * side / 2);
    for (u32 y = 0; y < side; ++y) {
        for (u32 x = 0; x < side; ++x) {
            const f32 dx = static_cast<f32>(x % 16) - 7.5f, dy = static_cast<f32>(y % 16) - 7.5f;
            const f32 r = std::sqrt(dx * dx + dy * dy);
            const u32 v = r > 3 && r < 6 ? 15 : 0;
            u8* block = image + ((y / 8) * (side / 8) + x / 8) * 32 + (y % 8) * 4 + (x % 8) / 2;
            *block = static_cast<u8>(*block | ((x & 1) != 0 ? v : v << 4));
        }
    }
    return image;
}

void Ortho() {
    Mtx44 p = {};
    p[0][0] = 2.0f / 640.0f;
    p[0][3] = -1.0f;
    p[1][1] = -2.0f / 448.0f;
    p[1][3] = 1.0f;
    p[2][2] = 1.0f;
    p[2][3] = -1.0f;
    p[3][3] = 1.0f;
    GXSetProjection(p, GX_ORTHOGRAPHIC);
    GXSetViewport(0, 0, 640, 448, 0, 1);
    GXSetScissor(0, 0, 640, 448);
}

void Quad(f32 x0, f32 y0, f32 x1, f32 y1, u32 rgba, f32 s0, f32 t0, f32 s1, f32 t1) {
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    GXPosition3f32(x0, y0, 0.5f), GXColor1u32(rgba), GXTexCoord2f32(s0, t0);
    GXPosition3f32(x1, y0, 0.5f), GXColor1u32(rgba), GXTexCoord2f32(s1, t0);
    GXPosition3f32(x1, y1, 0.5f), GXColor1u32(rgba), GXTexCoord2f32(s1, t1);
    GXPosition3f32(x0, y1, 0.5f), GXColor1u32(rgba), GXTexCoord2f32(s0, t1);
    GXEnd();
}

void InterfaceFrame(u8* panel, u8* glyphs) {
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    Ortho();
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetNumTevStages(1);
    GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(0, GX_MODULATE);
    GXSetZMode(FALSE, GX_ALWAYS, FALSE);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    GXTexObj object;
    GXInitTexObj(&object, panel, 64, 64, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, FALSE);
    GXLoadTexObj(&object, GX_TEXMAP0);
    Quad(0, 0, 640, 448, 0x404060FF, 0, 0, 1, 1);  // the backdrop
    for (u32 i = 0; i < 24; ++i) {
        const f32 x = static_cast<f32>(40 + (i % 4) * 145), y = static_cast<f32>(30 + (i / 4) * 66);
        Quad(x, y, x + 130, y + 56, 0xFFFFFFC0, 0, 0, 1, 1);
    }
    GXInitTexObj(&object, glyphs, 256, 256, GX_TF_I4, GX_CLAMP, GX_CLAMP, FALSE);
    GXInitTexObjLOD(&object, GX_NEAR, GX_NEAR, 0, 0, 0, FALSE, FALSE, GX_ANISO_1);
    GXLoadTexObj(&object, GX_TEXMAP0);
    for (u32 i = 0; i < 800; ++i) {
        const f32 x = static_cast<f32>(20 + (i % 50) * 12), y = static_cast<f32>(24 + (i / 50) * 25);
        const f32 s = static_cast<f32>(i % 16) / 16.0f, t = static_cast<f32>((i / 16) % 16) / 16.0f;
        Quad(x, y, x + 16, y + 16, 0xF0F0F0FF, s, t, s + 1.0f / 16, t + 1.0f / 16);
    }
}

enum class Fill { Opaque, Blended, Textured, TwoStage, DepthTested, DoubledAdded };

void FillFrame(Fill fill, u8* panel) {
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    Ortho();
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetNumTevStages(1);
    GXSetTevOrder(0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(0, GX_PASSCLR);
    GXSetZMode(FALSE, GX_ALWAYS, FALSE);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    GXTexObj object;
    GXInitTexObj(&object, panel, 64, 64, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, FALSE);
    GXInitTexObjLOD(&object, GX_NEAR, GX_NEAR, 0, 0, 0, FALSE, FALSE, GX_ANISO_1);
    GXLoadTexObj(&object, GX_TEXMAP0);
    switch (fill) {
        case Fill::Opaque: break;
        case Fill::Blended: GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR); break;
        case Fill::Textured:
            GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
            GXSetTevOp(0, GX_REPLACE);
            break;
        case Fill::TwoStage:
            GXSetNumTevStages(2);
            GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
            GXSetTevOp(0, GX_MODULATE);
            GXSetTevOrder(1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
            GXSetTevKColor(GX_KCOLOR0, GXColor{200, 150, 100, 255});
            GXSetTevKColorSel(1, GX_TEV_KCSEL_K0);
            GXSetTevColorIn(1, GX_CC_ZERO, GX_CC_CPREV, GX_CC_KONST, GX_CC_ZERO);
            GXSetTevColorOp(1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
            GXSetTevAlphaIn(1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
            GXSetTevAlphaOp(1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
            break;
        case Fill::DepthTested: GXSetZMode(TRUE, GX_LEQUAL, TRUE); break;
        case Fill::DoubledAdded:
            GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
            GXSetTevOp(0, GX_MODULATE);
            GXSetTevColorOp(0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, TRUE, GX_TEVPREV);
            GXInitTexObjLOD(&object, GX_LINEAR, GX_LINEAR, 0, 0, 0, FALSE, FALSE, GX_ANISO_1);
            GXLoadTexObj(&object, GX_TEXMAP0);
            GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_CLEAR);
            GXSetAlphaUpdate(FALSE);
            break;
    }
    for (u32 i = 0; i < 8; ++i) {
        const u32 rgba = 0x20304000u + i * 0x18100800u + 0x80u;
        if (fill == Fill::DoubledAdded) {
            Quad(0, 0, 640, 448, rgba & 0x3F3F3FFFu, 0, 0, 3, 2);
            continue;
        }
        if (fill != Fill::DepthTested) {
            Quad(0, 0, 640, 448, rgba, 0, 0, 10, 7);
            continue;
        }
        // Nearer and farther by turns, so about half the pixels pass.
        const f32 z = (i % 2 == 0 ? 0.9f : 0.1f) - 0.05f * static_cast<f32>(i);
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        GXPosition3f32(0, 0, z), GXColor1u32(rgba), GXTexCoord2f32(0, 0);
        GXPosition3f32(640, 0, z), GXColor1u32(rgba), GXTexCoord2f32(1, 0);
        GXPosition3f32(640, 448, 1.0f - z), GXColor1u32(rgba), GXTexCoord2f32(1, 1);
        GXPosition3f32(0, 448, 1.0f - z), GXColor1u32(rgba), GXTexCoord2f32(0, 1);
        GXEnd();
    }
    GXSetAlphaUpdate(TRUE);
}

void ThreeDFrame(u8* ground) {
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    Mtx44 p = {};
    p[0][0] = 1.0f;
    p[1][1] = 640.0f / 448.0f;
    p[2][2] = -0.001f;
    p[2][3] = -1.001f;  // near 1, far 1001
    p[3][2] = -1.0f;
    GXSetProjection(p, GX_PERSPECTIVE);
    GXSetViewport(0, 0, 640, 448, 0, 1);
    GXSetScissor(0, 0, 640, 448);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXLightObj light{};
    GXInitLightPos(&light, 0, 100, 0);
    GXInitLightColor(&light, GXColor{220, 210, 190, 255});
    GXLoadLightObjImm(&light, GX_LIGHT0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
    GXSetChanAmbColor(GX_COLOR0A0, GXColor{40, 40, 50, 255});
    GXSetChanMatColor(GX_COLOR0A0, GXColor{255, 255, 255, 255});
    GXSetNumTexGens(1);
    GXSetTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetNumTevStages(1);
    GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(0, GX_MODULATE);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
    GXSetZMode(TRUE, GX_LEQUAL, TRUE);
    GXSetFog(GX_FOG_EXP, 20.0f, 300.0f, 1.0f, 1001.0f, GXColor{150, 170, 200, 255});
    GXSetCullMode(GX_CULL_NONE);
    GXTexObj object;
    GXInitTexObj(&object, ground, 64, 64, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, FALSE);
    GXLoadTexObj(&object, GX_TEXMAP0);
    // A ground grid of 40 x 40 cells, then three rows of upright panels (500 triangles) in front.
    for (u32 row = 0; row < 40; ++row) {
        GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT0, 82);
        for (u32 col = 0; col <= 40; ++col) {
            for (u32 k = 0; k < 2; ++k) {
                const f32 x = (static_cast<f32>(col) - 20.0f) * 10.0f;
                const f32 z = -5.0f - static_cast<f32>(row + k) * 8.0f;
                GXPosition3f32(x, -8.0f, z);
                GXNormal3f32(0, 1, 0);
                GXTexCoord2f32(static_cast<f32>(col) * 0.5f, static_cast<f32>(row + k) * 0.5f);
            }
        }
        GXEnd();
    }
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 750);
    for (u32 i = 0; i < 250; ++i) {
        const f32 x = static_cast<f32>(i % 25) * 4.0f - 50.0f, z = -20.0f - static_cast<f32>(i / 25) * 12.0f;
        const f32 v[3][3] = {{x, -8, z}, {x + 3, -8, z}, {x + 1.5f, 2, z - 1}};
        for (const auto& p3 : v) {
            GXPosition3f32(p3[0], p3[1], p3[2]);
            GXNormal3f32(0, 0.3f, 0.95f);
            GXTexCoord2f32(p3[0] * 0.1f, p3[1] * 0.1f);
        }
    }
    GXEnd();
}

struct Frame {
    std::vector<u8> bytes;
    u64 pixels = 0;
    u64 checksum = 0;
};

struct DrawContext {
    Platform::GxRasterizer* raster;
    Platform::GxEfb* efb;
    GxDecoder* decoder;
};

bool DrawEvent(const Platform::GxEvent& event, void* context) {
    const auto& c = *static_cast<DrawContext*>(context);
    if (event.kind == GxEventKind::Primitive) c.raster->Draw(*c.efb, c.decoder->state, event.primitive, event.vertices, event.vertexCount);
    if (event.kind == GxEventKind::State && event.call == GxCall::SetPixelFmt) c.efb->SetPixelFormat(event.args[0]);
    return true;
}

u64 Checksum(const Platform::GxEfb& efb) {
    u64 sum = 0;
    const u32* colour = efb.ColourData();
    const u32* depth = efb.DepthData();
    for (u32 i = 0; i < Platform::kEfbWidth * 448; ++i) sum = sum * 1099511628211ull + colour[i] * 3 + depth[i];
    return sum;
}

// A recorded frame, shared by the replayers that replay it (so that each replays it as the game's frames
// follow each other, not afresh), or null after saying why not.
std::shared_ptr<const Platform::GxRecordedFrame> ReadFrame(const std::string& path) {
    Platform::GxRecordedFrame frame;
    std::string error;
    if (!Platform::GxReadRecordedFrame(path, frame, &error)) {
        std::printf("FAILED: %s\n", error.c_str());
        return nullptr;
    }
    return std::make_shared<const Platform::GxRecordedFrame>(std::move(frame));
}

// [SECTION] Copies of the replay with nothing shared
// What the host gives for several copies of one thread's work at once, beside the banded replay's four
// threads: each copy a one-thread replayer in a process of its own (a replay writes console memory at
// the frame's own addresses, which threads of one process would share), replaying back to back from the
// moment it is started until it is stopped, with no meeting but the start.
class Copies {
public:
    // Made before any thread of this process starts: a child has only the thread that forked it.
    Copies(const std::shared_ptr<const Platform::GxRecordedFrame>& frame, u32 count) {
        std::fflush(stdout);
        for (u32 c = 0; c < count; ++c) {
            int command[2], reply[2];
            if (pipe(command) != 0 || pipe(reply) != 0) return;
            const pid_t pid = fork();
            if (pid < 0) return;
            if (pid == 0) {
                close(command[1]);
                close(reply[0]);
                for (const Child& other : children) {
                    close(other.command);
                    close(other.reply);
                }
                Serve(frame, command[0], reply[1]);
            }
            close(command[0]);
            close(reply[1]);
            children.push_back(Child{pid, command[1], reply[0]});
        }
        ok = true;
    }
    ~Copies() {
        for (const Child& c : children) close(c.command);
        for (const Child& c : children) {
            close(c.reply);
            int status = 0;
            waitpid(c.pid, &status, 0);
        }
    }
    Copies(const Copies&) = delete;
    Copies& operator=(const Copies&) = delete;

    bool Ok() const { return ok && !children.empty(); }
    u32 Count() const { return static_cast<u32>(children.size()); }

    // The first `count` copies start replaying back to back.
    void Go(u32 count) { Send(count, 'g'); }
    // Until each of the first `count` has made one more replay; false when one wrote other pixels.
    bool Next(u32 count) {
        bool right = true;
        for (u32 c = 0; c < count; ++c) right = Read(children[c].reply) == 'r' && right;
        return right;
    }
    // Stops the first `count` (each ends the replay it is in); what is wrong with their pictures.
    std::string Stop(u32 count, u64 pixels, u64 checksum) {
        Send(count, 's');
        std::string error;
        for (u32 c = 0; c < count; ++c) {
            char seen = 0;
            while ((seen = Read(children[c].reply)) == 'r') {
            }
            u64 reply[2] = {};
            if (seen != 'e' || !ReadAll(children[c].reply, reply, sizeof reply)) {
                error = "a copy stopped answering";
            } else if (reply[0] != pixels) {
                error = "a copy wrote another number of pixels";
            } else if (reply[1] != checksum) {
                error = "a copy left another picture";
            }
        }
        return error;
    }

private:
    struct Child {
        pid_t pid;
        int command, reply;
    };

    // The child's loop: on 'g', replays until an 's' comes, a byte after each replay ('r', or 'x' when
    // it wrote other pixels than the first), then 'e', the pixels of its last replay and its picture's
    // checksum; at the end of its commands, it exits.
    [[noreturn]] static void Serve(const std::shared_ptr<const Platform::GxRecordedFrame>& frame, int command, int reply) {
        Platform::GxFrameReplayer replayer(1);
        const u64 first = replayer.Replay(frame);
        u64 last = first;
        fcntl(command, F_SETFL, fcntl(command, F_GETFL) | O_NONBLOCK);
        for (;;) {
            pollfd wait{command, POLLIN, 0};
            poll(&wait, 1, -1);
            char c = 0;
            const ssize_t got = read(command, &c, 1);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) _exit(0);
            if (got < 0 || c != 'g') continue;
            for (;;) {
                last = replayer.Replay(frame);
                const char done = last == first ? 'r' : 'x';
                if (write(reply, &done, 1) != 1) _exit(1);
                if (read(command, &c, 1) == 1 && c == 's') break;
            }
            const char end = 'e';
            const u64 result[2] = {last, Checksum(replayer.Efb())};
            if (write(reply, &end, 1) != 1 || write(reply, result, sizeof result) != static_cast<ssize_t>(sizeof result)) _exit(1);
        }
    }

    void Send(u32 count, char c) {
        for (u32 k = 0; k < count; ++k) {
            if (write(children[k].command, &c, 1) != 1) ok = false;
        }
    }
    static char Read(int fd) {
        char c = 0;
        return ReadAll(fd, &c, 1) ? c : 0;
    }
    static bool ReadAll(int fd, void* to, size_t bytes) {
        auto* at = static_cast<char*>(to);
        while (bytes != 0) {
            const ssize_t got = read(fd, at, bytes);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            at += got;
            bytes -= static_cast<size_t>(got);
        }
        return true;
    }

    std::vector<Child> children;
    bool ok = false;
};

// The host's state over a measurement: the load average at its start and the processor time the host
// took from this machine's processors meanwhile (the steal column of /proc/stat, in CPU-seconds).
struct HostWatch {
    double load = 0;
    double stealAtStart = 0;
    HostWatch() : load(LoadAverage()), stealAtStart(Steal()) {}
    double StealSince() const { return Steal() - stealAtStart; }
    static double LoadAverage() {
        double load = 0;
        if (FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (std::fscanf(f, "%lf", &load) != 1) load = 0;
            std::fclose(f);
        }
        return load;
    }
    static double Steal() {
        unsigned long long v[8] = {};
        if (FILE* f = std::fopen("/proc/stat", "r")) {
            if (std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) != 8) v[7] = 0;
            std::fclose(f);
        }
        return static_cast<double>(v[7]) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
};

// `count` copies replaying `replays` times each at once (--alone=COUNT,REPLAYS --copies): a round is
// one more replay from every copy, the round's time that of the slowest copy.
bool CopiesAlone(const std::shared_ptr<const Platform::GxRecordedFrame>& frame, u32 count, u32 replays) {
    u64 pixels = 0, checksum = 0;
    {
        Platform::GxFrameReplayer one(1);  // no thread of its own
        pixels = one.Replay(frame);
        checksum = Checksum(one.Efb());
    }
    Copies copies(frame, count);
    if (!copies.Ok()) {
        std::printf("FAILED: the copies could not be started\n");
        return false;
    }
    const HostWatch host;
    std::vector<double> each;
    each.reserve(replays);
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    copies.Go(count);
    bool right = true;
    for (u32 r = 0; r < replays; ++r) {
        right = copies.Next(count) && right;
        const auto now = std::chrono::steady_clock::now();
        each.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    const double seconds = std::chrono::duration<double>(last - start).count();
    const double steal = host.StealSince();
    const std::string error = copies.Stop(count, pixels, checksum);
    if (!right || !error.empty()) {
        std::printf("FAILED: %s\n", right ? error.c_str() : "a copy wrote another number of pixels");
        return false;
    }
    if (each.empty()) return true;
    std::sort(each.begin(), each.end());
    const auto at = [&](u32 percent) { return each[std::min<size_t>(each.size() - 1, each.size() * percent / 100)]; };
    std::printf("  hub frame alone: %u copies with nothing shared, %u replays each, %.1f frames/s in all; a round %.3f ms (median), %.3f (tenth least), %.3f (tenth most) (picture %016llx; load %.1f, steal %.1f CPU-s)\n",
                count, replays, count * replays / seconds, at(50), at(10), at(90), static_cast<unsigned long long>(checksum), host.load, steal);
    return true;
}

// Replays a recorded frame `replays` times back to back on `threads` threads alone, for a profile of
// those threads (perf stat, perf record).
bool HubFrameAlone(const std::string& path, u32 threads, u32 replays, bool afresh, bool copied) {
    const std::shared_ptr<const Platform::GxRecordedFrame> frame = ReadFrame(path);
    if (!frame) return false;
    if (copied) return CopiesAlone(frame, threads, replays);
    const HostWatch host;
    Platform::GxFrameReplayer replayer(threads);
    const auto replay = [&] { return afresh ? replayer.Replay(*frame) : replayer.Replay(frame); };
    const u64 pixels = replay();
    // Each replay's own time too: on a shared host the mean follows the replays that lost their
    // processor, the median and the tenth least what the threads do.
    std::vector<double> each;
    each.reserve(replays);
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    for (u32 r = 0; r < replays; ++r) {
        if (replay() != pixels) {
            std::printf("FAILED: a replay wrote another number of pixels\n");
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        each.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    const double seconds = std::chrono::duration<double>(last - start).count();
    std::sort(each.begin(), each.end());
    const auto at = [&](u32 percent) { return each.empty() ? 0.0 : each[std::min<size_t>(each.size() - 1, each.size() * percent / 100)]; };
    std::printf("  hub frame alone: %u replays on %u threads, %.1f frames/s; a replay %.3f ms (median), %.3f (tenth least), %.3f (tenth most) (picture %016llx; load %.1f, steal %.1f CPU-s)\n",
                replays, threads, replays / seconds, at(50), at(10), at(90), static_cast<unsigned long long>(Checksum(replayer.Efb())), host.load,
                host.StealSince());
    return true;
}

// [SECTION] Register loops: the host's share of four processors with no memory traffic at all
// Eight independent multiply-add chains held in registers, for about as long as a replay on one
// processor. Four of them at once against one says what the host gives four threads whatever they do:
// where that is under four, its processors share what they execute with (siblings of one core, or
// other guests), and neither the replay's memory nor its meetings are the cause.
u64 RegisterLoop(u64 rounds) {
    u64 chain[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (u64 r = 0; r < rounds; ++r) {
        for (u32 k = 0; k < 8; ++k) chain[k] = chain[k] * 6364136223846793005ull + (chain[(k + 1) & 7] >> 7);
        asm volatile("" : "+r"(chain[0]), "+r"(chain[4]));
    }
    u64 sum = 0;
    for (u64 c : chain) sum += c;
    return sum;
}

Bench::Side RegisterLoops(const char* name, u32 count, u64* sums) {
    return Bench::Side{name, [count, sums] {
                           constexpr u64 kRounds = 250000;
                           std::vector<std::thread> loops;
                           for (u32 c = 0; c < count; ++c) loops.emplace_back([c, sums] { sums[c] += RegisterLoop(kRounds); });
                           for (std::thread& loop : loops) loop.join();
                       }};
}

// Replays a recorded frame on one thread against four.
bool HubFrame(const std::string& path, const Bench::Options& options) {
    const std::shared_ptr<const Platform::GxRecordedFrame> frame = ReadFrame(path);
    if (!frame) return false;
    // Before the replayers' threads start.
    Copies copies(frame, 4);
    if (!copies.Ok()) {
        std::printf("FAILED: the copies could not be started\n");
        return false;
    }
    Platform::GxFrameReplayer one(1), two(2), four(4);
    const u64 pixels = one.Replay(frame);
    const u64 checksum = Checksum(one.Efb());
    u64 drawn[3] = {};
    const auto check = [&](Platform::GxFrameReplayer& r, u64 n) {
        if (n != pixels) return std::string("a replay wrote another number of pixels");
        return Checksum(r.Efb()) == checksum ? std::string() : std::string("a replay left another picture");
    };
    const Bench::Side fourSide{"four threads", [&] { drawn[1] = four.Replay(frame); }, [] {}, [&](u64) { return check(four, drawn[1]); }};
    const Bench::Side twoSide{"two threads", [&] { drawn[2] = two.Replay(frame); }, [] {}, [&](u64) { return check(two, drawn[2]); }};
    const Bench::Side oneSide{"one thread", [&] { drawn[0] = one.Replay(frame); }, [] {}, [&](u64) { return check(one, drawn[0]); }};
    const HostWatch bandedHost;
    const Bench::Result result = Bench::Compare("raster_bench hub frame, four threads against one", fourSide, oneSide, Bench::Ratio::kThroughput, options);
    if (!result.ok) return false;
    const double bandedSteal = bandedHost.StealSince();
    // The same work in four copies at once against one copy, each sample's copies started as it begins
    // (after sleeping through the other side's, as the threads above do); a run is one replay of each.
    struct CopiesRun {
        u32 count;
        bool started = false, right = true;
    } runs4{4}, runs1{1};
    const auto copiesSide = [&](const char* name, CopiesRun* run) {
        return Bench::Side{name,
                           [&copies, run] {
                               if (!run->started) copies.Go(run->count);
                               run->started = true;
                               run->right = copies.Next(run->count) && run->right;
                           },
                           [run] { run->started = false, run->right = true; },
                           [&copies, run, pixels, checksum](u64) {
                               const std::string error = copies.Stop(run->count, pixels, checksum);
                               run->started = false;
                               return run->right ? error : std::string("a copy wrote another number of pixels");
                           }};
    };
    const HostWatch copiesHost;
    const Bench::Result limit = Bench::Compare("raster_bench hub frame, four copies at once against one (a replay of each)", copiesSide("four copies", &runs4),
                                               copiesSide("one copy", &runs1), Bench::Ratio::kThroughput, options);
    if (!limit.ok) return false;
    u64 sums[5] = {};
    const Bench::Result loops = Bench::Compare("raster_bench four register loops at once against one", RegisterLoops("four loops", 4, sums),
                                               RegisterLoops("one loop", 1, sums + 4), Bench::Ratio::kThroughput, options);
    if (!loops.ok) return false;
    std::printf("  hub frame, four threads over one %.2f (least %.2f, load %.1f, steal %.1f CPU-s); four copies with nothing shared over one %.2f (least %.2f, load %.1f, steal %.1f CPU-s); four register loops over one %.2f (least %.2f); four threads reach %.2f of four copies\n",
                result.median, result.min, bandedHost.load, bandedSteal, 4 * limit.median, 4 * limit.min, copiesHost.load, copiesHost.StealSince(),
                4 * loops.median, 4 * loops.min, result.median / (4 * limit.median));
    const Bench::Result halves = Bench::Compare("raster_bench hub frame, two threads against one", twoSide, oneSide, Bench::Ratio::kThroughput, options);
    if (!halves.ok) return false;
    std::printf("  hub frame: %.1f frames/s on one thread, %.1f on two, %.1f on four (%llu pixels, %zu operations, %zu states a frame, picture %016llx)\n",
                1.0 / result.theirSeconds, 1.0 / halves.ourSeconds, 1.0 / result.ourSeconds, static_cast<unsigned long long>(pixels),
                frame->ops.size(), frame->states.size(), static_cast<unsigned long long>(checksum));
    // The same frames back to back, as a run drawing every frame keeps its threads at work: interleaved
    // one replay at a time above, the threads sleep between replays and start each cold. Each replayer's
    // median of five runs of 30 frames, the replayers taking turns; the last is one thread replaying the
    // frame by reference, its memory put back whole and its textures decoded afresh every time.
    Platform::GxFrameReplayer afresh(1);
    Platform::GxFrameReplayer* replayers[4] = {&one, &two, &four, &afresh};
    std::vector<double> runs[4];
    for (u32 round = 0; round < 5; ++round) {
        for (u32 r = 0; r < 4; ++r) {
            const auto replay = [&] { return r == 3 ? replayers[r]->Replay(*frame) : replayers[r]->Replay(frame); };
            replay();
            const auto start = std::chrono::steady_clock::now();
            for (u32 f = 0; f < 30; ++f) {
                if (replay() != pixels) {
                    std::printf("FAILED: a replay back to back wrote another number of pixels\n");
                    return false;
                }
            }
            runs[r].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 30);
        }
    }
    double median[4];
    for (u32 r = 0; r < 4; ++r) {
        std::sort(runs[r].begin(), runs[r].end());
        median[r] = runs[r][runs[r].size() / 2];
    }
    std::printf("  hub frame back to back: %.1f frames/s on one thread, %.1f on two (%.2f x), %.1f on four (%.2f x); %.1f on one by reference\n",
                1.0 / median[0], 1.0 / median[1], median[0] / median[1], 1.0 / median[2], median[0] / median[2], 1.0 / median[3]);
    if (Checksum(four.Efb()) != checksum || Checksum(two.Efb()) != checksum || Checksum(afresh.Efb()) != checksum) {
        std::printf("FAILED: a replay back to back left another picture\n");
        return false;
    }
    return true;
}

// [SECTION] Memory limits: each operation's memory traffic alone
// A plain loop per operation that reads and writes the bytes it does (the frame-buffer rows of the pixels
// it covers, colour where its blend reads what is there, depth where it tests, each map's texels as its
// pixels walk them, the copy's output) with next to no work between: the fastest the operation could be on
// this host, run where the operation runs in the frame so the caches hold what they would.

// Columns first to last of a frame-buffer row that a draw covers.
struct Run {
    s32 first = 0, last = -1;
};
using CoveredRow = std::vector<Run>;  // in order along the row

struct LimitMap {
    std::vector<u32>* texels = nullptr;  // decoded as the sampler keeps them: w x h, row by row
    u32 width = 0, height = 0;
    bool linear = false;
};

struct Limit {
    enum class Kind { None, Draw, CopyTex, CopyDisp } kind = Kind::None;
    // Draws
    std::vector<CoveredRow> rows;
    u32 top = 0, bottom = 0;  // rows with a span, inclusive
    bool readsColour = false, depthTest = false, depthWrite = false;
    std::vector<LimitMap> maps;
    // Copies: the source rectangle, the rows each output row reads and the bytes written
    u32 left = 0, srcTop = 0, srcW = 0, srcH = 0, outW = 0, outH = 0, outRowBytes = 0;
    f32 scale = 1;
    bool filter = false, box = false, depth = false, clear = false;
    std::vector<u8> out;
};

// The pixels a draw covers: drawn twice over two backgrounds with nothing of the frame buffer read (no
// blend, test or mask), a pixel is covered where both runs leave it the same.
std::vector<CoveredRow> CoveredRows(const GxState& drawn, u32 pixelFormat, const Platform::GxRecordedFrame& frame, const Platform::GxRecordedFrame::Op& op) {
    GxState s = drawn;
    s.blend[0] = GX_BM_NONE;
    s.zMode[0] = 0;
    s.alphaCompare[0] = s.alphaCompare[3] = GX_ALWAYS;
    s.alphaCompare[2] = GX_AOP_AND;
    s.dstAlpha[0] = 0;
    s.colorUpdate = s.alphaUpdate = 1;
    s.fogType = GX_FOG_NONE;
    static Platform::GxEfb efb[2];
    static Platform::GxRasterizer raster;
    const u32 backgrounds[2] = {0x000000FFu, 0xFFFFFFFFu};
    for (u32 b = 0; b < 2; ++b) {
        efb[b].SetPixelFormat(pixelFormat);
        efb[b].Clear(0, 0, Platform::kEfbWidth, Platform::kEfbHeight, backgrounds[b], 0xFFFFFF);
        raster.Draw(efb[b], s, static_cast<u8>(op.primitive), frame.vertices.data() + op.first, op.count);
    }
    std::vector<CoveredRow> rows(Platform::kEfbHeight);
    for (u32 y = 0; y < Platform::kEfbHeight; ++y) {
        const u32* a = efb[0].ColourData() + y * Platform::kEfbWidth;
        const u32* b = efb[1].ColourData() + y * Platform::kEfbWidth;
        for (u32 x = 0; x < Platform::kEfbWidth; ++x) {
            if (a[x] != b[x]) continue;
            if (rows[y].empty() || rows[y].back().last + 1 != static_cast<s32>(x)) rows[y].push_back(Run{static_cast<s32>(x), static_cast<s32>(x)});
            rows[y].back().last = static_cast<s32>(x);
        }
    }
    return rows;
}

u32 CopyTexelBytes(u32 format) {
    switch (format) {
        case GX_TF_RGBA8: case GX_TF_Z24X8: return 4;
        case GX_TF_I8: case GX_TF_IA4: case GX_TF_Z8: case GX_CTF_A8: case GX_CTF_R8: case GX_CTF_G8: case GX_CTF_B8: return 1;
        default: return 2;
    }
}

// The limit loops of a frame's operations (Kind::None for those that move no pixels).
std::vector<Limit> FrameLimits(const Platform::GxRecordedFrame& frame) {
    static std::deque<std::vector<u32>> texels;  // one buffer a texture address (a deque: kept where it lies)
    static std::vector<u32> texelsOf;
    std::vector<Limit> limits(frame.ops.size());
    u32 pixelFormat = GX_PF_RGB8_Z24;
    for (size_t i = 0; i < frame.ops.size(); ++i) {
        const Platform::GxRecordedFrame::Op& op = frame.ops[i];
        const GxState& s = frame.states[op.state];
        Limit& l = limits[i];
        if (op.kind == Platform::GxRecordedFrame::Kind::PixelFormat) pixelFormat = op.arg;
        if (op.kind == Platform::GxRecordedFrame::Kind::Draw) {
            l.kind = Limit::Kind::Draw;
            l.rows = CoveredRows(s, pixelFormat, frame, op);
            l.top = Platform::kEfbHeight, l.bottom = 0;
            for (u32 y = 0; y < Platform::kEfbHeight; ++y) {
                if (l.rows[y].empty()) continue;
                l.top = std::min(l.top, y);
                l.bottom = y;
            }
            const u32 blend = s.blend[0] & 3, src = s.blend[1] & 7, dst = s.blend[2] & 7;
            const bool sourceOnly = blend == GX_BM_NONE || (blend == GX_BM_BLEND && src == GX_BL_ONE && dst == GX_BL_ZERO);
            l.readsColour = !sourceOnly || s.colorUpdate == 0;
            l.depthTest = s.zMode[0] != 0;
            l.depthWrite = l.depthTest && s.zMode[2] != 0;
            const u32 read = Platform::GxRasterizer::MapsRead(s);
            for (u32 m = 0; m < 8; ++m) {
                if ((read & (1u << m)) == 0) continue;
                const GXTexObj& t = s.texMap[m];
                size_t at = std::find(texelsOf.begin(), texelsOf.end(), t.imagePhys) - texelsOf.begin();
                if (at == texelsOf.size()) {
                    texelsOf.push_back(t.imagePhys);
                    texels.emplace_back();
                }
                auto& buffer = texels[at];
                if (buffer.size() < u64{t.width} * t.height) buffer.assign(u64{t.width} * t.height, 0x80808080u);
                l.maps.push_back(LimitMap{&buffer, t.width, t.height, t.magFilter == GX_LINEAR});
            }
            if (l.top > l.bottom) l.kind = Limit::Kind::None;
        } else if (op.kind == Platform::GxRecordedFrame::Kind::CopyTex) {
            l.kind = Limit::Kind::CopyTex;
            l.left = s.texCopySrc[0], l.srcTop = s.texCopySrc[1], l.srcW = s.texCopySrc[2], l.srcH = s.texCopySrc[3];
            l.box = s.texCopyDst[3] != 0;
            l.depth = s.texCopyDst[2] == GX_TF_Z24X8 || s.texCopyDst[2] == GX_TF_Z16 || s.texCopyDst[2] == GX_TF_Z8;
            l.outW = std::min<u32>(l.box ? l.srcW / 2 : l.srcW, std::min<u32>(s.texCopyDst[0], 1024));
            l.outH = std::min<u32>(l.box ? l.srcH / 2 : l.srcH, std::min<u32>(s.texCopyDst[1], 1024));
            l.outRowBytes = l.outW * CopyTexelBytes(s.texCopyDst[2]);
            l.clear = op.clear != 0;
            l.out.assign(u64{l.outRowBytes} * l.outH + 32, 0);
        } else if (op.kind == Platform::GxRecordedFrame::Kind::CopyDisp) {
            l.kind = Limit::Kind::CopyDisp;
            l.left = s.dispCopySrc[0], l.srcTop = s.dispCopySrc[1], l.srcW = s.dispCopySrc[2], l.srcH = s.dispCopySrc[3];
            l.scale = std::isfinite(s.dispCopyYScale) && s.dispCopyYScale > 0.0f ? std::min(s.dispCopyYScale, 16.0f) : 1.0f;
            l.outH = static_cast<u32>(static_cast<f32>(l.srcH) * l.scale);
            if (s.dispCopyDst[1] != 0) l.outH = std::min<u32>(l.outH, s.dispCopyDst[1]);
            l.outW = std::min<u32>(l.srcW, s.dispCopyDst[0]) & ~1u;
            l.outRowBytes = ((u32{s.dispCopyDst[0]} + 15u) & ~15u) * 2;
            l.filter = s.copyFilterVF != 0;
            l.clear = op.clear != 0;
            l.out.assign(u64{l.outRowBytes} * l.outH + 32, 0);
        }
        // Only rectangles inside the frame buffer: what the program's frames copy.
        if ((l.kind == Limit::Kind::CopyTex || l.kind == Limit::Kind::CopyDisp) &&
            (l.outW == 0 || l.outH == 0 || l.left + l.srcW > Platform::kEfbWidth || l.srcTop + l.srcH > Platform::kEfbHeight)) {
            l.kind = Limit::Kind::None;
        }
    }
    return limits;
}

[[gnu::target("avx2")]] void DrawLimit(Platform::GxEfb& efb, const Limit& l) {
    const __m256i ramp = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (u32 y = l.top; y <= l.bottom; ++y) {
        const CoveredRow& runs = l.rows[y];
        if (runs.empty()) continue;
        u32* colour = efb.ColourData() + y * Platform::kEfbWidth;
        u32* depth = efb.DepthData() + y * Platform::kEfbWidth;
        // Texels are walked across the row's extent.
        const s32 rowFirst = runs.front().first;
        const u32 rowW = static_cast<u32>(runs.back().last - rowFirst + 1);
        // Each map's texel rows for this pixel row and its step along them, in 1/65536 texel a pixel.
        const u32* rowA[8];
        const u32* rowB[8];
        u32 step[8];
        const size_t maps = std::min<size_t>(l.maps.size(), 8);
        for (size_t m = 0; m < maps; ++m) {
            const LimitMap& map = l.maps[m];
            const u32 ty = static_cast<u32>(u64{y - l.top} * map.height / (l.bottom - l.top + 1));
            rowA[m] = map.texels->data() + u64{ty} * map.width;
            rowB[m] = map.texels->data() + u64{std::min(ty + 1, map.height - 1u)} * map.width;
            step[m] = static_cast<u32>((u64{map.width} << 16) / rowW);
        }
        for (const Run& run : runs) {
            s32 x = run.first;
            for (; x + 8 <= run.last + 1; x += 8) {
                __m256i v = l.readsColour ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colour + x)) : _mm256_setzero_si256();
                if (l.depthTest) {
                    const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(depth + x));
                    v = _mm256_xor_si256(v, z);
                    if (l.depthWrite) _mm256_storeu_si256(reinterpret_cast<__m256i*>(depth + x), z);
                }
                for (size_t m = 0; m < maps; ++m) {
                    const LimitMap& map = l.maps[m];
                    const u32 rel = static_cast<u32>(x - rowFirst);
                    __m256i t;
                    if (step[m] > 65536u || map.width < 8) {
                        // A shrunk map: each pixel its own texel.
                        const __m256i cols = _mm256_srli_epi32(
                            _mm256_mullo_epi32(_mm256_add_epi32(_mm256_set1_epi32(static_cast<s32>(rel)), ramp), _mm256_set1_epi32(static_cast<s32>(step[m]))), 16);
                        const __m256i at = _mm256_min_epu32(cols, _mm256_set1_epi32(static_cast<s32>(map.width - 1)));
                        t = _mm256_i32gather_epi32(reinterpret_cast<const int*>(rowA[m]), at, 4);
                        if (map.linear) t = _mm256_add_epi32(t, _mm256_i32gather_epi32(reinterpret_cast<const int*>(rowB[m]), at, 4));
                    } else {
                        const u32 col = std::min<u32>(static_cast<u32>((u64{rel} * step[m]) >> 16), map.width - 8);
                        t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rowA[m] + col));
                        if (map.linear) t = _mm256_add_epi32(t, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rowB[m] + col)));
                    }
                    v = _mm256_add_epi32(v, t);
                }
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(colour + x), v);
            }
            for (; x <= run.last; ++x) {
                u32 v = l.readsColour ? colour[x] : 0;
                if (l.depthTest) {
                    const u32 z = depth[x];
                    v ^= z;
                    if (l.depthWrite) depth[x] = z;
                }
                for (size_t m = 0; m < maps; ++m) v += rowA[m][std::min<u32>(static_cast<u32>((u64(x - rowFirst) * step[m]) >> 16), l.maps[m].width - 1)];
                colour[x] = v;
            }
        }
    }
}

[[gnu::target("avx2")]] void FoldRow(const u32* at, u32 count, __m256i& v) {
    u32 x = 0;
    for (; x + 8 <= count; x += 8) v = _mm256_xor_si256(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + x)));
    for (; x < count; ++x) v = _mm256_xor_si256(v, _mm256_set1_epi32(static_cast<s32>(at[x])));
}

// The source rows a copy reads and the bytes it writes: each output row's sources folded into one
// register, which then fills that row of the output.
[[gnu::target("avx2")]] void CopyLimit(Platform::GxEfb& efb, Limit& l) {
    const u32* source = l.depth ? efb.DepthData() : efb.ColourData();
    const auto fold = [&](u32 row, __m256i& v) {
        FoldRow(source + std::min<u32>(row, Platform::kEfbHeight - 1) * Platform::kEfbWidth + l.left, l.srcW, v);
    };
    const u32 outBytes = l.kind == Limit::Kind::CopyDisp ? l.outW * 2 : l.outRowBytes;
    u32 lastRow = 0xFFFFFFFFu;
    __m256i v = _mm256_setzero_si256();
    for (u32 y = 0; y < l.outH; ++y) {
        if (l.kind == Limit::Kind::CopyDisp) {
            const u32 row = l.srcTop + std::min(l.srcH - 1, static_cast<u32>(static_cast<f32>(y) / l.scale));
            if (row != lastRow) {
                fold(row, v);
                if (l.filter) fold(row == 0 ? 0 : row - 1, v), fold(row + 1, v);
                lastRow = row;
            }
        } else {
            fold(l.srcTop + (l.box ? 2 * y : y), v);
            if (l.box) fold(l.srcTop + 2 * y + 1, v);
        }
        u8* out = l.out.data() + u64{y} * l.outRowBytes;
        u32 b = 0;
        for (; b + 32 <= outBytes; b += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + b), v);
        if (b < outBytes) std::memcpy(out + b, &v, outBytes - b);
    }
    if (l.clear) {
        for (u32 y = l.srcTop; y < l.srcTop + l.srcH; ++y) {
            std::fill_n(efb.ColourData() + y * Platform::kEfbWidth + l.left, l.srcW, 0x000000FFu);
            std::fill_n(efb.DepthData() + y * Platform::kEfbWidth + l.left, l.srcW, 0xFFFFFFu);
        }
    }
    Bench::KeepAlive(l.out.data());
}

// One operation of a recorded frame, as the device did it.
void ReplayOperation(const Platform::GxRecordedFrame& frame, const Platform::GxRecordedFrame::Op& op, Platform::GxRasterizer& raster,
                     Platform::GxEfb& efb) {
    switch (op.kind) {
        case Platform::GxRecordedFrame::Kind::Draw:
            raster.Draw(efb, frame.states[op.state], static_cast<u8>(op.primitive), frame.vertices.data() + op.first, op.count);
            break;
        case Platform::GxRecordedFrame::Kind::CopyTex:
            Platform::GxCopyTex(efb, frame.states[op.state], op.arg, op.clear != 0);
            raster.InvalidateTextures();
            break;
        case Platform::GxRecordedFrame::Kind::CopyDisp: Platform::GxCopyDisp(efb, frame.states[op.state], op.arg, op.clear != 0); break;
        case Platform::GxRecordedFrame::Kind::PixelFormat: efb.SetPixelFormat(op.arg); break;
        case Platform::GxRecordedFrame::Kind::InvalidateTextures: raster.InvalidateTextures(); break;
    }
}

// One operation of a recorded frame done `times` times over where the frame has it, for a profile of
// that operation alone (what it draws or copies piles up; its time does not depend on the pixels).
bool RepeatOperation(const std::string& path, size_t which, u32 times) {
    Platform::GxRecordedFrame frame;
    std::string error;
    if (!Platform::GxReadRecordedFrame(path, frame, &error) || which >= frame.ops.size()) {
        std::printf("FAILED: %s\n", error.empty() ? "no such operation" : error.c_str());
        return false;
    }
    for (const Platform::GxRecordedFrame::Block& block : frame.memory) {
        if (u8* host = const_cast<u8*>(Platform::GxPhysToHost(block.phys, static_cast<u32>(block.bytes.size())))) {
            std::copy(block.bytes.begin(), block.bytes.end(), host);
        }
    }
    Platform::GxEfb efb;
    Platform::GxRasterizer raster;
    efb.SetPixelFormat(GX_PF_RGB8_Z24);
    efb.Clear(0, 0, Platform::kEfbWidth, Platform::kEfbHeight, 0x000000FF, 0xFFFFFF);
    const auto run = [&](const Platform::GxRecordedFrame::Op& op) { ReplayOperation(frame, op, raster, efb); };
    for (size_t i = 0; i < which; ++i) run(frame.ops[i]);
    const auto start = std::chrono::steady_clock::now();
    for (u32 n = 0; n < times; ++n) run(frame.ops[which]);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("  operation %zu done %u times: %.3f ms each\n", which, times, seconds * 1e3 / times);
    return true;
}

// Each operation of a recorded frame timed alone, replayed in order on one rasterizer: the costliest
// listed, each beside its memory limit (replays of the frame with every operation's limit loop in its
// place, taking turns with the real ones).
bool FrameOperations(const std::string& path, size_t listed) {
    Platform::GxRecordedFrame frame;
    std::string error;
    if (!Platform::GxReadRecordedFrame(path, frame, &error)) {
        std::printf("FAILED: %s\n", error.c_str());
        return false;
    }
    std::vector<Limit> limits = FrameLimits(frame);
    Platform::GxEfb efb;
    Platform::GxRasterizer raster;
    std::vector<double> best(frame.ops.size(), 1e9), bestLimit(frame.ops.size(), 1e9);
    std::vector<u64> pixels(frame.ops.size(), 0);
    std::vector<double> replayTotals;
    for (u32 replay = 0; replay < 62; ++replay) {
        const bool limit = replay % 2 == 1;
        double replayTotal = 0;
        for (const Platform::GxRecordedFrame::Block& block : frame.memory) {
            if (u8* host = const_cast<u8*>(Platform::GxPhysToHost(block.phys, static_cast<u32>(block.bytes.size())))) {
                std::copy(block.bytes.begin(), block.bytes.end(), host);
            }
        }
        raster.InvalidateTextures();
        efb.SetPixelFormat(GX_PF_RGB8_Z24);
        efb.Clear(0, 0, Platform::kEfbWidth, Platform::kEfbHeight, 0x000000FF, 0xFFFFFF);
        for (size_t i = 0; i < frame.ops.size(); ++i) {
            const Platform::GxRecordedFrame::Op& op = frame.ops[i];
            const auto start = std::chrono::steady_clock::now();
            const u64 before = raster.PixelsWritten();
            if (limit && limits[i].kind == Limit::Kind::Draw) {
                DrawLimit(efb, limits[i]);
            } else if (limit && limits[i].kind != Limit::Kind::None) {
                CopyLimit(efb, limits[i]);
            } else {
                ReplayOperation(frame, op, raster, efb);
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (limit) {
                bestLimit[i] = std::min(bestLimit[i], seconds);
            } else {
                best[i] = std::min(best[i], seconds);
                pixels[i] = raster.PixelsWritten() - before;
                replayTotal += seconds;
            }
        }
        if (!limit) replayTotals.push_back(replayTotal);
    }
    // Each operation's fastest replay is a bound no whole replay reaches: the operations of one replay
    // added up, at the fastest and the median, show how far.
    std::sort(replayTotals.begin(), replayTotals.end());
    std::printf("  hub frame's operations added up in one replay: %.2f ms at the fastest of 31, %.2f the median\n",
                replayTotals.front() * 1e3, replayTotals[replayTotals.size() / 2] * 1e3);
    double total = 0, totalLimit = 0;
    for (size_t i = 0; i < best.size(); ++i) {
        total += best[i];
        totalLimit += limits[i].kind == Limit::Kind::None ? best[i] : bestLimit[i];
    }
    std::vector<size_t> order(best.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return best[a] > best[b]; });
    static const char* const kKinds[] = {"draw", "texture copy", "display copy", "pixel format", "invalidate"};
    std::printf("  hub frame by operation: %.2f ms in all (each its fastest of 31 replays); its memory limit %.2f ms (%.2f x: each operation's\n"
                "  traffic alone in a plain loop, the operations without one at their own time)\n",
                total * 1e3, totalLimit * 1e3, total / totalLimit);
    for (size_t n = 0; n < std::min<size_t>(order.size(), listed); ++n) {
        const size_t i = order[n];
        const Platform::GxRecordedFrame::Op& op = frame.ops[i];
        const GxState& s = frame.states[op.state];
        char limitText[64] = "";
        if (limits[i].kind != Limit::Kind::None) std::snprintf(limitText, sizeof limitText, ", limit %.3f ms (%.1f x)", bestLimit[i] * 1e3, best[i] / bestLimit[i]);
        std::printf("    %3zu %-12s %6.3f ms%s %7llu pixels, %u stages, %u coordinates, map 0 %ux%u format %u, blend %u (%u, %u), depth test %u\n", i,
                    kKinds[static_cast<u32>(op.kind)], best[i] * 1e3, limitText, static_cast<unsigned long long>(pixels[i]), s.numTevStages,
                    s.numTexGens, s.texMap[0].width, s.texMap[0].height, s.texMap[0].format, s.blend[0], s.blend[1], s.blend[2], s.zMode[0]);
        if (op.kind == Platform::GxRecordedFrame::Kind::CopyTex) {
            std::printf("        from %ux%u at (%u, %u) as %ux%u format 0x%X%s%s%s\n", s.texCopySrc[2], s.texCopySrc[3], s.texCopySrc[0],
                        s.texCopySrc[1], s.texCopyDst[0], s.texCopyDst[1], s.texCopyDst[2], s.texCopyDst[3] != 0 ? ", halved" : "",
                        s.copyFilterVF != 0 ? ", filtered" : "", op.clear != 0 ? ", cleared" : "");
        }
        if (op.kind == Platform::GxRecordedFrame::Kind::CopyDisp) {
            std::printf("        from %ux%u at (%u, %u) to %ux%u, y scale %.3f, gamma %u%s%s\n", s.dispCopySrc[2], s.dispCopySrc[3], s.dispCopySrc[0],
                        s.dispCopySrc[1], s.dispCopyDst[0], s.dispCopyDst[1], static_cast<double>(s.dispCopyYScale), s.dispCopyGamma,
                        s.copyFilterVF != 0 ? ", filtered" : "", op.clear != 0 ? ", cleared" : "");
        }
        if (op.kind != Platform::GxRecordedFrame::Kind::Draw) continue;
        // Each stage's inputs (a, b, c, d of colour, then alpha), map and whether it is indirect.
        for (u32 st = 0; st < std::min<u32>(s.numTevStages, 16); ++st) {
            const GxTevStage& t = s.tev[st];
            std::printf("        stage %u: colour %u %u %u %u, alpha %u %u %u %u, map %u coordinate %u%s\n", st, t.colorIn[0], t.colorIn[1],
                        t.colorIn[2], t.colorIn[3], t.alphaIn[0], t.alphaIn[1], t.alphaIn[2], t.alphaIn[3], t.order[1], t.order[0],
                        t.direct ? "" : ", indirect");
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string hubFrame, only;
    bool operations = false;
    size_t listed = 32;
    long repeatOperation = -1;
    u32 repeatTimes = 500;
    u32 aloneThreads = 0, aloneReplays = 0;
    bool afresh = false, copied = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--operations") == 0) {
            operations = true;
        } else if (i > 0 && std::strncmp(argv[i], "--operations=", 13) == 0) {
            operations = true;
            listed = static_cast<size_t>(std::strtoul(argv[i] + 13, nullptr, 10));
        } else if (i > 0 && std::strncmp(argv[i], "--repeat-operation=", 19) == 0) {
            char* end = nullptr;
            repeatOperation = std::strtol(argv[i] + 19, &end, 10);
            if (*end == ':') repeatTimes = static_cast<u32>(std::strtoul(end + 1, nullptr, 10));
        } else if (i > 0 && std::strncmp(argv[i], "--frame=", 8) == 0) {
            hubFrame = argv[i] + 8;
        } else if (i > 0 && std::sscanf(argv[i], "--alone=%u,%u", &aloneThreads, &aloneReplays) == 2) {
        } else if (i > 0 && std::strcmp(argv[i], "--afresh") == 0) {
            afresh = true;
        } else if (i > 0 && std::strcmp(argv[i], "--copies") == 0) {
            copied = true;
        } else if (i > 0 && std::strncmp(argv[i], "--only=", 7) == 0) {
            only = argv[i] + 7;
        } else {
            args.push_back(argv[i]);
        }
    }
    const Bench::Options options = Bench::ParseOptions(static_cast<int>(args.size()), args.data());
    if (!hubFrame.empty() && aloneThreads != 0) return HubFrameAlone(hubFrame, aloneThreads, aloneReplays, afresh, copied) ? 0 : 1;
    u8* fifoMemory = Console(kFifoBytes);
    GXFifoObj fifo{};
    GXInitFifoBase(&fifo, fifoMemory, kFifoBytes);
    GXSetCPUFifo(&fifo);
    u8* panel = Rgba8(64, 64, [](u32 x, u32 y) { return ((x * 4) << 24) | ((y * 4) << 16) | (0xA0u << 8) | (x < 4 || y < 4 ? 0xFFu : 0x90u); });
    u8* ground = Rgba8(64, 64, [](u32 x, u32 y) { return ((x ^ y) & 8) != 0 ? 0x70A050FFu : 0x508040FFu; });
    u8* glyphs = Glyphs(256);

    constexpr u32 kFrames = 8;
    const char* names[kFrames] = {"interface frame", "3D frame",       "opaque fill",       "blended fill",
                                  "textured fill",   "two-stage fill", "depth-tested fill", "doubled added fill"};
    Frame frames[kFrames];
    for (u32 f = 0; f < kFrames; ++f) {
        GXInitFifoPtrs(&fifo, fifoMemory, fifoMemory);
        if (f == 0) {
            InterfaceFrame(panel, glyphs);
        } else if (f == 1) {
            ThreeDFrame(ground);
        } else {
            FillFrame(static_cast<Fill>(f - 2), panel);
        }
        if (fifo.overflowed != 0) {
            std::printf("FAILED: the frame does not fit its FIFO\n");
            return 1;
        }
        frames[f].bytes.assign(fifo.base, fifo.writePtr);
    }

    Platform::GxEfb efb;
    GxDecoder decoder;
    Platform::GxRasterizer raster;
    DrawContext context{&raster, &efb, &decoder};
    std::vector<u32> plainColour(Platform::kEfbWidth * Platform::kEfbHeight), plainDepth(plainColour.size());
    int failures = 0;
    const auto chosen = [&](const char* name) { return only.empty() || std::strstr(name, only.c_str()) != nullptr; };
    for (u32 f = 0; f < kFrames; ++f) {
        if (!chosen(names[f])) continue;
        Frame& frame = frames[f];
        auto draw = [&] {
            efb.Clear(0, 0, 640, 448, 0x000000FF, 0xFFFFFF);
            decoder.Reset();
            const u64 before = raster.PixelsWritten();
            const GxDecoder::Result result = decoder.Walk(frame.bytes.data(), static_cast<u32>(frame.bytes.size()), false, DrawEvent, &context);
            return result.ok ? raster.PixelsWritten() - before : 0;
        };
        frame.pixels = draw();
        frame.checksum = Checksum(efb);
        if (frame.pixels == 0) {
            std::printf("FAILED: the %s draws nothing\n", names[f]);
            return 1;
        }
        u64 drawn = 0;
        const Bench::Side ours{"rasterizer", [&] { drawn = draw(); }, [] {},
                               [&](u64) {
                                   if (drawn != frame.pixels) return std::string("a frame wrote another number of pixels");
                                   return Checksum(efb) == frame.checksum ? std::string() : std::string("a frame left another picture");
                               }};
        const u64 count = frame.pixels;
        const Bench::Side plain{"plain loop",
                                [&] {
                                    // The same number of pixels' colour and depth, written one by one, starting
                                    // over at the buffer's end (overdraw writes more pixels than the buffer
                                    // holds); no division per pixel, which would slow the peer, not the work.
                                    const size_t size = plainColour.size();
                                    for (u64 start = 0; start < count; start += size) {
                                        const size_t n = static_cast<size_t>(std::min<u64>(size, count - start));
                                        for (size_t at = 0; at < n; ++at) {
                                            const u32 i = static_cast<u32>(start + at);
                                            plainColour[at] = i * 0x9E3779B1u;
                                            plainDepth[at] = i & 0xFFFFFF;
                                        }
                                    }
                                    Bench::KeepAlive(plainColour.data());
                                    Bench::KeepAlive(plainDepth.data());
                                }};
        const Bench::Result result = Bench::Compare(std::string("raster_bench ") + names[f], ours, plain, Bench::Ratio::kThroughput, options);
        if (!result.ok) {
            ++failures;
            continue;
        }
        std::printf("  %s: %.1f frames/s, %.1f Mpixels/s on one core (%llu pixels a frame, picture %016llx)\n", names[f],
                    1.0 / result.ourSeconds, static_cast<double>(count) / result.ourSeconds / 1e6, static_cast<unsigned long long>(count),
                    static_cast<unsigned long long>(frame.checksum));
    }
    if (!hubFrame.empty() && repeatOperation >= 0) return RepeatOperation(hubFrame, static_cast<size_t>(repeatOperation), std::max(repeatTimes, 1u)) ? 0 : 1;
    // Last: the frame's memory goes where it lay in the game's console memory, over what the frames above read.
    if (!hubFrame.empty() && chosen("hub frame") && !HubFrame(hubFrame, options)) ++failures;
    if (!hubFrame.empty() && operations && !FrameOperations(hubFrame, listed)) ++failures;
    return failures == 0 ? 0 : 1;
}
