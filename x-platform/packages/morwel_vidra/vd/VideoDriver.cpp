#include "vd/VideoDriver.h"

#include "framework/core/MemoryHandler/NewOperators.h"

namespace Vidra {

void SHADERCORE_VD_ONE_TEXTURE::Draw(FRAME* frame) {
    mLastFrame = frame;
    ++mDrawCount;
}

void SHADERCORE_VD_ONE_TEXTURE::Render(const cVector& c1, const cVector& c2, const cVector& c3, const cVector& c4) {
    mCorners[0] = c1;
    mCorners[1] = c2;
    mCorners[2] = c3;
    mCorners[3] = c4;
    ++mRenderCount;
}

VIDEO_DRIVER* SHADERCORE_VD_create(DECODER* decoder, FRAME* firstFrame, const char* renderGroup, s32 renderLayer,
                                   VD_TEXTURE_FORMAT format) {
    auto* driver = new ("Vidra::VIDEO_DRIVER::SHADERCORE_VD_ONE_TEXTURE") SHADERCORE_VD_ONE_TEXTURE();
    driver->ConstructInplace(decoder);
    driver->mRenderGroup = renderGroup;
    driver->mRenderLayer = renderLayer;
    driver->mFormat = format;
    driver->mLastFrame = firstFrame;
    return driver;
}

}  // namespace Vidra
