/*
 * Default handlers that ignore their message, so a screen overrides only those it needs.
 */
#include "FEngModule/FEngIntegration/FEngPackageCode.h"

void FEngPackageCode::HandleEvent(u32, FEObject*, u32) {}
void FEngPackageCode::HandleSpecialEvent(u32, FEObject*, u32) {}
