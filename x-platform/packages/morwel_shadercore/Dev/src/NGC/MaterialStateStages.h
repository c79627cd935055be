#pragma once
// Stage writers shared by the material and texture state units. Stage numbers grow with every pass that
// uses a 32-bit palette, so a programme can ask for more stages than GX has: those are not sent, and
// gStageOverflow says so.
#include "platform/gx.h"
#include "platform/types.h"

namespace MaterialStages {

// How a stage combines its inputs: op, bias, scale, clamp, output register.
struct Combine {
    u32 op = GX_TEV_ADD;
    u32 bias = GX_TB_ZERO;
    u32 scale = GX_CS_SCALE_1;
    bool clamp = true;
    u32 reg = GX_TEVPREV;
};
constexpr Combine kAdd{};
constexpr Combine kDouble{GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, true, GX_TEVPREV};
constexpr Combine kIntoReg2{GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVREG2};
constexpr Combine kIntoReg0{GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVREG0};
constexpr Combine kDoubleIntoReg0{GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, true, GX_TEVREG0};

extern bool gStageOverflow;

bool Fits(u32 stage);
void ColourIn(u32 stage, u32 a, u32 b, u32 c, u32 d, const Combine& k = kAdd);
void AlphaIn(u32 stage, u32 a, u32 b, u32 c, u32 d, const Combine& k = kAdd);
void Order(u32 stage, u32 coord, u32 map, u32 channel);
void Direct(u32 stage);
void Konstant(u32 stage, u32 colourSel, u32 alphaSel);
void KonstantColour(u32 stage, u32 colourSel);
// GXSetTevIndirect on indirect stage 0 with an 8-bit format and no wrap.
void Indirect(u32 stage, u32 bias, u32 matrix, bool addPrevious);
// Sent only when the stage's shadow differs.
void Swap(u32 stage, u32 ras, u32 tex);
// Generator n; sent only when its shadow differs.
void TexGen(u32 n, u32 func, u32 src, u32 mtx);
// Capped at 16.
void StageCount(u32 count);

}  // namespace MaterialStages
