#pragma once
// The avatar module: it holds a place among the framework's service modules and does nothing in any
// of its steps. Built at compile time and put on the module list by start-up.
#include "ModuleSystem/iModule.h"

class AvatarManager : public iModule {
public:
    constexpr AvatarManager() : iModule(iModule::RegisteredAtStartUp{}) {}

    const char* GetpModuleName() const override { return "AvatarManager"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator*) override { return MODULE_DONE; }
    int Init() override { return MODULE_DONE; }
    int SimUpdate(const cTime&) override { return MODULE_DONE; }
    int RenderUpdate(sRenderScene&, const cTime&) override { return MODULE_DONE; }
    int Render(sRenderView&, const cTime&) override { return MODULE_DONE; }
    int DeInit() override { return MODULE_DONE; }
    int PostDeInit() override { return MODULE_DONE; }
};

extern AvatarManager gAvatarManager;
