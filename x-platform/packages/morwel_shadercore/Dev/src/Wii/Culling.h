#pragma once
// Visibility of bounding boxes in the active render region's view: a box's eight corners go through the
// region's culling matrices (row vectors, p x M) and are compared with the clip volume by outcodes
// (0x01 x > |w|, 0x02 x < -|w|, 0x04 y > |w|, 0x08 y < -|w|, 0x10 z > |w|, 0x20 z < -|w|; a comparison
// with a NaN sets its bit). A box wholly outside one plane is rejected. Result flags: 0x10 no clipping
// needed (world boxes only), 0x00020000 << 2t the box misses tile t of a tiled region.
#include "Maths/cBound.h"
#include "Maths/cMatrix.h"
#include "platform/types.h"

// Corners of the last box transformed by CalculateBoundingBox.
extern cVector bbox[8];
extern cMatrix TransformScreenCull;
extern cMatrix TransformScreenTileCull[4];

void CalculateBoundingBox(const cBound* sv, const cMatrix& M);
// Writes into `out` the component-wise minimum and maximum (x, y, z and w) of the eight corners of `in`
// transformed by M.
void TransformBounds(const cBound& in, const cMatrix& M, const cBound& out);
// Combines an object's matrix with the active region's culling matrices (and tile matrices when tiled).
void Object_CalcVisibility_SetMat(const cMatrix& TransformMatrix);
// As above with the caller's culling matrix; the tile matrices still come from the region.
void Object_CalcVisibility_SetMat(const cMatrix& TransformMatrix, const cMatrix& CullMatrix);
// False when the box is outside (flags unchanged); nearZ and farZ get the box's smallest and largest
// clip-space z.
bool Object_CalcVisibility_FromSetMat(const cBound* sv, u32& flags, float& nearZ, float& farZ);
bool World_CalcVisibility(const cBound* sv, u32& flags);
