#pragma once
// The contact blocks' eight-lane solve (StasisSolverWide.cpp), built only where the compiler can target
// 256-bit vectors; the solver asks the processor before it calls it.
#include "Zeph/StasisSolver/StasisSolver.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORVANE_WIDE_SOLVE 1
namespace Zeph::StasisSolver {
// Both blocks of one wave, neither with a contact of a body with itself.
void SolveContactBlockPairWide(ContactRowBlock* first, ContactRowBlock* second, MainMemoryBodyVelocity* displacements,
                               MainMemoryBodyVelocity* corrections, float w);
// The contact compile of eight lanes (two blocks' entries): field f of lane l at in[8 f + l], out likewise.
void CompileContactLanesWide(const float* in, float* out, float dt);
}  // namespace Zeph::StasisSolver
#endif
