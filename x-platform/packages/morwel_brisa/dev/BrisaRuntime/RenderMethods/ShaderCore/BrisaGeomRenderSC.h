#pragma once
// The shader-core renderers of the geometry plugins: each descriptor's mesh built as one display list in
// the frame's primitive memory (float positions, the colour 0x808080FF or, for lit spheres, normals, and
// 16-bit texture coordinates with 4096 = 1.0) and submitted on its material with the view being drawn
// (the effects module's). Main thread only: the sphere's vertices share one static buffer.
#include "BrisaGeom.h"
#include "platform/types.h"

namespace BrisaGeomRenderSC {

// Cylinders and spheres of 0 subdivisions draw nothing; a sphere's count is bounded by its buffer.
constexpr u32 kMaxSphereSubdivisions = 32;

void RenderCube(cBrisaGeomBehaviour* behaviour, const cBrisaGeomDescriptor* descriptor, sBrisaGeomDesTransform* transform,
                cBrisaBindings* bindings);
void RenderCylinder(cBrisaGeomBehaviour* behaviour, const cBrisaGeomDescriptor* descriptor, sBrisaGeomDesTransform* transform,
                    cBrisaBindings* bindings);
void RenderQuad(cBrisaGeomBehaviour* behaviour, const cBrisaGeomDescriptor* descriptor, sBrisaGeomDesTransform* transform,
                cBrisaBindings* bindings);
void RenderSphere(cBrisaGeomBehaviour* behaviour, const cBrisaGeomDescriptor* descriptor, sBrisaGeomDesTransform* transform,
                  cBrisaBindings* bindings);

// The table start-up installs with BrisaSetGeomRenderHooks.
const sBrisaGeomRenderHooks& Hooks();

// Display lists submitted since start-up (the program's report).
extern u32 gDisplayLists;

}  // namespace BrisaGeomRenderSC
