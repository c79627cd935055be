/*
 * Drives the UI engine from the module calls and keeps the package stack in priority order. Init
 * builds the engine, then the interface; SetInterface sets mbSetupComplete last, and SimUpdate,
 * Render and ShutdownFEng test that flag before they touch either object. SimUpdate notes the time
 * of its step in mPrevTime, from which Render works out the delta it hands the engine. In the
 * stack, Controllers is the input mask in force and OldControllers the one to give back:
 * PushPackage clears the first, and UnloadPackage restores it from the second along
 * pParentPackage.
 */
#include "FEngModule/FEngIntegration/FEngManager.h"

#include <cstdint>

#include "Common/PlatformTrace.h"
#include "FEngModule/FEng/FEPackageReader.h"
#include "cRenderFrameWork.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/toolkits/time/Clocks.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"

cFEngManager gFEngManager;

namespace {

FEPackage* NextPackage(FEPackage* package) { return FEGenericList<FEPackage>::Next(package); }

}  // namespace

cFEngManager::~cFEngManager() = default;

// [SECTION] Module calls

int cFEngManager::PreInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    mbSetupComplete = false;
    mpAllocator = allocator;
    InitFEngMemoryPool(allocator);
    return MODULE_DONE;
}

int cFEngManager::Init() {
    LinkMsg(KVS::iMsgPausedTick, nullptr, kPausedTickPriority);
    StartupFEng();
    if (!mbSetupComplete) {
        auto* iface = new (FEngMalloc(sizeof(FEInterface))) FEInterface;
        if (iface != nullptr) {
            SetInterface(iface);
        }
    }
    mPrevTime = cTime(0);
    return MODULE_DONE;
}

int cFEngManager::DeInit() {
    CloseFEngMemoryPool();
    UnLinkMsg(KVS::iMsgPausedTick);
    return MODULE_DONE;
}

// Shared by the logic step and the paused tick, so the platform pause stops both here. The product
// is cut to whole UI ticks: a sim rate of 0.025 s gives 30.
void cFEngManager::Step() {
    const auto ticks = static_cast<s32>(Morwel::Clocks::Dispatcher::GetSimRate() * 1200.0f);
    if (!GameState::GetPlatformTRCPaused()) {
        mpFEngine->Update(ticks, 0);
    }
}

int cFEngManager::SimUpdate(const cTime& now) {
    // With no packages mPrevTime stays at the last real step, so Render sees a negative lead and
    // passes 0.
    if (mbSetupComplete && mpFEngine->PackList.GetNumElements() != 0) {
        mPrevTime = now;
        Step();
    }
    return MODULE_DONE;
}

void cFEngManager::HandleEvents(KVS::CMsg& msg) {
    // The paused tick leaves mPrevTime alone; only SimUpdate moves it.
    if (KVS::iMsgPausedTick == msg.Id && mpFEngine != nullptr) {
        Step();
    }
}

int cFEngManager::RenderUpdate(sRenderScene&, const cTime&) {
    if (mpFEInterface != nullptr) {
        mpFEInterface->RenderUpdate();
    }
    return MODULE_DONE;
}

int cFEngManager::Render(sRenderView& view, const cTime& now) {
    if (!mbSetupComplete || (view.mViewType != RENDERVIEW_FULL && view.mViewType != RENDERVIEW_PRESENTATIONFULL)) {
        return MODULE_DONE;
    }
    // Ticks of 1/3000 s to milliseconds to UI ticks of 1/1200 s, in 64 bits: past about half an hour of
    // lead (a long pause) the product no longer fits 32.
    const s64 lead = static_cast<s64>((mPrevTime - now).mTicks / 3) * 1200 / 1000;
    // For example, a lead of 50 ticks is 16 ms after the division by 3, then 16 * 1200 / 1000 = 19
    // UI ticks.
    s32 delta = lead > INT32_MAX ? INT32_MAX : static_cast<s32>(lead);
    if (delta < 0 || GameState::GetPlatformTRCPaused()) {
        delta = 0;
    }
    // Set before the engine renders, so that the interface has this call's view while it draws.
    mpFEInterface->mpView = &view;
    mpFEngine->Render(delta, view.mViewType != RENDERVIEW_PRESENTATIONFULL);
    return MODULE_DONE;
}

