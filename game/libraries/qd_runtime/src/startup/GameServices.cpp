#include "startup/GameServices.h"

#include <cctype>
#include <cstdio>
#include <iterator>
#include <new>

#include "AutoTest/AutoTest.h"
#include "Brisa/cBrisaModule.h"
#include "Callbacks/ParticleCallbacks.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Common/PlatformTrace.h"
#include "SAS/SAS.h"
#include "Slots/GlobalSlotManager.h"
#include "Slots/SasAllocator.h"
#include "Wii_Motion/WiiMotion.h"
#include "Wii/Pointer.h"
#include "Wii_pointer/WiiPointer.h"
#include "chapter_manager/ChapterManager.h"
#include "script_manager/ScriptManager.h"
#include "environment_manager/EnvironmentManager.h"
#include "event_manager/EventManager.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "framework/core/MemoryHandler/ZephSTLAllocators.h"
#include "framework/startup/StartUp.h"
#include "kettra_framework/framework/toolkits/animation/CCTDataManager.h"
#include "framework/toolkits/time/Clocks.h"
#include "kettra_rt_cct/CCTRuntime.h"
#include "ShellStartUp.h"
#include "ModuleSystem/cModuleManager.h"
#include "GameModules.h"
#include "Wii/WiiSystemNotification.h"
#include "presentation/frontend2D/Manager2D.h"
#include "Profile/QuorvaneProfileManager.h"
#include "Profile/SaveRecords.h"
#include "cFadeRender.h"
#include "hybrid_system/HybridTypeList.h"
#include "kv/core/debug/Manager.h"
#include "mailbox/PostOffice.h"
#include "message/MessageDataManager.h"
#include "modules/FrontEnd/AltFontDataManager.h"
#include "modules/FrontEnd/CSVReader.h"
#include "modules/FrontEnd/FMVDataManager.h"
#include "modules/FrontEnd/FontDataManager.h"
#include "modules/FrontEnd/StringTableDataManager.h"
#include "physics/KVPhysicsManager.h"
#include "plugins/agent_manager/AgentManager.h"
#include "presentation/AnimManager/AnimManager.h"
#include "presentation/EventHandler.h"
#include "presentation/FadableGeometry/FadableGeometryManager.h"
#include "presentation/PresentationManager.h"
#include "presentation/Tasks/TaskHandler.h"
#include "presentation/camera_system/CameraManager.h"
#include "presentation/frontend2D/Manager2D.h"
#include "presentation/frontend2D/shared/SharedOverlays.h"
#include "presentation/frontend2D/ui_component/UIComponentsManager.h"
#include "presentation/game_camera_manager/GameCameraManager.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "random_number_manager/RandomNumberManager.h"
#include "rewards/BadgeManager.h"
#include "storage_system/StorageSystem.h"
#include "timetable_manager/TimeTableManager.h"
#include "verlet/VerletData.h"
#include "carrousel/CarrouselStreamingPolicyManager.h"
#include "streaming/QDEventSlotManager.h"
#include "streaming/QDStreamManagerModule.h"
#include "streaming/QDStreamSlotSetup.h"
#include "streaming/QDZoneManager.h"
#include "Profile/StorageTasks.h"
#include "Krumple/KRP.h"
#include "QuorvaneGames.h"
#include "QuorvanePlayer.h"
#include "StreamManager.h"

namespace Morwel {

s32 s_DataBIGFile[5] = {-1, -1, -1, -1, -1};
s32 s_MusicBIGFile = -1;
s32 s_MoviesBIGFile[3] = {-1, -1, -1};

}  // namespace Morwel

