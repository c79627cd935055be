#pragma once
// What the render framework's static initialisation leaves behind: the sixteen renderer modules (each
// registered with the module manager by its own constructor) and GAMERENDER pointing at the frame driver.
// The list gives them in their construction order; the module manager calls them by priority and its
// name order.
#include <array>

#include "ModuleSystem/iModule.h"

constexpr unsigned kRenderFrameWorkModuleCount = 16;

// The renderer modules in construction order.
const std::array<iModule*, kRenderFrameWorkModuleCount>& RenderFrameWorkModules();
