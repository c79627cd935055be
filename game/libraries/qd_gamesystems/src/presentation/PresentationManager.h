#pragma once
// The presentation module ("PresentationManager") and the profile module ("ProfileManager"). Neither
// drives anything yet: both are modules created during game-service creation that record their
// initialisation and take no broadcast.
#include "Common/Singleton.h"
#include "ModuleSystem/iModule.h"

namespace Presentation {

class Manager : public iModule, public BasicSingleton<Manager> {
public:
    Manager() = default;
    const char* GetpModuleName() const override { return "PresentationManager"; }
    int Init() override {
        mInitialised = true;
        return MODULE_DONE;
    }
    bool IsInitialised() const { return mInitialised; }

private:
    bool mInitialised = false;
};

class ProfileManager : public iModule, public BasicSingleton<ProfileManager> {
public:
    ProfileManager() = default;
    const char* GetpModuleName() const override { return "ProfileManager"; }
    int Init() override {
        mInitialised = true;
        return MODULE_DONE;
    }
    bool IsInitialised() const { return mInitialised; }

private:
    bool mInitialised = false;
};

}  // namespace Presentation
