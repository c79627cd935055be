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
}  // namespace Zeph::StasisSolver
#endif
