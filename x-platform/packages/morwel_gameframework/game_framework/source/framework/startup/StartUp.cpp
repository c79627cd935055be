/*
 * Wires the engine's libraries together and brings them up in two steps. InstallFrameworkHooks
 * hands function pointers and link tables to the clocks, render framework, asset modules, fonts,
 * screen and heaps, so that those lower layers can call upward. PreOpen installs them first, then
 * brings up the heaps, command parser, clocks and screen before the application set-up; PostOpen
 * runs the game's own hook and opens the main loop. The game's hooks sit in one shared record that
 * PostOpen reads, so SetGameHooks has to come earlier.
 */
#include "framework/startup/StartUp.h"

#include "Brisa/cBrisaAssetHandlers.h"
#include "BrisaGeomRenderSC.h"
#include "BrisaPostProRenderSC.h"
#include "Gropers/cGroperAssetHandlers.h"
#include "Memory/cHeapManager.h"
#include "LayerManager.h"
#include "Models/cModelAssetHandlers.h"
#include "Models/cModelRender.h"
#include "NGC/Font.h"
#include "NGC/Scene.h"
#include "NGC/Screen.h"
#include "Rill/TextureAssetLink.h"
#include "StreamReaderPro/SASModule.h"
#include "cRenderFrameWork.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/GraphicsAllocator.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "framework/core/input/NGCResetButton.h"
#include "framework/mainloop/MainLoop.h"
#include "framework/toolkits/time/Clocks.h"
#include "modules/CLI/CommandParser.h"
#include "modules/CLI/Console.h"
#include "Rill/RillAssetManager.h"
#include "vantrel/GeneralAllocator.h"

namespace KVS::StartUp {

namespace {

// Constant-initialised with null hooks, so a SetGameHooks call made from another file's static
// constructor is not overwritten afterwards.
constinit GameHooks sGameHooks{};

void StreamingStep(const cTime& time) { SAS::SASModule::msSingleton.LoadUpdate(time); }
// Reads the variable at call time, so a limit changed after the hook was installed still reaches
// the clocks.
u32 MaxDisplayRate() { return Scene::MaxDisplayRate; }

void ResetLoadedAssets() {
    if (gRillAssetManager.mpAssets != nullptr) {
        gRillAssetManager.mpAssets->Reset();
    }
}

using Morwel::Modules::CLI::cConsole;
// Captureless lambdas convert to plain function pointers. Each one looks the console up again when
// called, so the table also works while no console exists: the queries answer false and the other
// two do nothing.
constexpr sRenderFrameWorkConsoleHooks kFrameConsole = {
    [] { return cConsole::GetSingletonPtr() != nullptr; },
    [] { return cConsole::GetSingletonPtr() != nullptr && cConsole::GetSingletonPtr()->GetActiveFlag(); },
    [](bool active) {
        if (cConsole* console = cConsole::GetSingletonPtr()) {
            console->SetActiveFlag(active);
        }
    },
    [](const char* text) {
        if (cConsole* console = cConsole::GetSingletonPtr()) {
            // The text is passed as an argument, not as the format, so a percent sign in it prints
            // as it stands.
            console->printf("%s", text);
        }
    },
};

// Fonts put their materials on transparent layers of their group.
s16 RegisterFontMaterial(s32 texture, const char* group, s16 layer, u32 callerWord) {
    return LayerManager::_Register_Material(texture, group, layer, callerWord, 0, LayerManager::LT_TRANSPARENT, nullptr);
}
constexpr FontMaterialLink kFontMaterialLink = {&RegisterFontMaterial, &LayerManager::UnRegister_Material};

}  // namespace

// Replaces the whole record by copy: a hook left null here clears an earlier one, and the caller's
// struct need not stay alive.
void SetGameHooks(const GameHooks& hooks) { sGameHooks = hooks; }

const GameHooks& GetGameHooks() { return sGameHooks; }

void InstallFrameworkHooks() {
    Morwel::Clocks::Dispatcher::SetHooks({&cModelRender::Update, &StreamingStep, &MaxDisplayRate});
    cRenderFrameWork::SetFramePoll(&KVS::MainLoop::Render::Poll);
    cRenderFrameWork::msAssetListReset = &ResetLoadedAssets;
    cRenderFrameWork::msConsole = kFrameConsole;
    EngineTextureManager::SetAssetLink(&gTextureAssetLink);
    cBrisaModule::SetAssetLink(&gBrisaAssetLink);
    cParticleRenderSC::SetMeshLink(&gParticleMeshLink);
    BrisaSetPostProRenderHooks(&BrisaPostProRenderSC::Hooks());
    BrisaSetGeomRenderHooks(&BrisaGeomRenderSC::Hooks());
    cGroperModule::SetAssetLink(&gGroperAssetLink);
    cModelAssetManager::SetAssetLink(&gModelAssetLink);
    FONT::SetMaterialLink(&kFontMaterialLink);
    // The screen sits below the framework: it gets the reset poll and the graphics heap.
    Screen::ms_pResetCheck = &NGCResetButton::CheckResetStatus;
    Screen::ms_pGraphicsMalloc = &GA_malloc;
    // Cores the heaps were given without a free function of their own go back to the graphics heap.
    Zeph::Allocator::SetCoreReleaseHook(&GA_free);
}

s32 PreOpen(s32 width, s32 height, s32 tvMode, void*) {
    InstallFrameworkHooks();
    for (Zeph::Allocator::ITaggedAllocator*& entry : Morwel::LocalAllocator::s_pLocalAllocators) {
        entry = nullptr;
    }
    // Both heaps exist from here on at the latest.
    Morwel::GlobalAllocator* global = Morwel::GlobalAllocator::GetSingleton();
    Morwel::GraphicsAllocator::GetSingleton();
    new ("CLI__CommandParser") Morwel::Modules::CLI::cCommandParser(global);
    Morwel::Clocks::PreOpen();
    cHeapManager::Singleton.Init();
    // Width and height must not be negative, since the casts would turn -1 into 4294967295; tvMode
    // is cast without a range check.
    Screen::Open(static_cast<u32>(width), static_cast<u32>(height), 0, 0, static_cast<Screen::eTvSystemType>(tvMode),
                 true, true, 1, true, &gSmem);
    GAMERENDER->AppInit(0, nullptr);
    return 0;
}

bool PostOpen(s32 width, s32 height) {
    if (sGameHooks.runtimeInit != nullptr) {
        sGameHooks.runtimeInit();
    }
    Scene::SetMaxDisplayRate(true, 2);
    KVS::MainLoop::Open(width, height);
    return true;
}

bool LoadGame() { return false; }

}  // namespace KVS::StartUp
