#pragma once
// The module base class. Every long-lived service is a module: constructing one registers it with the
// module manager, destroying it unregisters it. The manager calls the modules in one fixed order
// (priority, then the module name order) and each call answers a result code:
//   0, 1  done
//   2     incomplete: call again in a later broadcast (Init keeps answering false)
//   3     move to the end of this call's list: call again later in the same broadcast
//   4     disable the module: no further SimUpdate, LoadUpdate, RenderUpdate or Render calls
//   5     done, and remove the module from this call's list for good
// The base versions of the calls answer 5, so a module stays only in the lists of the calls it overrides.
#include "Maths/cTime.h"
#include "Profiler/sProfilerCounter.h"
#include "framework/toolkits/time/Clocks.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}
struct sRenderScene;
struct sRenderView;

enum eModuleResult : int {
    MODULE_DONE = 0,
    MODULE_OK = 1,
    MODULE_INCOMPLETE = 2,
    MODULE_MOVE_TO_END = 3,
    MODULE_DISABLE = 4,
    MODULE_REMOVE = 5,
};

// Call kinds, the index of each call's entry and list.
enum eModuleCall : int {
    MODULE_CALL_PREINIT = 0,
    MODULE_CALL_POSTDEINIT = 1,
    MODULE_CALL_INIT = 2,
    MODULE_CALL_DEINIT = 3,
    MODULE_CALL_FLUSH = 4,
    MODULE_CALL_SIMUPDATE = 5,
    MODULE_CALL_LOADUPDATE = 6,
    MODULE_CALL_RENDERUPDATE = 7,
    MODULE_CALL_RENDER = 8,
    MODULE_CALL_COUNT = 9,
};

class iModule;

struct sModuleFuncEntry {
    iModule* mpNext;    // link of this call kind's list
    bool mCalledFlag;   // the call completed at least once
    s32 mCallStamp;     // stamp of the last broadcast in which the call completed
    sProfilerCounter mCpuProfile;
    sProfilerCounter mMemProfile;
    sProfilerCounter mDisProfile;
};

class iModule {
public:
    iModule();
    // For a module built at compile time (so other objects' construction may read it): it is not on
    // the manager's list until start-up registers it (cModuleManager::Register).
    struct RegisteredAtStartUp {};
    explicit constexpr iModule(RegisteredAtStartUp)
        : mpNextModule(nullptr),
          mFuncEntries{},
          mIsModuleDisabled(false),
          mTimeline(Morwel::Clocks::eTIMELINE_INGAME),
          mCallStamp(0) {}
    virtual ~iModule();

    virtual const char* GetpModuleName() const = 0;
    virtual int PreInit(Zeph::Allocator::ITaggedAllocator* allocator);
    virtual int PostDeInit();
    virtual int Init();
    virtual int DeInit();
    virtual int Flush();
    virtual int SimUpdate(const cTime& time);
    virtual int LoadUpdate(const cTime& time);
    virtual int RenderUpdate(sRenderScene& scene, const cTime& time);
    virtual int Render(sRenderView& view, const cTime& time);
    // Lower runs earlier.
    virtual int GetPriority() const;

    iModule(const iModule&) = delete;
    iModule& operator=(const iModule&) = delete;

    bool IsDisabled() const { return mIsModuleDisabled; }
    // Tests only: every call counts as never made, so the next boot's broadcasts make them again.
    void ForgetCallsForTests() {
        for (sModuleFuncEntry& entry : mFuncEntries) {
            entry.mCalledFlag = false;
        }
    }
    // True when the module of that name has already completed the call being broadcast.
    bool CheckPrerequisite(const char* name);

    iModule* mpNextModule;
    sModuleFuncEntry mFuncEntries[MODULE_CALL_COUNT];
    bool mIsModuleDisabled;
    Morwel::Clocks::Timeline mTimeline;  // the SimUpdate pass that reaches this module
    s32 mCallStamp;                      // not used by the manager
};
