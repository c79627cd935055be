/*
 * Draws and runs a three-button HOME Menu over the running program, keeping all its state in the
 * single record gMenu. HBMCreate checks and copies the caller's set-up, then HBMInit draws the
 * label images into the caller's work memory. After that HBMCalc turns remote input into a focus
 * and a selection, and HBMDraw paints what the last HBMCalc left behind. Sounds may be created at
 * any time after HBMCreate but must be deleted before HBMDelete. A call made out of order changes
 * nothing except the refusal count, which it raises along with a report.
 */
#include "platform/hbm.h"

#include <cstring>

#include "platform/cache.h"
#include "platform/gx.h"
#include "platform/os_font.h"
#include "platform/os_report.h"
#include "platform/psmtx.h"

namespace {

constexpr s32 kButtons = 3;
// The menu's own space runs from -304 to 304 across and -228 to 228 up, with its origin at the
// centre of the screen.
constexpr f32 kHalfWidth = 304.0f;
constexpr f32 kHalfHeight = 228.0f;
constexpr f32 kDepth = -1.0f;

// The labels, drawn in the ROM font: the title, then the buttons in their order.
constexpr const char* kLabels[kButtons + 1] = {"HOME Menu", "Close", "Menu", "Reset"};
constexpr u32 kLabelCount = kButtons + 1;
constexpr u32 kGlyphAdvance = 16;
constexpr u32 kCellHeight = 24;

// Each box is a centre and half sizes, so the buttons span -288 to -112, -88 to 88 and 112 to 288
// across, and -60 to 20 up. They must not overlap, because the focus search in HBMCalc keeps the
// last match. A button's index here is also its index in kLabels less one, and the value HBMCalc
// returns for it.
constexpr Platform::HomeMenuBox kButtonBoxes[kButtons] = {
    {-200.0f, -20.0f, 88.0f, 40.0f},
    {0.0f, -20.0f, 88.0f, 40.0f},
    {200.0f, -20.0f, 88.0f, 40.0f},
};

// The image points into the caller's work memory and is not owned, so that memory must stay in
// place until the menu is deleted.
struct Label {
    u8* image = nullptr;
    u16 width = 0;  // texels, a multiple of 8
    // Texels from the left edge to the end of the last glyph; less than the image width, and used
    // to centre the text.
    u32 textWidth = 0;
};

struct Menu {
    Platform::HomeMenuStatus status;
    HBMDataInfo info{};
    u8* sound = nullptr;
    Label labels[kLabelCount];
    // Kept in menu space before any horizontal stretch, so that they can be compared directly with
    // kButtonBoxes.
    Vec2 pointers[WPAD_MAX_CONTROLLERS] = {};
    bool pointerShown[WPAD_MAX_CONTROLLERS] = {};
};

Menu gMenu;

// Returns false so that the Need checks can end in it and a caller can leave at once.
bool Refuse(const char* call, const char* why) {
    ++gMenu.status.refusals;
    OSReport("HBM: %s refused: %s\n", call, why);
    return false;
}

bool NeedCreated(const char* call) { return gMenu.status.created || Refuse(call, "the menu was not created"); }
// The creation check comes first and short-circuits, so one bad call counts as one refusal and not
// two.
bool NeedInitialised(const char* call) {
    return NeedCreated(call) && (gMenu.status.initialised || Refuse(call, "the menu was not initialised"));
}

// Works only for a power-of-two alignment: AlignUp(1000, 32) is 1031 with its low five bits
// cleared, which is 1024.
u32 AlignUp(u32 value, u32 alignment) { return (value + alignment - 1) & ~(alignment - 1); }

bool BuildLabelImages(u8* base, u32 used);

// Lays the font, then each label's 4-bit image, into the work memory; false when it does not fit.
bool BuildLabels() {
    u8* base = static_cast<u8*>(gMenu.info.mem);
    u32 used = 0;
    auto* font = reinterpret_cast<OSFontHeader*>(base);
    used = AlignUp(OS_FONT_SIZE_ANSI, 32);
    u8* work = base + used;
    used += AlignUp(OS_FONT_WORK_ANSI, 32);
    // Tested before anything is written, as OSLoadFont is given no size for either buffer.
    if (used > gMenu.info.memSize) {
        return false;
    }
    // OSGetFontTexel takes no font argument and reads the current one, so the program's own font
    // is remembered here and put back once the labels are drawn, whether or not they all fitted.
    const OSFontHeader* previous = Platform::OsFontLoaded();
    if (OSLoadFont(font, work) == 0) {
        return false;
    }
    const bool built = BuildLabelImages(base, used);
    Platform::OsFontRestore(previous);
    return built;
}

// Each label's image, drawn with the font just loaded, after `used` bytes of the work memory.
bool BuildLabelImages(u8* base, u32 used) {
    for (u32 i = 0; i < kLabelCount; ++i) {
        Label& label = gMenu.labels[i];
        const u32 length = static_cast<u32>(std::strlen(kLabels[i]));
        // Every character gets a 16-texel cell, with 8 texels to spare at the end. "Close" gives 5
        // * 16 + 8 = 88, already a multiple of 8 as the 8 by 8 tiles of a 4-bit texture require.
        label.width = static_cast<u16>(AlignUp(length * kGlyphAdvance + 8, 8));
        // Two texels share a byte, so "Close" takes 88 * 24 / 2 = 1056 bytes.
        const u32 bytes = static_cast<u32>(label.width) * kCellHeight / 2;
        if (used + bytes > gMenu.info.memSize) {
            return false;
        }
        label.image = base + used;
        used = AlignUp(used + bytes, 32);
        std::memset(label.image, 0, bytes);
        label.textWidth = 0;
        const char* text = kLabels[i];
        for (u32 c = 0; c < length; ++c) {
            s32 width = 0;
            OSGetFontTexel(text + c, label.image, static_cast<s32>(c * kGlyphAdvance), label.width / 4, &width);
            // Overwritten on each pass, so only the last glyph's real width counts. If the "e" of
            // "Close" were 12 wide, the result would be 4 * 16 + 12 = 76.
            label.textWidth = c * kGlyphAdvance + static_cast<u32>(width);
        }
        // The graphics chip reads main memory, not the processor's cache, so the texels must be
        // written back before the texture is used.
        DCFlushRange(label.image, bytes);
    }
    return true;
}

f32 StretchX() { return gMenu.status.adjust ? gMenu.info.adjust.x : 1.0f; }

// Stretches x only. Position must come before colour for each vertex, matching the descriptors in
// SetColourState.
void ColourQuad(f32 left, f32 bottom, f32 right, f32 top, GXColor colour) {
    const f32 sx = StretchX();
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    GXPosition3f32(left * sx, top, kDepth);
    GXColor4u8(colour.r, colour.g, colour.b, colour.a);
    GXPosition3f32(right * sx, top, kDepth);
    GXColor4u8(colour.r, colour.g, colour.b, colour.a);
    GXPosition3f32(right * sx, bottom, kDepth);
    GXColor4u8(colour.r, colour.g, colour.b, colour.a);
    GXPosition3f32(left * sx, bottom, kDepth);
    GXColor4u8(colour.r, colour.g, colour.b, colour.a);
    GXEnd();
}

void SetColourState() {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
}

// An I4 texel supplies both colour and alpha, so modulating by the vertex colour leaves empty
// texels transparent under the blend mode set in HBMDraw.
void SetTextState() {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
}

// A label centred on (x, y), drawn at twice the font's size for the title and once for the buttons.
void DrawLabel(const Label& label, f32 x, f32 y, f32 scale, GXColor colour) {
    if (label.image == nullptr) {
        return;
    }
    GXTexObj texture;
    GXInitTexObj(&texture, label.image, label.width, static_cast<u16>(kCellHeight), GX_TF_I4, GX_CLAMP, GX_CLAMP, FALSE);
    GXInitTexObjLOD(&texture, GX_NEAR, GX_NEAR, 0.0f, 0.0f, 0.0f, FALSE, FALSE, 0);
    GXLoadTexObj(&texture, GX_TEXMAP0);
    const f32 sx = StretchX();
    // Only the label's centre follows the stretch; the glyphs keep their proportions.
    const f32 halfW = static_cast<f32>(label.textWidth) * 0.5f * scale;
    const f32 halfH = static_cast<f32>(kCellHeight) * 0.5f * scale;
    // Stops the texture at the end of the text so that the blank margin does not push it off
    // centre. With 76 of 88 texels used, u is about 0.86.
    const f32 u = static_cast<f32>(label.textWidth) / static_cast<f32>(label.width);
    const f32 corners[4][4] = {
        {x * sx - halfW, y + halfH, 0.0f, 0.0f},
        {x * sx + halfW, y + halfH, u, 0.0f},
        {x * sx + halfW, y - halfH, u, 1.0f},
        {x * sx - halfW, y - halfH, 0.0f, 1.0f},
    };
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    for (const auto& corner : corners) {
        GXPosition3f32(corner[0], corner[1], kDepth);
        GXColor4u8(colour.r, colour.g, colour.b, colour.a);
        GXTexCoord2f32(corner[2], corner[3]);
    }
    GXEnd();
}

bool Inside(const Platform::HomeMenuBox& box, f32 x, f32 y) {
    return x >= box.x - box.halfWidth && x <= box.x + box.halfWidth && y >= box.y - box.halfHeight &&
           y <= box.y + box.halfHeight;
}

}  // namespace

