#pragma once
// The UI manager module ("FEngManager"): owns the UI engine and its game interface, steps the engine once
// per logic step (and on the paused tick while the game is paused, so the UI stays alive), hands it the
// render delta, and offers the package stack to the rest of the game: push a package by name with a
// controller mask, an error-screen flag and a priority, unload it, load instance packages inside a
// parent. Nothing steps while the platform pause (disc error, HOME menu) holds. Main thread only.
#include "FEngModule/FEng/FEngine.h"
#include "FEngModule/FEngIntegration/FEInterface.h"
#include "ModuleSystem/iModule.h"
#include "framework/core/EventHandler/EventHandler.h"

class cFEngManager : public iModule, public KVS::CEventHandler {
public:
    static constexpr u16 kPausedTickPriority = 0x8000;
    static constexpr u8 kPads = 4;
    static constexpr u8 kPointers = 4;

    cFEngManager() = default;
    ~cFEngManager() override;

    const char* GetpModuleName() const override { return "FEngManager"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    int PostDeInit() override { return MODULE_DONE; }
    int Init() override;
    int DeInit() override;
    int SimUpdate(const cTime& now) override;
    int LoadUpdate(const cTime&) override { return MODULE_DONE; }
    // Releases the interface's textures once their countdown has run out.
    int RenderUpdate(sRenderScene& scene, const cTime& now) override;
    int Render(sRenderView& view, const cTime& now) override;
    void HandleEvents(KVS::CMsg& msg) override;

    // [Package stack] The package of that name from the loaded package data, inserted by priority; it
    // takes the input from the focused chain when it lands on top of it. Null when the data is missing
    // or refused (nothing changes then).
    FEPackage* PushPackage(const char* name, u32 controlMask, bool errorScreen, s32 priority);
    // Its children move to its parent, the input goes back along the parent chain when it had it, and the
    // engine unloads it.
    void UnloadPackage(FEPackage* package);
    FEPackage* LoadInstancePackage(const void* data, FEPackage* parent);
    void UnloadInstancePackage(FEPackage* package);
    // The loaded data of a package file (size receives its bytes), or null.
    const unsigned char* GetPackageData(const char* name, u32* size = nullptr) const;
    // The package and every following package up to the next root.
    void SetControlMask(FEPackage* package, u32 mask);
    // From the top, the first active package whose priority is not above the given one.
    FEPackage* GetTopPackage(s32 priority) const;
    static FEPackage* FindRootPackage(FEPackage* package);
    static FEPackage* FindFocusPackage(FEPackage* package);
    // The package name inside package data of size bytes, or null.
    static const char* ParsePackageName(const void* data, u32 size);

    void StartupFEng();
    void SetInterface(FEInterface* iface);
    void ShutdownFEng();

    bool IsSetupComplete() const { return mbSetupComplete; }
    FEngine* GetFEngine() const { return mpFEngine; }
    FEInterface* GetFEInterface() const { return mpFEInterface; }

    // Tests only: forgets the engine and interface without shutting them down (their heap goes with the
    // test) and the paused-tick link; the next start-up pre-initialises and initialises the module again.
    void ResetForTests();

    bool mbSetupComplete = false;
    FEInterface* mpFEInterface = nullptr;
    FEngine* mpFEngine = nullptr;
    cTime mPrevTime{0};
    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;

private:
    void Step();
    // The package and every one after it up to the next root lose their input (they keep OldControllers).
    void TakeControl(FEPackage* from);
};

extern cFEngManager gFEngManager;
