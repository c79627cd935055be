#pragma once
// The collision query the effects runtime uses for its particles: a segment cast into the physics world.
#include "Maths/cVector.h"

// True when the segment from `from` to `to` hits: hitPoint = from + t x (to - from) (w 0) at the hit
// fraction t, hitNormal the surface normal. context is not read.
bool ParticleEffectsCollideCallback(void* context, const cVector& from, const cVector& to, cVector& hitPoint,
                                    cVector& hitNormal);