extern "C" {

void HBMCreate(const HBMDataInfo* info) {
    if (gMenu.status.created) {
        Refuse("HBMCreate", "the menu exists already");
        return;
    }
    if (info == nullptr) {
        Refuse("HBMCreate", "no set-up record");
        return;
    }
    if (info->layoutBuf == nullptr || info->spkSeBuf == nullptr || info->msgBuf == nullptr || info->configBuf == nullptr ||
        info->configBufSize == 0) {
        Refuse("HBMCreate", "a data block is missing");
        return;
    }
    // The font and the label textures are laid from the start of this memory at multiples of 32
    // bytes, so the base itself must be 32-byte aligned.
    if (info->mem == nullptr || info->memSize < HBM_MEM_SIZE || (reinterpret_cast<uintptr_t>(info->mem) & 31u) != 0) {
        Refuse("HBMCreate", "the work memory is missing, short or unaligned");
        return;
    }
    // The record is copied, so the caller may discard it, but the buffers it points to are not.
    gMenu.info = *info;
    gMenu.status.created = true;
    gMenu.status.initialised = false;
    gMenu.status.adjust = false;
    gMenu.status.selected = HBM_SELECT_NULL;
}

void HBMInit(void) {
    if (!NeedCreated("HBMInit")) {
        return;
    }
    if (gMenu.status.initialised) {
        Refuse("HBMInit", "the menu is initialised already");
        return;
    }
    // Runs before the initialised flag is set, so after a failure the menu is still only created
    // and HBMInit may be called again.
    if (!BuildLabels()) {
        Refuse("HBMInit", "the work memory cannot hold the font");
        return;
    }
    gMenu.status.initialised = true;
    gMenu.status.selected = HBM_SELECT_NULL;
    gMenu.status.calcs = 0;
    gMenu.status.draws = 0;
    for (s32 remote = 0; remote < WPAD_MAX_CONTROLLERS; ++remote) {
        gMenu.status.focus[remote] = -1;
        gMenu.pointerShown[remote] = false;
    }
}

s32 HBMCalc(const HBMControllerData* controller) {
    if (!NeedInitialised("HBMCalc")) {
        return HBM_SELECT_NULL;
    }
    ++gMenu.status.calcs;
    // A selection is final: later calls return it without reading input, and the pointers and
    // focus stay as they were. Only HBMDelete or ResetHomeMenu, followed by a new create and init,
    // clears it.
    if (controller == nullptr || gMenu.status.selected != HBM_SELECT_NULL) {
        return gMenu.status.selected;
    }
    for (s32 remote = 0; remote < WPAD_MAX_CONTROLLERS; ++remote) {
        const HBMKPadData& pad = controller->wiiCon[remote];
        // Pointer space: -1..+1 with y down; the menu's space has y up.
        const f32 x = pad.pos.x * kHalfWidth;
        // A pointer at (0.66, 0.1) becomes about (200.6, -22.8), which lies in the third box and
        // gives focus 2.
        const f32 y = -pad.pos.y * kHalfHeight;
        const bool onScreen = pad.pos.x >= -1.0f && pad.pos.x <= 1.0f && pad.pos.y >= -1.0f && pad.pos.y <= 1.0f;
        gMenu.pointerShown[remote] = onScreen && pad.kpad != nullptr;
        gMenu.pointers[remote] = {x, y};
        s32 focus = -1;
        for (s32 button = 0; button < kButtons && onScreen; ++button) {
            if (Inside(kButtonBoxes[button], x, y)) {
                focus = button;
            }
        }
        // A remote without kpad data counts as absent: it holds no focus, shows no pointer and
        // cannot press anything.
        gMenu.status.focus[remote] = pad.kpad != nullptr ? focus : -1;
        if (pad.kpad == nullptr) {
            continue;
        }
        const u32 pressed = pad.kpad->trig;
        // HOME or B wins over A pressed in the same call, and works wherever the pointer is.
        if ((pressed & (WPAD_BUTTON_HOME | WPAD_BUTTON_B)) != 0) {
            gMenu.status.selected = HBM_SELECT_HOMEBTN;
        } else if ((pressed & WPAD_BUTTON_A) != 0 && focus >= 0) {
            gMenu.status.selected = focus;
        }
        if (gMenu.status.selected != HBM_SELECT_NULL) {
            // Reached once per selection, since later calls return early. The loop then stops, so
            // the lowest-numbered remote wins and the later ones keep their previous pointer and
            // focus.
            if (gMenu.info.sound_callback != nullptr && gMenu.status.sound) {
                gMenu.info.sound_callback(1, gMenu.status.selected);
            }
            break;
        }
    }
    return gMenu.status.selected;
}

void HBMUpdateSound(void) {
    if (!NeedCreated("HBMUpdateSound")) {
        return;
    }
    if (!gMenu.status.sound) {
        Refuse("HBMUpdateSound", "the menu has no sounds");
        return;
    }
    ++gMenu.status.soundUpdates;
}

s32 HBMGetSelectBtnNum(void) {
    if (!NeedCreated("HBMGetSelectBtnNum")) {
        return HBM_SELECT_NULL;
    }
    return gMenu.status.selected;
}

void HBMDraw(void) {
    if (!NeedInitialised("HBMDraw")) {
        return;
    }
    ++gMenu.status.draws;
    Mtx identity;
    PSMTXIdentity(identity);
    // Vertices go through unchanged; no projection is set here, so the caller must have loaded one
    // that suits the menu's space.
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    // Depth is neither tested nor written, so the order of drawing decides what is on top:
    // backdrop, title band, buttons, pointers, then labels.
    GXSetZMode(TRUE, GX_ALWAYS, FALSE);
    GXSetCullMode(GX_CULL_NONE);

    SetColourState();
    const f32 edge = kHalfWidth;
    // Alpha 160 of 255 darkens the picture behind to about 37 percent of its brightness.
    ColourQuad(-edge, -kHalfHeight, edge, kHalfHeight, GXColor{0, 0, 0, 160});
    ColourQuad(-edge, 160.0f, edge, kHalfHeight, GXColor{32, 40, 64, 255});
    s32 focused[kButtons] = {};
    for (s32 remote = 0; remote < WPAD_MAX_CONTROLLERS; ++remote) {
        if (gMenu.status.focus[remote] >= 0) {
            focused[gMenu.status.focus[remote]] = 1;
        }
    }
    for (s32 button = 0; button < kButtons; ++button) {
        const Platform::HomeMenuBox& box = kButtonBoxes[button];
        // The chosen button stays lit even when no pointer is on it.
        const bool lit = focused[button] != 0 || gMenu.status.selected == button;
        const GXColor colour = lit ? GXColor{96, 160, 240, 255} : GXColor{48, 80, 150, 255};
        ColourQuad(box.x - box.halfWidth, box.y - box.halfHeight, box.x + box.halfWidth, box.y + box.halfHeight, colour);
    }
    for (s32 remote = 0; remote < WPAD_MAX_CONTROLLERS; ++remote) {
        if (!gMenu.pointerShown[remote]) {
            continue;
        }
        static constexpr GXColor kPointerColours[WPAD_MAX_CONTROLLERS] = {
            {255, 255, 255, 255}, {255, 96, 96, 255}, {96, 255, 96, 255}, {255, 224, 64, 255}};
        const Vec2 at = gMenu.pointers[remote];
        const f32 sx = StretchX();
        // ColourQuad multiplies by the stretch, so the half width is divided by it first and the
        // marker stays 12 units wide. At 0.75, 6 becomes 8 and then 6 again.
        ColourQuad(at.x - 6.0f / sx, at.y - 6.0f, at.x + 6.0f / sx, at.y + 6.0f, kPointerColours[remote]);
    }

    SetTextState();
    DrawLabel(gMenu.labels[0], 0.0f, 194.0f, 2.0f, GXColor{255, 255, 255, 255});
    for (s32 button = 0; button < kButtons; ++button) {
        DrawLabel(gMenu.labels[button + 1], kButtonBoxes[button].x, kButtonBoxes[button].y, 1.0f,
                  GXColor{255, 255, 255, 255});
    }
}

void HBMDelete(void) {
    if (!NeedCreated("HBMDelete")) {
        return;
    }
    if (gMenu.status.sound) {
        Refuse("HBMDelete", "its sounds must be deleted first");
        return;
    }
    // The refusal count outlives the menu; everything else returns to its defaults. No memory is
    // freed, as all of it belongs to the caller.
    const u32 refusals = gMenu.status.refusals;
    gMenu = Menu();
    gMenu.status.refusals = refusals;
}

// Needs only a created menu, so it may come before or after HBMInit.
void HBMCreateSound(void* soundData, void* memBuf, u32 memSize) {
    if (!NeedCreated("HBMCreateSound")) {
        return;
    }
    if (gMenu.status.sound) {
        Refuse("HBMCreateSound", "the sounds exist already");
        return;
    }
    if (soundData == nullptr || memBuf == nullptr || memSize < HBM_SOUND_MEM_SIZE) {
        Refuse("HBMCreateSound", "the sound data or its memory is missing or short");
        return;
    }
    gMenu.sound = static_cast<u8*>(memBuf);
    gMenu.status.sound = true;
    gMenu.status.soundUpdates = 0;
}

void HBMDeleteSound(void) {
    if (!NeedCreated("HBMDeleteSound")) {
        return;
    }
    if (!gMenu.status.sound) {
        Refuse("HBMDeleteSound", "the menu has no sounds");
        return;
    }
    gMenu.sound = nullptr;
    gMenu.status.sound = false;
}

// Must follow HBMCreate, which clears the flag. It affects drawing alone; hit tests stay in
// unstretched space, which still agrees with the picture because boxes and pointers are stretched
// alike.
void HBMSetAdjustFlag(BOOL flag) {
    if (!NeedCreated("HBMSetAdjustFlag")) {
        return;
    }
    gMenu.status.adjust = flag != FALSE;
}

}  // extern "C"

namespace Platform {

HomeMenuStatus GetHomeMenuStatus() { return gMenu.status; }

// Gives the box before any stretch, or an all-zero box for an index outside 0 to 2.
HomeMenuBox HomeMenuButtonBox(s32 button) {
    return button >= 0 && button < kButtons ? kButtonBoxes[button] : HomeMenuBox{0.0f, 0.0f, 0.0f, 0.0f};
}

// Unlike HBMDelete, this works in any state, even with sounds present, and clears the refusal
// count too.
void ResetHomeMenu() { gMenu = Menu(); }

}  // namespace Platform
