/*
 * Keeps the registry of engine modules and runs each kind of call, from PreInit to Render, over
 * them in order. A module enters the registry when it is constructed, in one list of modules and
 * one list for each kind of call; PreInit sorts the first and rebuilds the others from it. Each
 * public call stores its arguments in a shared call object and passes that to CallModules, which
 * lets the module's result decide whether it stays, moves to the end or leaves the list. Call
 * stamps tell a module whether another has finished in the current round, and called flags pair
 * each setup call with its teardown.
 */
#include "ModuleSystem/cModuleManager.h"

#include <cstring>

#include "platform/os.h"

namespace {

// The module name order: every module of the system, in the order the sort keeps among equal priorities.
constexpr const char* kModuleNameOrder[] = {
    "QDStreamManager",
    "VisibilityModule",
    "WiiPointer",
    "AudioManager",
    "AutoTestModule",
    "AvatarManager",
    "BloomRender",
    "CarrouselManager",
    "ClothingManager",
    "DofRender",
    "FEngManager",
    "FadeRender",
    "FogMapRender",
    "FrontendEffects",
    "GameBabbleInterface",
    "GroperModule",
    "QuorvaneGames",
    "HybridClassManagerContinuousProxy",
    "HybridClassManagerInGameProxy",
    "Jukebox",
    "Lights",
    "BrisaModule",
    "ModelAssetManager",
    "ModelInstanceManager",
    "ModelPropManager",
    "ModelSkinManager",
    "Motion",
    "MotionBlurRenderCG",
    "Krumple",
    "PostOffice",
    "SASModule",
    "ScriptManager",
    "VodezModule",
    "ShadowRender",
    "SpatialIndex",
    "StartScreenModule",
    "StreamManager",
    "StringManager::Manager",
    "StringRenderManager",
    "TheAnimManager",
    "TimeTableManager",
    "VerletDataManager",
    "WaterRender",
    "WiiMotion",
    "WiimoteSpeaker",
    "c360AchievementManager",
    "cBadgeManager",
    "cQuorvanePlayerManager",
    "cQuorvaneProfileManager",
};
// Also the rank of a name that is not in the table, which places such modules after the listed
// ones. The assertion below has to change together with the table.
constexpr int kModuleNameCount = static_cast<int>(sizeof(kModuleNameOrder) / sizeof(kModuleNameOrder[0]));
static_assert(kModuleNameCount == 49);

u32 ProfileStamp() { return OSGetTick() * 12u; }

class cModuleManagerMci_PreInit final : public iModuleCallInterface {
public:
    int CallModule(iModule* module) override {
        sModuleFuncEntry* entries = module->mFuncEntries;
        // A module already pre-initialised is not called twice. The flag itself is set by
        // CallModules once the result is known; here only the flag of the opposite call is
        // cleared, so that PostDeInit can run again.
        const int result = entries[MODULE_CALL_PREINIT].mCalledFlag ? MODULE_OK : module->PreInit(mpAllocator);
        entries[MODULE_CALL_POSTDEINIT].mCalledFlag = false;
        return result;
    }
    int GetFuncIndex() override { return MODULE_CALL_PREINIT; }
    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
};

class cModuleManagerMci_PostDeInit final : public iModuleCallInterface {
public:
    int CallModule(iModule* module) override {
        sModuleFuncEntry* entries = module->mFuncEntries;
        // The result for a module that was never pre-initialised: there is nothing to undo, and
        // CallModules marks it as disabled.
        int result = MODULE_DISABLE;
        if (entries[MODULE_CALL_POSTDEINIT].mCalledFlag) {
            result = MODULE_OK;
        } else if (entries[MODULE_CALL_PREINIT].mCalledFlag) {
            result = module->PostDeInit();
        }
        entries[MODULE_CALL_PREINIT].mCalledFlag = false;
        return result;
    }
    int GetFuncIndex() override { return MODULE_CALL_POSTDEINIT; }
};

class cModuleManagerMci_Init final : public iModuleCallInterface {
public:
    int CallModule(iModule* module) override {
        sModuleFuncEntry* entries = module->mFuncEntries;
        int result = MODULE_DISABLE;
        if (entries[MODULE_CALL_INIT].mCalledFlag) {
            // Lets Init be repeated while some modules are incomplete: those already done report
            // success without a second call.
            result = MODULE_OK;
        } else if (entries[MODULE_CALL_PREINIT].mCalledFlag) {
            result = module->Init();
        }
        entries[MODULE_CALL_DEINIT].mCalledFlag = false;
        return result;
    }
    int GetFuncIndex() override { return MODULE_CALL_INIT; }
};

class cModuleManagerMci_DeInit final : public iModuleCallInterface {
public:
    int CallModule(iModule* module) override {
        sModuleFuncEntry* entries = module->mFuncEntries;
        int result = MODULE_DISABLE;
        if (entries[MODULE_CALL_DEINIT].mCalledFlag) {
            result = MODULE_OK;
        } else if (entries[MODULE_CALL_INIT].mCalledFlag) {
            result = module->DeInit();
        }
        entries[MODULE_CALL_INIT].mCalledFlag = false;
        return result;
    }
    int GetFuncIndex() override { return MODULE_CALL_DEINIT; }
};

class cModuleManagerMci_SimUpdate final : public iModuleCallInterface {
public:
    int CallModule(iModule* module) override {
        // A module that is disabled or on another timeline reports done without being called. It
        // keeps its place and is stamped, so modules that depend on it are not held up.
        if (module->IsDisabled() || module->mTimeline != Morwel::Clocks::m_ActiveTimeline) {
            return MODULE_DONE;
        }
        return module->SimUpdate(*mpTime);
    }
    int GetFuncIndex() override { return MODULE_CALL_SIMUPDATE; }
    // Points at the caller's time and is valid only during the CallModules call it was set for.
    const cTime* mpTime = nullptr;
};

class cModuleManagerMci_LoadUpdate final : public iModuleCallInterface {
public:
    int CallModule(iModule* module) override { return module->IsDisabled() ? MODULE_DONE : module->LoadUpdate(*mpTime); }
    int GetFuncIndex() override { return MODULE_CALL_LOADUPDATE; }
    const cTime* mpTime = nullptr;
};

class cModuleManagerMci_RenderUpdate final : public iModuleCallInterface {
public:
    int CallModule(iModule* module) override {
        return module->IsDisabled() ? MODULE_DONE : module->RenderUpdate(*mpScene, *mpTime);
    }
    int GetFuncIndex() override { return MODULE_CALL_RENDERUPDATE; }
    sRenderScene* mpScene = nullptr;
    const cTime* mpTime = nullptr;
};

class cModuleManagerMci_Render final : public iModuleCallInterface {
public:
    int CallModule(iModule* module) override { return module->IsDisabled() ? MODULE_DONE : module->Render(*mpView, *mpTime); }
    int GetFuncIndex() override { return MODULE_CALL_RENDER; }
    sRenderView* mpView = nullptr;
    const cTime* mpTime = nullptr;
};

cModuleManagerMci_PreInit gMciPreInit;
cModuleManagerMci_PostDeInit gMciPostDeInit;
cModuleManagerMci_Init gMciInit;
cModuleManagerMci_DeInit gMciDeInit;
cModuleManagerMci_SimUpdate gMciSimUpdate;
cModuleManagerMci_LoadUpdate gMciLoadUpdate;
cModuleManagerMci_RenderUpdate gMciRenderUpdate;
cModuleManagerMci_Render gMciRender;

// Removes module from the singly linked list that starts at head and follows the given link.
template <typename NextOf>
bool Unlink(iModule*& head, iModule* module, NextOf nextOf) {
    // Walks the links instead of the modules, so removing the head needs no case of its own. The
    // removed module's link is cleared; a module not in the list changes nothing and gives false.
    for (iModule** link = &head; *link != nullptr; link = &nextOf(*link)) {
        if (*link == module) {
            *link = nextOf(module);
            nextOf(module) = nullptr;
            return true;
        }
    }
    return false;
}

template <typename NextOf>
bool Contains(iModule* head, const iModule* module, NextOf nextOf) {
    for (iModule* m = head; m != nullptr; m = nextOf(m)) {
        if (m == module) {
            return true;
        }
    }
    return false;
}

// One bubble pass after another until nothing moves; swaps neighbours a, b when before(b, a).
template <typename Before>
void BubbleSort(iModule*& head, Before before) {
    // The test must be strict: if before held for equal modules, they would be swapped back and
    // forth and the loop would not end. Strictness also keeps equal modules in their order, which
    // SortModuleList relies on.
    bool swapped = true;
    while (swapped) {
        swapped = false;
        // After a swap the same module is compared with its next neighbour, so it can travel far
        // in one pass: 3, 1, 2 becomes 1, 3, 2 and then 1, 2, 3. A second pass finds nothing to
        // move and ends the sort.
        for (iModule** link = &head; *link != nullptr && (*link)->mpNextModule != nullptr;
             link = &(*link)->mpNextModule) {
            iModule* a = *link;
            iModule* b = a->mpNextModule;
            if (before(b, a)) {
                a->mpNextModule = b->mpNextModule;
                b->mpNextModule = a;
                *link = b;
                swapped = true;
            }
        }
    }
}

}  // namespace

