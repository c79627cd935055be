// The render-type log as the framework starts: the current type is the "bad" type (5 of the seven),
// each of the 144 material layers is of type 0 and nothing is marked changed.
#include <gtest/gtest.h>

#include "RenderTypeLog.h"

namespace {

TEST(RenderTypeLog, StartsBadWithEveryLayerOfTypeZeroAndUnchanged) {
    EXPECT_EQ(static_cast<s32>(gRenderTypeLog.mCurrentType), 5);
    EXPECT_EQ(static_cast<s32>(RENDERTYPE_LIMIT), 6);
    ASSERT_EQ(cRenderTypeLog::kMaterialLayers, 144u);
    for (u32 layer = 0; layer < cRenderTypeLog::kMaterialLayers; ++layer) {
        EXPECT_EQ(static_cast<s32>(gRenderTypeLog.MaterialLayerType[layer]), 0) << layer;
    }
    EXPECT_FALSE(gRenderTypeLog.mChanged);
}

}  // namespace