namespace {

bool s_GlobalServicesCreated = false;

// The level-services object: it holds nothing; creating it opens the clocks (already open).
class LevelServices {
public:
    LevelServices() { Morwel::Clocks::Open(); }
};
LevelServices* s_pLevelServices = nullptr;

// The tags of the objects created, in order.
constexpr u32 kMaxCreated = 64;
const char* s_CreatedTags[kMaxCreated] = {};
u32 s_CreatedCount = 0;

void Record(const char* tag) {
    if (s_CreatedCount < kMaxCreated) {
        s_CreatedTags[s_CreatedCount++] = tag;
    }
}

template <typename T, typename... Args>
T* Create(const char* tag, Args&&... args) {
    Record(tag);
    return new (tag) T(static_cast<Args&&>(args)...);
}

// The runtime glue's static objects, built in place before the game starts.
alignas(Morwel::FontDataManager) unsigned char s_FontDataManagerStorage[sizeof(Morwel::FontDataManager)];
alignas(Morwel::alt::FontDataManager) unsigned char s_FontDataManagerNewStorage[sizeof(Morwel::alt::FontDataManager)];
Morwel::FontDataManager* s_FontDataManager = nullptr;
Morwel::alt::FontDataManager* s_FontDataManagerNew = nullptr;

// The packed archives, in registration order: five data archives, the music archive, three movie archives.
constexpr const char* kArchives[] = {
    "Frontend_data\\data.big",  "Frontend_data\\data2.big",  "Frontend_data\\data3.big",
    "Frontend_data\\data4.big", "Frontend_data\\data5.big",  "Frontend_data\\music.big",
    "Frontend_data\\movies.big", "Frontend_data\\movies2.big", "Frontend_data\\movies3.big",
};

static_assert(std::size(kArchives) <= SAS_BIGVFS_ARCHIVES, "the archive file system must hold every archive");

// The archive's place among those registered, or -1 when it could not be added.
s32 s_ArchivesAdded = 0;
s32 AddArchive(const char* name) { return SAS_addbigfile(name, false) ? s_ArchivesAdded++ : -1; }

// A language code names a file: letters, digits, "-" and "_" only, so it cannot leave its folder.
bool IsLanguageCode(const char* language) {
    if (language == nullptr || language[0] == '\0') {
        return false;
    }
    for (const char* p = language; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x80 || !(std::isalnum(c) || c == '-' || c == '_')) {
            return false;
        }
    }
    return true;
}

}  // namespace

