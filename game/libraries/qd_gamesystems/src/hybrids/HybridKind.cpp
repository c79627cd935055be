#include "hybrids/HybridKind.h"

// Reached only in constant evaluation of a plugin table of the wrong size, where it stops the build.
void HybridPluginTableSizeMismatch() {}
