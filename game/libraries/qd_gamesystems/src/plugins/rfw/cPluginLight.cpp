#include "plugins/rfw/cPluginLight.h"

constinit HybridPluginInfo gcPluginLightInfo("cPluginLight", &cPluginLight::mBaseID, cPluginLight::kKind,
                                             sizeof(cPluginLight), cPluginLight::kSeedSize, nullptr, nullptr);
constinit HybridPluginInfo gcPluginLightModulatorInfo("cPluginLightModulator", &cPluginLightModulator::mBaseID,
                                                      cPluginLightModulator::kKind, sizeof(cPluginLightModulator),
                                                      cPluginLightModulator::kSeedSize, nullptr, nullptr);
