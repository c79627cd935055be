#include "hybrids/HybridWaterSurface.h"

#include "presentation/WaterRender/WaterRender.h"

cHybridWaterSurface::~cHybridWaterSurface() { gWaterRender.RemoveWaterSurface(this); }

void cHybridWaterSurface::Init() { gWaterRender.mpWaterSurface = this; }

void cHybridWaterSurface::DeInit() { gWaterRender.RemoveWaterSurface(this); }

void cHybridWaterSurface::Render(sRenderView&, const cTime&) { ++mRenders; }