iModule::iModule() : mpNextModule(nullptr), mIsModuleDisabled(false), mTimeline(Morwel::Clocks::eTIMELINE_INGAME), mCallStamp(0) {
    for (sModuleFuncEntry& entry : mFuncEntries) {
        entry.mpNext = nullptr;
        entry.mCalledFlag = false;
        entry.mCallStamp = 0;
        entry.mCpuProfile.Init();
        entry.mMemProfile.Init();
        entry.mDisProfile.Init();
    }
    // The derived part of the module does not exist yet, so Register may only link it and must not
    // call its virtual methods.
    cModuleManager::GetMe()->Register(this);
}

iModule::~iModule() { cModuleManager::GetMe()->UnRegister(this); }

// The defaults ask to be removed: a module that does not override a call leaves that call's list
// the first time it is reached, and is not called there again until PreInit rebuilds the lists.
int iModule::PreInit(Zeph::Allocator::ITaggedAllocator*) { return MODULE_REMOVE; }
int iModule::PostDeInit() { return MODULE_REMOVE; }
int iModule::Init() { return MODULE_REMOVE; }
int iModule::DeInit() { return MODULE_REMOVE; }
int iModule::Flush() { return MODULE_REMOVE; }
int iModule::SimUpdate(const cTime&) { return MODULE_REMOVE; }
int iModule::LoadUpdate(const cTime&) { return MODULE_REMOVE; }
int iModule::RenderUpdate(sRenderScene&, const cTime&) { return MODULE_REMOVE; }
int iModule::Render(sRenderView&, const cTime&) { return MODULE_REMOVE; }
int iModule::GetPriority() const { return 0; }

