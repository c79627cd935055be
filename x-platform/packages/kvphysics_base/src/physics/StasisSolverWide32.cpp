// The eight-lane solve and compile built again for processors with the 512-bit extensions, whose 32
// vector registers hold what the 16 of the plain 256-bit build spill; the operations stay 256-bit and
// uncontracted (no fused multiply-add), so the bits are those of the other build.
#define QUORVANE_WIDE_REGISTERS Ymm32
#include "StasisSolverWide.cpp"
