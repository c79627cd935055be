#include "startup/RuntimeInit.h"

#include "Frontend/PopupManager.h"
#include "Kettra/Common/GlobalTempBuffer.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "framework/core/tarngraph/TarnGraphSystem.h"
#include "input/InputManager.h"
#include "kettra_rt_cct/CCTRuntime.h"
#include "kettra_rt_math.h"
#include "modules/FrontEnd/CSVReader.h"
#include "modules/Locale/Locale.h"
#include "modules/MoviePlayer/MoviePlayerController.h"
#include "modules/Storage/Localisation.h"
#include "platform/os_report.h"
#include "presentation/AnimManager/CCTUtils.h"
#include "presentation/frontend2D/FMVData.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "tarncore/ErrorHandler.h"

namespace Morwel {

void Runtime_Init() {
    new ("RuntimeInit::GlobalTempBuffer") GlobalTempBuffer();
    new ("RuntimeInit::TarnGraphSystem") Framework::TarnGraphSystem(GlobalAllocator::GetSingleton());
    Math_InitOnce();
    InputManager::Init();
    auto* locale = new ("RuntimeInit::Locale") Modules::Locale();
    locale->Initialise();
    // Without its heap, caches and blend stack the animation runtime cannot load a single character.
    if (!Zeph::CCT::Initialise(nullptr)) {
        OSPanic(__FILE__, __LINE__, "Morwel::Runtime_Init - the animation runtime could not be initialised\n");
    }
    CCTUtils::Init();
    auto* movies = new ("RuntimeInit::FMV") FMV::CMoviePlayerController();
    movies->Initialise();
    FE::FMVDataInit();
    FMV::Initialise(&FE::PlayInfoMap);
}

void Runtime_ResetForTests() {
    GlobalTempBuffer::ms_pInstance = nullptr;
    Framework::TarnGraphSystem::s_pSingleton = nullptr;
    // The locale's language names, the storage messages and the CSV reader's files live on the host
    // heap: they are released, not just forgotten.
    delete Modules::Locale::GetInstance();
    delete MEMCARD::Localisation::GetSingletonPtr();
    delete CSVReader::GetSingletonPtr();
    Zeph::CCT::ResetForTests();
    FMV::CMoviePlayerController::s_pSingleton = nullptr;
    FMV::g_FMVideoToArgsMap.clear();
    FE::FMVDataDeInit();
}

}  // namespace Morwel

// The disc-error screen's hooks: the disc-error thread calls them while the main thread is frozen.
void RunTimeErrorHandler_Begin() {
    InputManager::StopAllRumble();
    GameState::SetPlatformTRCPaused(true);
    if (Quorvane::PopupManager* popups = Quorvane::PopupManager::GetInstance()) {
        popups->PauseSim(true, 1000);
    }
    Morwel::FMV::CMoviePlayerController* movies = Morwel::FMV::CMoviePlayerController::GetSingletonPtr();
    if (movies != nullptr && movies->IsStarted()) {
        movies->Pause();
    }
}

void RunTimeErrorHandler_End() {
    Morwel::FMV::CMoviePlayerController* movies = Morwel::FMV::CMoviePlayerController::GetSingletonPtr();
    if (movies != nullptr && movies->IsStarted()) {
        movies->UnPause();
    }
    if (Quorvane::PopupManager* popups = Quorvane::PopupManager::GetInstance()) {
        popups->UnpauseSim(1000);
    }
    GameState::SetPlatformTRCPaused(false);
}
