#pragma once
// The plug-in steps the toy takes on its entities. Every plug-in may be missing; the step is then
// skipped. Main thread only.
#include "platform/types.h"

class cMatrix;
class Hybrid;
class PluginBrisa;

namespace VimboEntities {

PluginBrisa* Effect(Hybrid* entity);
bool HasSkinnedModel(Hybrid* entity);
// The named bone's transform in model space; false (out untouched) without an animate plug-in.
bool BoneMatrix(Hybrid* entity, const char* bone, cMatrix& out);
// No loop, no blend.
void PlayModelAnimation(Hybrid* entity, const char* name);
void StopModelAnimation(Hybrid* entity);
bool IsModelAnimating(Hybrid* entity);
void SetModelAnimSpeed(Hybrid* entity, f32 speed);
void SetModelHidden(Hybrid* entity, bool hidden);
bool IsModelHidden(Hybrid* entity);
// The groper plug-in at that index carries the variable with the value.
void SetGroper(Hybrid* entity, u32 index, const char* variable, u32 value);
void PlaceEffect(PluginBrisa* effect, const cMatrix& transform);
void SetEffectOn(PluginBrisa* effect, bool on);

}  // namespace VimboEntities