// True only if the named module has finished the kind of call now running. An unknown name gives
// false as well, so a caller that waits by returning MODULE_MOVE_TO_END keeps being moved.
bool iModule::CheckPrerequisite(const char* name) {
    cModuleManager* manager = cModuleManager::GetMe();
    iModule* module = manager->FindByName(name);
    return module != nullptr && manager->CheckDependency(module);
}

cModuleManager* cModuleManager::GetMe() {
    // Created on first use, so modules that are global objects can register in whatever order they
    // are constructed. It is complete before their constructors end and therefore outlives them at
    // exit.
    static cModuleManager manager;
    return &manager;
}

void cModuleManager::Register(iModule* module) {
    auto nextModule = [](iModule* m) -> iModule*& { return m->mpNextModule; };
    // Registering twice changes nothing. New modules go to the front, so the list runs in reverse
    // order of registration until PreInit sorts it.
    if (!Contains(mpModules, module, nextModule)) {
        module->mpNextModule = mpModules;
        mpModules = module;
        ++mModuleCount;
    }
    for (int kind = 0; kind < MODULE_CALL_COUNT; ++kind) {
        auto nextOfKind = [kind](iModule* m) -> iModule*& { return m->mFuncEntries[kind].mpNext; };
        if (!Contains(mpFuncModuleFirst[kind], module, nextOfKind)) {
            module->mFuncEntries[kind].mpNext = mpFuncModuleFirst[kind];
            mpFuncModuleFirst[kind] = module;
        }
    }
}

