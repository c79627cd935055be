#pragma once
// The contact blocks' eight-lane solve and compile (StasisSolverWide.cpp), built only where the compiler
// can target 256-bit vectors; the solver asks the processor before it calls them.
#include "Zeph/StasisSolver/StasisSolver.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORVANE_WIDE_SOLVE 1
namespace Zeph::StasisSolver {
// One block of both halves, no entry of it a contact of a body with itself.
void SolveContactBlockWide(ContactRowBlock* block, MainMemoryBodyVelocity* displacements, MainMemoryBodyVelocity* corrections,
                           float w);
// The contact compile of eight lanes (a block's entries): field f of lane l at in[8 f + l], out likewise.
void CompileContactLanesWide(const float* in, float* out, float dt);
}  // namespace Zeph::StasisSolver
#endif
