#include <gtest/gtest.h>

#include "Common/Singleton.h"

namespace {

struct Module {
    virtual ~Module() = default;
    virtual int Priority() const { return 0; }
};

struct CameraManager : Module, BasicSingleton<CameraManager> {
    int Priority() const override { return 7; }
};

struct ProfileManager : Singleton<ProfileManager>, Module {
    int Priority() const override { return 3; }
};

// Construction records the instance, destruction clears it, and a new one can be built after.
TEST(Singletons, InstanceFollowsLifetime) {
    EXPECT_EQ(CameraManager::GetInstance(), nullptr);
    {
        CameraManager camera;
        ASSERT_EQ(BasicSingleton<CameraManager>::ms_pInstance, &camera);
        EXPECT_EQ(CameraManager::GetInstance()->Priority(), 7);
    }
    EXPECT_EQ(CameraManager::GetInstance(), nullptr);
    {
        CameraManager again;
        EXPECT_EQ(CameraManager::GetInstance(), &again);
    }
    EXPECT_EQ(CameraManager::GetInstance(), nullptr);
}

// The virtual singleton base also clears on deletion through its base pointer.
TEST(Singletons, VirtualBaseDeletes) {
    Singleton<ProfileManager>* base = new ProfileManager;
    EXPECT_EQ(ProfileManager::GetSingletonPtr()->Priority(), 3);
    delete base;
    EXPECT_EQ(ProfileManager::s_pSingleton, nullptr);
}

}  // namespace