void cModuleManager::UnRegister(iModule* module) {
    if (Unlink(mpModules, module, [](iModule* m) -> iModule*& { return m->mpNextModule; })) {
        --mModuleCount;
    }
    for (int kind = 0; kind < MODULE_CALL_COUNT; ++kind) {
        // The module may have left some of these lists through MODULE_REMOVE; Unlink then finds
        // nothing.
        Unlink(mpFuncModuleFirst[kind], module, [kind](iModule* m) -> iModule*& { return m->mFuncEntries[kind].mpNext; });
    }
}

iModule* cModuleManager::FindByName(const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    for (iModule* m = mpModules; m != nullptr; m = m->mpNextModule) {
        if (std::strcmp(m->GetpModuleName(), name) == 0) {
            return m;
        }
    }
    return nullptr;
}

bool cModuleManager::CheckDependency(const iModule* module) const {
    // A stamp equals the current one only if the module returned done or remove in this round. An
    // incomplete, moved or disabled result leaves the old stamp, so modules that depend on it keep
    // waiting.
    return module != nullptr && module->mFuncEntries[mFuncIndex].mCallStamp == mCallStamp;
}

int cModuleManager::ModuleNameRank(const char* name) {
    for (int i = 0; i < kModuleNameCount; ++i) {
        if (std::strcmp(kModuleNameOrder[i], name) == 0) {
            return i;
        }
    }
    return kModuleNameCount;
}

bool cModuleManager::ModuleNameBefore(const char* a, const char* b) {
    const int rankA = ModuleNameRank(a);
    const int rankB = ModuleNameRank(b);
    if (rankA != rankB) {
        return rankA < rankB;
    }
    // Names outside the order keep a stable byte-wise order among themselves.
    return rankA == kModuleNameCount && std::strcmp(a, b) < 0;
}

void cModuleManager::SortModuleList() {
    // Sorted by name first and by priority second. The second sort keeps equal priorities in name
    // order: A, B and C with priorities 0, 5 and 0 end as B, A, C.
    BubbleSort(mpModules, [](const iModule* b, const iModule* a) {
        return ModuleNameBefore(b->GetpModuleName(), a->GetpModuleName());
    });
    BubbleSort(mpModules, [](const iModule* b, const iModule* a) { return a->GetPriority() > b->GetPriority(); });
}

void cModuleManager::PreInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    mpAllocator = allocator;
    SortModuleList();
    mModuleCount = 0;
    for (iModule* m = mpModules; m != nullptr; m = m->mpNextModule) {
        for (sModuleFuncEntry& entry : m->mFuncEntries) {
            // Each kind of call starts from the same sorted order, and modules removed earlier are
            // back in. Later moves and removals change the list of one kind only.
            entry.mpNext = m->mpNextModule;
        }
        ++mModuleCount;
    }
    for (iModule*& head : mpFuncModuleFirst) {
        head = mpModules;
    }
    gMciPreInit.mpAllocator = allocator;
    CallModules(&gMciPreInit);
    mFuncIndex = 0;
}

bool cModuleManager::Init() {
    CallModules(&gMciInit);
    // False asks the caller to run Init again, because at least one module returned
    // MODULE_INCOMPLETE.
    return !mbAnyIncomplete;
}

void cModuleManager::DeInit() { CallModules(&gMciDeInit); }

void cModuleManager::PostDeInit() { CallModules(&gMciPostDeInit); }

