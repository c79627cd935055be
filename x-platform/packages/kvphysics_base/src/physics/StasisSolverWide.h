#pragma once
// The contact blocks' eight-lane solve and compile (StasisSolverWide.cpp), built only where the compiler
// can target 256-bit vectors; the solver asks the processor before it calls them.
#include "Zeph/StasisSolver/StasisSolver.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORVANE_WIDE_SOLVE 1
namespace Zeph::StasisSolver {
// A block solved four lanes at a time, for a block with an entry of a body with itself.
using SolveBlockAlone = void (*)(const ContactBlockAt& block, BlockBodyMotion* displacements, BlockBodyMotion* corrections,
                                 float w);
// The file is built twice: Ymm16 for processors with 256-bit vectors, Ymm32 for those that also have the
// 512-bit extensions' 32 vector registers (256-bit operations still, the same instructions' arithmetic:
// the two solve's block pairs then keep their values in registers instead of spilling a fifth of their
// operations to the stack). Both give the same bits.
namespace Ymm16 {
// SolveContactBlocks' pass, eight lanes at a time: a block's blank lanes (a wave's last few entries,
// and the high half of a block of four) are all zero on the null body and change nothing; a block with
// an entry of a body with itself goes to `alone`.
void SolveContactBlocksWide(ContactRowBlock* blocks, const u32* waveBlockEnds, u32 waves, BlockBodyMotion* displacements,
                            BlockBodyMotion* corrections, float w, SolveBlockAlone alone);
// The contact compile of eight lanes (a block's entries): field f of lane l at in[8 f + l], out likewise.
void CompileContactLanesWide(const float* in, float* out, float dt);
}  // namespace Ymm16
namespace Ymm32 {
void SolveContactBlocksWide(ContactRowBlock* blocks, const u32* waveBlockEnds, u32 waves, BlockBodyMotion* displacements,
                            BlockBodyMotion* corrections, float w, SolveBlockAlone alone);
void CompileContactLanesWide(const float* in, float* out, float dt);
}  // namespace Ymm32
}  // namespace Zeph::StasisSolver
#endif