// [SECTION] Start and stop

void cFEngManager::StartupFEng() {
    // An engine that already exists is kept, even when no interface has been set yet.
    if (mbSetupComplete || mpFEngine != nullptr) {
        return;
    }
    if (mpAllocator != nullptr) {
        InitFEngMemoryPool(mpAllocator);
    }
    mpFEngine = new (FEngMalloc(sizeof(FEngine))) FEngine;
    if (mpFEngine == nullptr) {
        return;
    }
    mpFEngine->SetExecution(true);
    mpFEngine->SetNumJoyPads(kPads);
    mpFEngine->SetNumMice(kPointers);
}

// Takes over the interface: ShutdownFEng ends it with FEngDelete, so it has to come from
// FEngMalloc as in Init. It needs the engine from StartupFEng and gets its engine pointer before
// its own Init runs.
void cFEngManager::SetInterface(FEInterface* iface) {
    if (mbSetupComplete || mpFEngine == nullptr || iface == nullptr) {
        return;
    }
    mpFEInterface = iface;
    iface->mpEngine = mpFEngine;
    iface->Init();
    mpFEngine->SetInterface(iface);
    mbSetupComplete = true;
}

void cFEngManager::ShutdownFEng() {
    if (!mbSetupComplete) {
        return;
    }
    // From the head each time: unloading a package also unloads its instance packages, which follow it.
    while (FEPackage* p = mpFEngine->GetFirstPackage()) {
        // A refused unload leaves the same package at the head, so going on would loop for ever.
        if (!mpFEngine->UnloadPackage(p)) {
            break;
        }
    }
    // The engine lets go of its contents first, then the interface shuts down, and the pool closes
    // only after both objects are deleted.
    mpFEngine->ReleaseAll();
    mpFEInterface->DeInit();
    FEngDelete(mpFEInterface);
    FEngDelete(mpFEngine);
    mpFEInterface = nullptr;
    mpFEngine = nullptr;
    CloseFEngMemoryPool();
    mbSetupComplete = false;
}

void cFEngManager::ResetForTests() {
    UnLinkMsg(KVS::iMsgPausedTick);
    mbSetupComplete = false;
    mpFEInterface = nullptr;
    mpFEngine = nullptr;
    mPrevTime = cTime(0);
    mpAllocator = nullptr;
    for (sModuleFuncEntry& entry : mFuncEntries) {
        entry.mCalledFlag = false;
        entry.mCallStamp = 0;
    }
}

// [SECTION] Package stack

FEPackage* cFEngManager::GetTopPackage(s32 priority) const {
    // Among equal priorities the topmost wins, so a new package lands above its equals. With
    // priorities 0, 5, 10 from the bottom, asking for 5 gives the second and asking for -1 gives
    // null.
    if (mpFEngine == nullptr) {
        return nullptr;
    }
    for (FEPackage* p = mpFEngine->GetLastPackage(); p != nullptr; p = FEPackageList::Prev(p)) {
        if (p->Priority <= priority) {
            return p;
        }
    }
    return nullptr;
}

// The package itself counts when it is a root. Null gives null, which PushPackage relies on when
// nothing lies below.
FEPackage* cFEngManager::FindRootPackage(FEPackage* package) {
    for (FEPackage* p = package; p != nullptr; p = p->pParentPackage) {
        if (p->bIsRoot) {
            return p;
        }
    }
    return nullptr;
}

FEPackage* cFEngManager::FindFocusPackage(FEPackage* package) {
    for (FEPackage* p = package; p != nullptr; p = p->pParentPackage) {
        // Tests OldControllers, not Controllers, so a package whose input was taken away is still
        // found.
        if (p->OldControllers != 0) {
            return p;
        }
    }
    return nullptr;
}

const char* cFEngManager::ParsePackageName(const void* data, u32 size) { return ::ParsePackageName(data, size); }

