#pragma once
// The module registry. Modules register at construction (at the front of every list); PreInit sorts
// them into the fixed order (ascending priority, the module name order among equal priorities) and
// broadcasts; each later broadcast walks one call kind's list. Main thread only; no locks, and no
// allocation during a broadcast.
#include "Maths/cTime.h"
#include "ModuleSystem/iModule.h"
#include "platform/types.h"

// One call kind's broadcast object, carrying the call's arguments.
class iModuleCallInterface {
public:
    virtual ~iModuleCallInterface() = default;
    virtual int CallModule(iModule* module) = 0;
    virtual int GetFuncIndex() = 0;
};

class cModuleManager {
public:
    // The one manager, created on first use.
    static cModuleManager* GetMe();

    void Register(iModule* module);
    void UnRegister(iModule* module);
    // The first module whose name equals name (byte-wise), or null.
    iModule* FindByName(const char* name) const;
    // The module has completed the call being broadcast in this broadcast.
    bool CheckDependency(const iModule* module) const;

    void PreInit(Zeph::Allocator::ITaggedAllocator* allocator);
    // True when no module answered 2.
    bool Init();
    void DeInit();
    void PostDeInit();
    void SimUpdate(const cTime& time);
    void LoadUpdate(const cTime& time);
    void RenderUpdate(sRenderScene& scene, const cTime& time);
    void Render(sRenderView& view, const cTime& time);

    void SortModuleList();
    void CallModules(iModuleCallInterface* call);

    // The position of a name in the module name order; names outside it come after every listed name.
    static int ModuleNameRank(const char* name);
    static bool ModuleNameBefore(const char* a, const char* b);

    // Tests only: forgets every module and resets the counters.
    void ResetForTests();

    iModule* mpModules = nullptr;
    iModule* mpFuncModuleFirst[MODULE_CALL_COUNT] = {};
    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    s32 mFuncIndex = 0;
    s32 mModuleCount = 0;
    s32 mCallStamp = 0;  // incremented per broadcast, never 0
    bool mbAnyIncomplete = false;
};