namespace Morwel {

void GameServices_CreateStaticObjects() {
    if (s_FontDataManager == nullptr) {
        s_FontDataManager = new (static_cast<void*>(s_FontDataManagerStorage)) FontDataManager();
    }
    if (s_FontDataManagerNew == nullptr) {
        s_FontDataManagerNew = new (static_cast<void*>(s_FontDataManagerNewStorage)) alt::FontDataManager();
    }
    // The save list's order is the profile data's layout: one explicit list links the records.
    RegisterSaveRecords();
    RegisterGameModules();
    // The controller notices follow the HOME-button menu host on the 2-D layer's layer 1.
    FE::Manager2D::SetLayer1Notifications(&FE::gWiiSystemNotification);
    FE::DebugObject::ms_pLoadGameLocalised = &KVS::StartUp::LoadGameLocalised;
    // The hint indexes key the saved played counts, so the shell's three steps keep their order.
    if (!QuorvaneShell_IsBuilt()) {
        QuorvaneShell_FirstStartUp();
        QuorvaneShell_SecondStartUp();
        QuorvaneShell_ThirdStartUp();
    }
}

void GameServices_DestroyStaticObjects() {
    QuorvaneShell_TearDown();
    if (s_FontDataManagerNew != nullptr) {
        s_FontDataManagerNew->~FontDataManager();
        s_FontDataManagerNew = nullptr;
    }
    if (s_FontDataManager != nullptr) {
        s_FontDataManager->~FontDataManager();
        s_FontDataManager = nullptr;
    }
}

void GameServices_PreInit() { WytGameServicesPreInit(); }

void GameServices_AddArchives() {
    if (!SAS_usingbigvfs()) {
        return;
    }
    for (s32& handle : s_DataBIGFile) {
        handle = AddArchive(kArchives[&handle - s_DataBIGFile]);
    }
    s_MusicBIGFile = AddArchive(kArchives[5]);
    for (s32& handle : s_MoviesBIGFile) {
        handle = AddArchive(kArchives[6 + (&handle - s_MoviesBIGFile)]);
    }
}

void GameServices_Create() {
    if (s_GlobalServicesCreated) {
        return;
    }
    Clocks::Open();
    GameServices_AddArchives();
    kv::core::debug::Manager::CreateInstance(kv::ResourceAllocatorRegistry::GetDefaultAllocator());
    KVPhysicsManager_Open(1500.0f);
    Morwel::LocalAllocator* cctHeap = Zeph::CCT::g_pCCTAllocator;
    Create<Kettra::Framework::Animation::CCTDataManager>(
        "GameServices::CCTDataManager", static_cast<Zeph::Allocator::IAllocator*>(cctHeap), 64u);
    WytResourceHandlersInitialise();
    WytGameServicesCreate();
    s_GlobalServicesCreated = true;
}

void GameServices_Open() {
    s_pLevelServices = Create<LevelServices>("GameServices::Open::Create");
    WytLevelServicesOpen();
}

u32 GameServices_ArchiveCount() { return static_cast<u32>(std::size(kArchives)); }

const char* GameServices_ArchiveName(u32 index) { return index < std::size(kArchives) ? kArchives[index] : nullptr; }

s32 GameServices_ArchiveHandle(u32 index) {
    if (index < 5) {
        return s_DataBIGFile[index];
    }
    return index == 5 ? s_MusicBIGFile : index < 9 ? s_MoviesBIGFile[index - 6] : -1;
}

u32 GameServices_CreatedCount() { return s_CreatedCount; }

const char* GameServices_CreatedTag(u32 index) { return index < s_CreatedCount ? s_CreatedTags[index] : nullptr; }

void GameServices_ResetForTests() {
    ZEPHSTLLocalAllocator::s_pSingleton = nullptr;
    Presentation::EventHandler::s_pSingleton = nullptr;
    FMVDataManager::s_pSingleton = nullptr;
    StringTableDataManager::s_pSingleton = nullptr;
    CSVReader::s_pSingleton = nullptr;
    FE::UIComponentsManager::ms_pInstance = nullptr;
    Presentation::TaskHandler::ForgetTasks();
    Presentation::Task_Create::s_pSingleton = nullptr;
    Presentation::ResetStorageTasksForTests();
    MessageDataManager::ms_pInstance = nullptr;
    EventManager::ms_pInstance = nullptr;
    RandomNumberManager::ms_pInstance = nullptr;
    ChapterData::ms_pInstance = nullptr;
    ChapterManager::ms_pInstance = nullptr;
    // The script manager is a static module whose start-up runs once a process: a chapter a load left
    // current would make the next boot's first load wait for a level's fade that never comes, and its
    // entity references, linked into the heaps being reset, would be unlinked at exit from that memory.
    gScriptManager.ResetForTests();
    // The post office is a static module too: its reference pool and the mail its mailboxes hold were in
    // the heaps being reset, and a next boot that kept them would write letters over that boot's blocks.
    gPostOffice.ResetForTests();
    // The verlet manager's handler was registered in the asset manager being reset, and the banks it
    // holds came from blocks in the heaps: a next boot would simulate its cloth on this boot's banks.
    gVerletDataManager.ResetForTests();
    // The badge manager's references were parked at its start-up in pending lists that each boot
    // empties: a next boot that kept them would never bind them, and they would still link its lists.
    gBadgeManager.ResetForTests();
    // The mascot's entity went with the heaps, its material with the registry: its start-up runs again.
    gKrumple.ResetForTests();
    GameFlowStateController::ms_pInstance = nullptr;
    FE::Manager2D::ms_pInstance = nullptr;
    FE::ScreenFlowController::ms_pInstance = nullptr;
    FE::Manager2D::ForgetForTests();
    NStorage::System::ms_pInstance = nullptr;
    NStorage::ForgetStorageForTests();
    CameraManager::ms_pInstance = nullptr;
    Presentation::Manager::ms_pInstance = nullptr;
    Presentation::ProfileManager::ms_pInstance = nullptr;
    AgentManager::ms_pInstance = nullptr;
    GameCameraManager::ms_pInstance = nullptr;
    EnvironmentManager::ms_pInstance = nullptr;
    FadableGeometryManager::ms_pInstance = nullptr;
    KVPhysicsManager::ForgetForTests();
    Kettra::Framework::Animation::CCTDataManager::s_pSingleton = nullptr;
    kv::core::debug::Manager::sAllocator = nullptr;
    cBrisaModule::mSingleton.RegisterCollisionCallBack(nullptr, nullptr);
    // The pointer's cursor widgets, built once a process when the pod wall first came up, go with the
    // packages they drive; the next boot's wall builds them again.
    Wii::gPointer.Shutdown();
    // The UI engine hands its pooled records back while the heap they came from is still there.
    gFEngManager.ShutdownFEng();
    gFEngManager.ResetForTests();
    // The streaming managers' blocks go with the heap; the slots they held go with the slot manager.
    QDZoneManager::ResetForTests();
    QDEventSlotManager::ResetForTests();
    audio::CarrouselStreamingPolicyManager::ResetForTests();
    SAS::GlobalSlotManager::It().ResetForTests();
    SAS::gSasAllocator.Release();
    GameServices_DestroyStaticObjects();
    s_pLevelServices = nullptr;
    for (s32& handle : s_DataBIGFile) {
        handle = -1;
    }
    s_MusicBIGFile = -1;
    for (s32& handle : s_MoviesBIGFile) {
        handle = -1;
    }
    s_ArchivesAdded = 0;
    s_CreatedCount = 0;
    s_GlobalServicesCreated = false;
}

}  // namespace Morwel

void WytGameServicesPreInit() { QDStreamSlotSetup(); }

// The game registers no resource handlers of its own here.
void WytResourceHandlersInitialise() {}