void cModuleManager::SimUpdate(const cTime& time) {
    gMciSimUpdate.mpTime = &time;
    CallModules(&gMciSimUpdate);
}

void cModuleManager::LoadUpdate(const cTime& time) {
    gMciLoadUpdate.mpTime = &time;
    CallModules(&gMciLoadUpdate);
}

void cModuleManager::RenderUpdate(sRenderScene& scene, const cTime& time) {
    gMciRenderUpdate.mpScene = &scene;
    gMciRenderUpdate.mpTime = &time;
    CallModules(&gMciRenderUpdate);
}

void cModuleManager::Render(sRenderView& view, const cTime& time) {
    gMciRender.mpView = &view;
    gMciRender.mpTime = &time;
    CallModules(&gMciRender);
}

// Walks one kind's list once, calling modules again if they asked to wait. For A, B, C with A
// waiting on C, A moves behind C, B and C finish, and A is then called a second time and can
// finish.
void cModuleManager::CallModules(iModuleCallInterface* call) {
    const int index = call->GetFuncIndex();
    mFuncIndex = index;
    // Stamps start at 0 in a new module, so 0 is skipped on wrap-around; otherwise a module never
    // called would pass as finished.
    if (++mCallStamp == 0) {
        mCallStamp = 1;
    }
    mbAnyIncomplete = false;

    s32 remaining = mModuleCount;
    s32 moves = 0;
    iModule** link = &mpFuncModuleFirst[index];
    iModule* current = *link;
    // moves counts the modules moved in a row since the last other result. Once it reaches the
    // number remaining, no one is making progress and the walk stops: A and B waiting on each
    // other are called once each, then 2 > 2 fails.
    while (current != nullptr && remaining > moves) {
        --remaining;
        sModuleFuncEntry& entry = current->mFuncEntries[index];
        // Read before the call, because the cases below rewrite entry.mpNext.
        iModule* next = entry.mpNext;

        entry.mCpuProfile.Start(ProfileStamp());
        const int result = call->CallModule(current);
        entry.mCpuProfile.Stop(ProfileStamp());

        switch (result) {
            case MODULE_INCOMPLETE:
                mbAnyIncomplete = true;
                link = &entry.mpNext;
                moves = 0;
                break;
            case MODULE_MOVE_TO_END:
                // A module already last stays where it is, and the walk ends after it.
                if (next != nullptr) {
                    *link = next;
                    iModule* last = next;
                    while (last->mFuncEntries[index].mpNext != nullptr) {
                        last = last->mFuncEntries[index].mpNext;
                    }
                    last->mFuncEntries[index].mpNext = current;
                    entry.mpNext = nullptr;
                }
                ++moves;
                // Gives back the count taken at the top of the loop, since this module still has
                // to be called.
                ++remaining;
                break;
            case MODULE_DISABLE:
                // It stays in the list, but the update and render calls then pass over it and
                // report done.
                current->mIsModuleDisabled = true;
                link = &entry.mpNext;
                moves = 0;
                break;
            case MODULE_REMOVE:
                entry.mCallStamp = mCallStamp;
                // A removed module still counts as called, so one without its own PreInit can go
                // on to Init. link is not advanced, as it now leads to next.
                entry.mCalledFlag = true;
                *link = next;
                entry.mpNext = nullptr;
                moves = 0;
                break;
            default:  // 0 and 1: done
                entry.mCallStamp = mCallStamp;
                entry.mCalledFlag = true;
                link = &entry.mpNext;
                moves = 0;
                break;
        }
        current = next;
    }
}

void cModuleManager::ResetForTests() {
    // Only the manager's own state is dropped; the modules keep their links, flags and stamps.
    mpModules = nullptr;
    for (iModule*& head : mpFuncModuleFirst) {
        head = nullptr;
    }
    mpAllocator = nullptr;
    mFuncIndex = 0;
    mModuleCount = 0;
    // The stamp keeps counting: modules registered again keep the stamps of their last calls, and a
    // restarted count would soon meet them, so a prerequisite not yet called would pass as called.
    mbAnyIncomplete = false;
}