void cFEngManager::TakeControl(FEPackage* from) {
    from->Controllers = 0;
    // Follows list order, not parent links: in the list root A, child, root B, starting from A
    // clears A and the child and leaves B.
    for (FEPackage* p = NextPackage(from); p != nullptr && !p->bIsRoot; p = NextPackage(p)) {
        p->Controllers = 0;
    }
}

// OldControllers is not written, so a later hand-back in UnloadPackage goes by the value it
// already holds.
void cFEngManager::SetControlMask(FEPackage* package, u32 mask) {
    if (package == nullptr) {
        return;
    }
    package->Controllers = mask;
    for (FEPackage* p = NextPackage(package); p != nullptr && !p->bIsRoot; p = NextPackage(p)) {
        p->Controllers = mask;
    }
}

const unsigned char* cFEngManager::GetPackageData(const char* name, u32* size) const {
    return cFEInterfacePlatform::FindPackageData(name, size);
}

FEPackage* cFEngManager::PushPackage(const char* name, u32 controlMask, bool errorScreen, s32 priority) {
    if (mpFEngine == nullptr) {
        return nullptr;
    }
    // The neighbours and focus holders are looked up before LoadPackage, which changes the list.
    // Without a package below, the neighbour above is the first in the list.
    FEPackage* below = GetTopPackage(priority);
    FEPackage* above = below != nullptr ? NextPackage(below) : mpFEngine->GetFirstPackage();
    FEPackage* rootBelow = FindRootPackage(below);
    FEPackage* topFocus = FindFocusPackage(FindRootPackage(mpFEngine->GetLastPackage()));
    FEPackage* focusBelow = FindFocusPackage(rootBelow);
    u32 size = 0;
    const unsigned char* data = GetPackageData(name, &size);
    FEPackage* package = mpFEngine->LoadPackage(data, size, controlMask, errorScreen, priority, below);
    if (package == nullptr) {
        PlatformTrace("cFEngManager::PushPackage - package %s %s", name != nullptr ? name : "(null)",
                      data == nullptr ? "is not loaded" : "was refused");
        return nullptr;
    }
    package->OldControllers = package->Controllers;
    // OldControllers already holds the mask, so input taken here can come back. Say root A has
    // priority 5 and mask 1, and B is pushed at 0 with mask 1: topFocus is A and focusBelow null,
    // so B's Controllers become 0 while its OldControllers stay 1.
    if (package->Controllers != 0) {
        if (topFocus != focusBelow) {
            // It lands under another chain than the one with the focus: it waits for the input.
            TakeControl(package);
        } else if (topFocus != nullptr) {
            TakeControl(topFocus);
        }
    }
    // Relinks the chain around the new package, so that unloading the one above passes the input
    // down to it.
    if (above != nullptr) {
        above->pParentPackage = package;
    }
    package->pParentPackage = rootBelow;
    return package;
}

void cFEngManager::UnloadPackage(FEPackage* package) {
    if (mpFEngine == nullptr || package == nullptr) {
        return;
    }
    // Links and input are settled while the package still exists. Input moves only if this package
    // held it, and goes to the nearest parent with a non-zero OldControllers.
    FEPackage* parent = package->pParentPackage;
    mpFEngine->PackList.ReplaceParentLinks(package, parent);
    if (package->Controllers != 0) {
        if (FEPackage* focus = FindFocusPackage(parent)) {
            focus->Controllers = focus->OldControllers;
        }
    }
    mpFEngine->UnloadPackage(package);
}

// The size is read from the data itself. Unlike PushPackage, this does no focus or parent handling
// of its own.
FEPackage* cFEngManager::LoadInstancePackage(const void* data, FEPackage* parent) {
    if (mpFEngine == nullptr) {
        return nullptr;
    }
    return mpFEngine->LoadInstancePackage(data, cFEInterfacePlatform::PackageDataSize(data), parent);
}

void cFEngManager::UnloadInstancePackage(FEPackage* package) {
    if (mpFEngine != nullptr) {
        mpFEngine->UnloadPackage(package);
    }
}