void WytGameServicesCreate() {
    using namespace Morwel;
    Create<ZEPHSTLLocalAllocator>("Wyt::GameServicesCreate::ZEPHSTLLocalAllocatorModule")->Init();
    Create<Presentation::EventHandler>("Wyt::GameServicesCreate::PresentationEventHandler");
    GameServices_CreateStaticObjects();
    alt::FontDataManager::GetSingletonPtr()->Init(GlobalAllocator::GetSingleton());
    Create<FMVDataManager>("Wyt::GameServicesCreate::FMVDataManager");
    Create<StringTableDataManager>("Wyt::GameServicesCreate::StringTableDataManager");
    Create<CSVReader>("Wyt::GameServicesCreate::CSVReader");
    Create<FE::UIComponentsManager>("Wyt::GameServicesCreate::UIComponentManager")->Initialise();
    Presentation::gStorageTaskCreators = Presentation::StorageTaskCreatorsOfTheGame();
    Create<Presentation::TaskHandler>("Wyt::GameServicesCreate::PresentationTaskHandler")->Init();
    Create<MessageDataManager>("Wyt::GameServicesCreate::MessageDataManager")->Initialise();
    Create<EventManager>("Wyt::GameServicesCreate::EventManager")->Initialise();
    Create<RandomNumberManager>("Wyt::GameServicesCreate::RandomNumberManager")->Initialise();
    Create<ChapterData>("Wyt::GameServicesCreate::ChapterData")->Initialise();
    Create<ChapterManager>("Wyt::GameServicesCreate::ChapterManager")->Initialise(SAS::SlotGroupId("SSGDprGlobal"));
    GameFlowStateController::ms_LevelServices = {&WytLevelServicesClose, &WytLevelServicesOpen};
    Create<GameFlowStateController>("Wyt::GameServicesCreate::GameFlowStateController")->Initialise();
    Create<FE::Manager2D>("Wyt::GameServicesCreate::Manager2D")->Initialise();
    Create<FE::ScreenFlowController>("Wyt::GameServicesCreate::ScreenFlowController")
        ->Initialise(FE::gScreenImplementationList, FE::gScreenImplementationAssignment, FE::gScreenFlowData);
    // The save buffer is made only where a library will use it (a test booting the game in its process
    // runs without one).
    NStorage::gProfileSizeFunction = Presentation::Task_Create::sLibraryEnabled ? +[] { return gQuorvaneProfileManager.GetProfileSize(); }
                                                                                : nullptr;
    Create<NStorage::System>("Wyt::NStorage::System")->Init();
    Create<CameraManager>("Wyt::GameServicesCreate::CameraManager")->Initialise();
    Create<Presentation::Manager>("Wyt::GameServicesCreate::PresentationManager")->Init();
    Create<Presentation::ProfileManager>("Wyt::GameServicesCreate::ProfileManager")->Init();
    cBrisaModule::mSingleton.RegisterCollisionCallBack(nullptr, ParticleEffectsCollideCallback);
}

void WytLevelServicesOpen() {
    Create<AgentManager>("Wyt::LevelServicesOpen::AgentManager")->Initialise();
    Create<GameCameraManager>("Wyt::LevelServicesOpen::GameCameraManager")->Initialise();
    Create<EnvironmentManager>("Wyt::LevelServicesOpen::EnvironmentManager")->Initialise();
    Create<FadableGeometryManager>("Wyt::GameServicesCreate::FadableGeometryManager")->Initialise();
    if (CameraManager* cameras = CameraManager::GetInstance()) {
        cameras->Clean();
    }
}

void WytLevelServicesClose() {
    if (EnvironmentManager* environment = EnvironmentManager::GetInstance()) {
        environment->Deinitialise();
        delete environment;
    }
    if (GameCameraManager* cameras = GameCameraManager::GetInstance()) {
        cameras->Deinitialise();
        delete cameras;
    }
    if (AgentManager* agents = AgentManager::GetInstance()) {
        agents->Deinitialise();
        delete agents;
    }
    if (FadableGeometryManager* fadable = FadableGeometryManager::GetInstance()) {
        fadable->DeInitialise();
        delete fadable;
    }
}

bool KVS::StartUp::LoadGameLocalised(const char* language) {
    if (!IsLanguageCode(language)) {
        PlatformTrace("LoadGameLocalised: \"%s\" is not a language code\n", language != nullptr ? language : "(null)");
        return false;
    }
    char path[64];
    const int length = std::snprintf(path, sizeof path, "global/localised/%s.str", language);
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
        PlatformTrace("LoadGameLocalised: language code too long\n");
        return false;
    }
    const SAS::SlotGroupHandle group = SAS::GlobalSlotManager::It().GetSlotGroup(SAS::SlotGroupId("SSGGlobal"), SAS::eSST_LOCALISED);
    SAS::Slot* slot = SAS::GlobalSlotManager::GetSlotFromGroup(group, 0);
    if (slot == nullptr) {
        PlatformTrace("LoadGameLocalised: no slot group \"SSGGlobal\" for localised streams; %s not loaded\n", path);
        return false;
    }
    return SAS::SlotLoad(slot->GetSlotId(), path, nullptr, nullptr);
}
