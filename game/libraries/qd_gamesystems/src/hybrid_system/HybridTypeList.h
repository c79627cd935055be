#pragma once
// The explicit lists of every entity and plugin type of the program. The manager's PreInit walks them,
// so a type reaches the program by being listed here, whatever the linker keeps; a new type adds its
// registration record to HybridTypeList.cpp. (Modules are not listed: each registers itself when it is
// built, and every executable links every object of the project's libraries.)

#include <span>

struct HybridInfo;
struct HybridPluginInfo;

// Registers each listed record (once) in list order; later records get lower indices.
void HybridRegisterTypeList();
// The program's entity types, in list order.
std::span<HybridInfo* const> HybridEntityTypeList();
// The program's plugin types, in list order.
std::span<HybridPluginInfo* const> HybridPluginTypeList();
