// Animation view records for the animation plugin: the runtime's set-up, the event sink, the chain of
// secondary views and the identity bone matrices each view gets.
#include <gtest/gtest.h>

#include <string>

#include "kettra_rt_cct/CCTRuntime.h"
#include "kettra_rt_cct/ChrCntlFrame.h"
#include "presentation/AnimManager/CCTEventHandler.h"
#include "presentation/AnimManager/CCTUtils.h"
#include "testing/budget_allocator.h"

namespace {

class CCTUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        mPrevious = Zeph::CCT::Character_GetAllocator();
        if (mPrevious != nullptr) {
            mPrevious->AddRef();
        }
        Zeph::CCT::Character_SetAllocator(&mHeap);
    }
    void TearDown() override {
        Zeph::CCT::Character_SetAllocator(mPrevious);
        if (mPrevious != nullptr) {
            mPrevious->Release();
        }
        EXPECT_EQ(mHeap.live, 0) << "every block went back";
    }

    static bool Identity(const ChrCntl_AnimViewInfo_s& view, int count) {
        for (int i = 0; i < count; ++i) {
            for (int row = 0; row < 4; ++row) {
                for (int column = 0; column < 4; ++column) {
                    if (view.boneMatrices[i][row][column] != (row == column ? 1.0f : 0.0f)) {
                        return false;
                    }
                }
            }
        }
        return true;
    }

    Testing::BudgetAllocator mHeap;
    Zeph::Allocator::IAllocator* mPrevious = nullptr;
};

TEST_F(CCTUtilsTest, ViewsGetTheSinkAndIdentityBoneMatrices) {
    static ChrCntl_AnimViewInfo_s primary, second, third;
    CCTEventHandler handler;
    int parent = 0;
    // No character: the runtime reports no bones, so the plugin's minimum decides.
    CCTUtils::SetupAnimViewInfo(&primary, nullptr, &parent, &handler, 20, 7, "unused");
    EXPECT_EQ(primary.pCCTEventHandler, &handler);
    EXPECT_EQ(primary.parentObject, &parent);
    EXPECT_EQ(primary.maxBones, 0);
    ASSERT_NE(primary.boneMatrices, nullptr);
    EXPECT_TRUE(Identity(primary, 20));
    EXPECT_EQ(mHeap.lastName, "CCT::SetupAnimViewInfo::BoneMatrices");

    // Secondary views share the primary's sink and parent, take the larger bone count and join the
    // end of its chain.
    primary.maxBones = 12;
    CCTUtils::SetupSecondaryAnimViewInfo(&second, &primary, nullptr, "unused");
    CCTUtils::SetupSecondaryAnimViewInfo(&third, &primary, nullptr, "unused");
    EXPECT_EQ(primary.next, &second);
    EXPECT_EQ(second.next, &third);
    EXPECT_EQ(third.next, nullptr);
    EXPECT_EQ(third.pCCTEventHandler, &handler);
    EXPECT_EQ(third.parentObject, &parent);
    ASSERT_NE(second.boneMatrices, nullptr);
    EXPECT_TRUE(Identity(second, 12));

    for (ChrCntl_AnimViewInfo_s* view : {&third, &second, &primary}) {
        CCTUtils::DeinitAnimViewInfo(view);
        EXPECT_EQ(view->boneMatrices, nullptr);
    }

    // Nothing asked for, nothing allocated; no memory left: no matrices, and nothing breaks.
    CCTUtils::SetupAnimViewInfo(&primary, nullptr, &parent, &handler, 0);
    EXPECT_EQ(primary.boneMatrices, nullptr);
    CCTUtils::DeinitAnimViewInfo(&primary);
}

}  // namespace
