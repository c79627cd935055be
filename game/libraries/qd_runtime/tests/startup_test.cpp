// Start-up: video mode, streaming arguments, image decompression, the framework's two halves with the
// game services in their order, the localised string-table load and the disc-error hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "game_loop_harness.h"
#include "shell_loop_fixture.h"
#include "Brisa/cBrisaModule.h"
#include "BrisaPostProMaterialsSC.h"
#include "BrisaPostProRenderSC.h"
#include "BrisaEffectFile.h"
#include "BrisaPlugins.h"
#include "BrisaSmallAlloc.h"
#include "BrisaTokenTables.h"
#include "Vodez/Vodez.h"
#include "Vodez/VodezModule.h"
#include "Callbacks/ParticleCallbacks.h"
#include "Frontend/PopupManager.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeEndGame.h"
#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"
#include "surjo_play.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "StreamManager.h"
#include "LayerManager.h"
#include "Memory/cHeapManager.h"
#include "NGC/Font.h"
#include "NGC/Material.h"
#include "NGC/RomFont.h"
#include "NGC/Scene.h"
#include "NGC/Screen.h"
#include "NGC/RenderRegion.h"
#include "NGC/Texture.h"
#include "platform/gx_device.h"
#include "platform/gx_stream.h"
#include "tarncore/ErrorHandler.h"
#include "Rill/RillAssetManager.h"
#include "SAS/SAS.h"
#include "file/asyncfile.h"
#include "Slots/GlobalSlotManager.h"
#include "StreamReaderPro/SASModule.h"
#include "Stream/Stream.h"
#include "Stream/StreamQueue.h"
#include "av/VidraSystem.h"
#include "cFadeRender.h"
#include "environment_manager/EnvironmentManager.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "FEngModule/FEng/FEMsgResponse.h"
#include "Models/cModelInstanceManager.h"
#include "Gropers/cGroperModule.h"
#include "testing/report_capture.h"
#include "testing/test_disc.h"
#include "testing/model_file_writer.h"
#include "Gropers/Gropers.h"
#include "Models/cModelInstance.h"
#include "Frontend/GUIScreen.h"
#include "Wii/WiiSystemNotification.h"
#include "Wii_pointer/WiiPointer.h"
#include "testing/fng_writer.h"
#include "testing/asset_file_writer.h"
#include "testing/disc_folder.h"
#include "testing/effect_file_writer.h"
#include "testing/frame_harness.h"
#include "testing/frame_pictures.h"
#include "testing/frame_submissions.h"
#include "testing/scripted_remote.h"
#include "file/filesys.h"
#include "framework/core/memory/FrameworkHeap.h"
#include "mailbox/PostOffice.h"
#include "hybrid_system/HybridLoader.h"
#include "hybrid_system/HybridManager.h"
#include "hybrid_system/HybridTypeList.h"
#include "framework/startup/StartUp.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "kettra_framework/framework/toolkits/animation/CCTDataManager.h"
#include "kettra_rt_cct/CCTRuntime.h"
#include "kettra_rt_cct/ChrCntlInstance.h"
#include "kettra_rt_cct/ChrCntlMotion.h"
#include "kv/collision/Aggregate.h"
#include "kv/collision/PrimitivePairIntersect.h"
#include "kv/collision/PrimitiveVolumes.h"
#include "kv/collision/VolumeQueries.h"
#include "kv/core/resource/Creator.h"
#include "kv/core/resource/ResourceAllocatorRegistry.h"
#include "kv/serialization/CollisionSerialize.h"
#include "modules/CLI/CommandParser.h"
#include "modules/Locale/Locale.h"
#include "modules/MoviePlayer/MoviePlayerController.h"
#include "modules/MoviePlayer/SMPlayer.h"
#include "plugins/agent_manager/AgentManager.h"
#include "presentation/frontend2D/FMVData.h"
#include "random_number_manager/RandomNumberManager.h"
#include "startup/GameServices.h"
#include "chapter_manager/ChapterManager.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "streaming/QDZoneManager.h"
#include "testing/entity_file_writer.h"
#include "startup/Lzss.h"
#include "startup/Main.h"
#include "startup/RuntimeInit.h"
#include "testing/cct_writers.h"
#include "testing/collision_payload_writer.h"
#include "testing/ska_writer.h"
#include "timetable_manager/TimeTableManager.h"

namespace {

// [SECTION] Video mode and streaming arguments

DVDDiskID Disc(const char* code) {
    DVDDiskID disc{};
    std::memcpy(disc.gameName, code, 4);
    return disc;
}

TEST(VideoMode, EuropeanCodesChoosePalEveryOtherNtsc) {
    struct Case {
        const char* code;
        u32 height;
        Screen::eTvSystemType tv;
    };
    for (const Case& c : {Case{"QX4E", 512, Screen::eTVSYSTEM_PAL}, Case{"QX4F", 512, Screen::eTVSYSTEM_PAL},
                          Case{"QX4G", 448, Screen::eTVSYSTEM_NTSC}, Case{"QX4H", 448, Screen::eTVSYSTEM_NTSC},
                          Case{"ZZZZ", 448, Screen::eTVSYSTEM_NTSC}, Case{"VK2P", 448, Screen::eTVSYSTEM_NTSC}}) {
        const DVDDiskID disc = Disc(c.code);
        const Quorvane::VidModeInfo& mode = Quorvane::ChooseVideoMode(&disc);
        EXPECT_EQ(mode.screenWidth, 640u) << c.code;
        EXPECT_EQ(mode.screenHeight, c.height) << c.code;
        EXPECT_EQ(mode.tvMode, c.tv) << c.code;
    }
    EXPECT_EQ(Quorvane::ChooseVideoMode(nullptr).tvMode, Screen::eTVSYSTEM_NTSC) << "no disc identity";
}

TEST(StreamingArguments, OptionsAndTheArchiveOnDisc) {
    const Quorvane::SasArguments loose = Quorvane::ChooseSasArguments(false, false, false);
    EXPECT_EQ(loose.flags, 0u);
    EXPECT_EQ(loose.location, Location_Host);
    EXPECT_EQ(loose.discType, DiscType_Unknown);
    const Quorvane::SasArguments archive = Quorvane::ChooseSasArguments(false, false, true);
    EXPECT_EQ(archive.flags, SAS_FLAG_BIGVFS) << "the archive on disc alone asks for the archive file system";
    EXPECT_EQ(archive.location, Location_Host);
    const Quorvane::SasArguments disc = Quorvane::ChooseSasArguments(true, false, false);
    EXPECT_EQ(disc.flags, SAS_FLAG_BIGVFS);
    EXPECT_EQ(disc.location, Location_Disc);
    EXPECT_EQ(disc.discType, DiscType_DVD);
    EXPECT_EQ(Quorvane::ChooseSasArguments(false, true, false).flags, SAS_FLAG_BIGVFS);
}

// [SECTION] Image block decompression

std::vector<u8> Decode(const std::vector<u8>& packed, size_t capacity = 64) {
    std::vector<u8> out(capacity, 0xEE);
    out.resize(lzssDecode(out.data(), out.size(), packed.data(), static_cast<u32>(packed.size())));
    return out;
}

TEST(Lzss, LiteralsAndReferences) {
    // Flags 0b11: two literals, then flag 0: a reference of 3 bytes at distance 1 repeats the last byte.
    EXPECT_EQ(Decode({0x03, 'a', 'b', 0x00, 0x00}), (std::vector<u8>{'a', 'b', 'b', 'b', 'b'}));
    // Distance 2, count 5 (b1 low nibble 2): an overlapping copy repeats the pattern.
    EXPECT_EQ(Decode({0x03, 'x', 'y', 0x01, 0x02}), (std::vector<u8>{'x', 'y', 'x', 'y', 'x', 'y', 'x'}));
    // Input that ends right after a flag byte gives no further output.
    EXPECT_EQ(Decode({0x01, 'q', 0xFF}), (std::vector<u8>{'q'}));
    // Nine literals take two flag bytes.
    EXPECT_EQ(Decode({0xFF, '1', '2', '3', '4', '5', '6', '7', '8', 0x01, '9'}),
              (std::vector<u8>{'1', '2', '3', '4', '5', '6', '7', '8', '9'}));
}

TEST(Lzss, LongestReferenceAndUntrustedInput) {
    // 4096 literal bytes, then b0 = b1 = 0xFF: 18 bytes from 4096 back.
    std::vector<u8> packed;
    std::vector<u8> expected;
    for (int i = 0; i < 4096; ++i) {
        if (i % 8 == 0) {
            packed.push_back(0xFF);
        }
        packed.push_back(static_cast<u8>(i * 7));
        expected.push_back(static_cast<u8>(i * 7));
    }
    packed.insert(packed.end(), {0x00, 0xFF, 0xFF});
    for (int i = 0; i < 18; ++i) {
        expected.push_back(expected[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(Decode(packed, 8192), expected);
    // A reference before the start of the output, or past its end, stops the decoding.
    EXPECT_TRUE(Decode({0x00, 0x05, 0x00}).empty());
    EXPECT_EQ(Decode({0x01, 'z', 0x00, 0x0F}, 5).size(), 1u);
}

// [SECTION] The framework's two halves

class Recorder final : public iModule {
public:
    const char* GetpModuleName() const override { return "StartUpRecorder"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator*) override {
        calls.push_back("PreInit");
        return MODULE_DONE;
    }
    int Init() override {
        calls.push_back("Init:" + std::to_string(Morwel::GameServices_CreatedCount()));
        return MODULE_DONE;
    }
    std::vector<std::string> calls;
};

class StartUpTest : public ShellLoop::ShellLoopTest {
protected:
    void SetUp() override {
        ShellLoopTest::SetUp();
        cModuleManager::GetMe()->Register(&recorder);
    }
    Recorder recorder;
};

std::vector<std::string> CreatedTags() {
    std::vector<std::string> tags;
    for (u32 i = 0; i < Morwel::GameServices_CreatedCount(); ++i) {
        tags.emplace_back(Morwel::GameServices_CreatedTag(i));
    }
    return tags;
}

// Both halves run in order: modules are pre-initialised and initialised before any game service
// exists; the services come in their fixed order with their tags; the runtime's objects exist.
TEST_F(StartUpTest, TwoHalvesCreateTheServicesInOrder) {
    Boot();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"PreInit", "Init:0"}));
    const std::vector<std::string> expected = {
        "GameServices::CCTDataManager",
        "Wyt::GameServicesCreate::ZEPHSTLLocalAllocatorModule",
        "Wyt::GameServicesCreate::PresentationEventHandler",
        "Wyt::GameServicesCreate::FMVDataManager",
        "Wyt::GameServicesCreate::StringTableDataManager",
        "Wyt::GameServicesCreate::CSVReader",
        "Wyt::GameServicesCreate::UIComponentManager",
        "Wyt::GameServicesCreate::PresentationTaskHandler",
        "Wyt::GameServicesCreate::MessageDataManager",
        "Wyt::GameServicesCreate::EventManager",
        "Wyt::GameServicesCreate::RandomNumberManager",
        "Wyt::GameServicesCreate::ChapterData",
        "Wyt::GameServicesCreate::ChapterManager",
        "Wyt::GameServicesCreate::GameFlowStateController",
        "Wyt::GameServicesCreate::Manager2D",
        "Wyt::GameServicesCreate::ScreenFlowController",
        "Wyt::NStorage::System",
        "Wyt::GameServicesCreate::CameraManager",
        "Wyt::GameServicesCreate::PresentationManager",
        "Wyt::GameServicesCreate::ProfileManager",
        "GameServices::Open::Create",
        "Wyt::LevelServicesOpen::AgentManager",
        "Wyt::LevelServicesOpen::GameCameraManager",
        "Wyt::LevelServicesOpen::EnvironmentManager",
        "Wyt::GameServicesCreate::FadableGeometryManager",
    };
    EXPECT_EQ(CreatedTags(), expected);

    // The physics manager's open set up the collision tables: a volume built now works.
    EXPECT_EQ(kv::collision::Volume::vTableArray[kv::collision::VOLUMETYPEBOX], &kv::collision::globalBoxVTable);
    const kv::collision::BoxVolume box({1, 2, 3}, 0.5f);
    kv::collision::AABBox bounds;
    ASSERT_NE(box.vTable, nullptr);
    EXPECT_EQ(box.GetBBox(nullptr, 0, bounds), 1u);
    EXPECT_EQ(bounds.Max(), (kv::math::fpu::Vector3{1.5f, 2.5f, 3.5f}));

    // A second creation creates nothing; without the archive file system no archive is registered.
    Morwel::GameServices_Create();
    EXPECT_EQ(CreatedTags().size(), expected.size());
    EXPECT_EQ(Morwel::s_MusicBIGFile, -1);
    EXPECT_EQ(Morwel::s_DataBIGFile[0], -1);

    // The first half's objects and the second half's runtime.
    EXPECT_NE(Morwel::Modules::CLI::cCommandParser::GetSingletonPtr(), nullptr);
    EXPECT_EQ(Morwel::Modules::CLI::cCommandParser::GetSingletonPtr()->RunString("mem.dump", nullptr), -1);
    EXPECT_EQ(Screen::current_ScreenHeight, 448);
    EXPECT_TRUE(Scene::MaxDisplayRate_Enable);
    EXPECT_EQ(Scene::MaxDisplayRate, 2u);
    EXPECT_NE(Morwel::Modules::Locale::GetInstance(), nullptr);
    EXPECT_NE(Zeph::CCT::g_pCCTAllocator, nullptr);
    Morwel::FMV::CMoviePlayerController* movies = Morwel::FMV::CMoviePlayerController::GetSingletonPtr();
    ASSERT_NE(movies, nullptr);
    EXPECT_EQ(movies->m_AudioVolume, 127u);
    EXPECT_EQ(Vidra::vidra_sys.AllocMemFunc, &Morwel::FMV::AllocMem);
    EXPECT_EQ(FE::PlayInfoMap.size(), 20u);
    EXPECT_EQ(Morwel::FMV::g_FMVideoToArgsMap.count("Attract"), 1u);
    EXPECT_EQ(cBrisaParticleEffectManager::mSingleton.mpCollisionCallBack, &ParticleEffectsCollideCallback);
    // The entity core's modules took part: the "Entity" handler is registered and the sleep callback installed.
    bool entityHandler = false;
    for (const cRillAssetHandler* handler = gRillAssetManager.mpHandlers; handler != nullptr; handler = handler->mpNext) {
        entityHandler |= handler == &gHybridAssetHandler && handler->mExtHash == ELFHASH::BuildHash("Entity");
    }
    EXPECT_TRUE(entityHandler);
    EXPECT_EQ(SAS::Stream::msSingleton.mSleepCallback, &SleepHybrids);
    EXPECT_NE(cModuleManager::GetMe()->FindByName("SpatialIndex"), nullptr);
    EXPECT_EQ(SAS::SASModule::msSingleton.mAudioSlotGroupId, SAS::SlotGroupId("SSGAudio"))
        << "the game's slot groups were set up before the clocks";

    // The game's static modules took part from the first broadcast on.
    EXPECT_EQ(gPostOffice.mpAllocator, cHeapManager::Singleton.RenderHeap()) << "modules pre-initialise with the render heap";
    EXPECT_EQ(cModuleManager::GetMe()->FindByName("TimeTableManager"), &gTimeTableManager);
    EXPECT_EQ(cModuleManager::GetMe()->FindByName("FadeRender"), &cFadeRender::mSingleton);
    EXPECT_EQ(cModuleManager::GetMe()->FindByName("FEngManager"), &gFEngManager);
    EXPECT_TRUE(gFEngManager.IsSetupComplete()) << "the UI manager made its engine and interface";
    ASSERT_NE(EnvironmentManager::GetInstance(), nullptr);
    EXPECT_FALSE(EnvironmentManager::GetInstance()->mFadeDisabled);
    EXPECT_EQ(RandomNumberManager::GetInstance()->m_CriticalRand.GetSeed(), static_cast<s32>(0xFEEEFEEEu));

    // The level services go again when the game flow closes them.
    ASSERT_NE(AgentManager::GetInstance(), nullptr);
    WytLevelServicesClose();
    EXPECT_EQ(AgentManager::GetInstance(), nullptr);
    EXPECT_EQ(EnvironmentManager::GetInstance(), nullptr);
}

// After start-up the collision queries answer through the program's own tables and allocator: a ray
// along a sphere and a box held in a mapped array, and a small sphere resting on that box.
TEST_F(StartUpTest, CollisionQueriesAnswerAfterStartUp) {
    Boot();
    using namespace kv::collision;
    kv::IResourceAllocator& allocator = *kv::ResourceAllocatorRegistry::GetDefaultAllocator();
    std::vector<kv::Resource> made;
    const auto create = [&](auto result) {
        EXPECT_NE(result.Get(), nullptr);
        made.push_back(result.m_resource);
        return result.Get();
    };

    SphereVolume ball(1.0f);
    BoxVolume block({1, 1, 1}, 0.0f);
    block.transform.wAxis = {4, 0, 0};
    SimpleMappedArray* array = create(kv::Creator<SimpleMappedArray>(allocator).New(
        2u, &SimpleMappedArray::sm_vTable, static_cast<u32>(sizeof(SimpleMappedArray))));
    ASSERT_NE(array, nullptr);
    array->m_volumes[0] = ball;
    array->m_volumes[1] = block;
    array->Update();
    AggregateVolume* scene = create(kv::Creator<AggregateVolume>(allocator).New(static_cast<Aggregate*>(array)));
    ASSERT_NE(scene, nullptr);
    scene->transform.wAxis = {0, 0, 5};
    const Volume* inputs[] = {scene};

    // The ray enters the ball at x = -1 and the box at x = 3 of its twenty units.
    VolumeLineQuery* line = create(kv::Creator<VolumeLineQuery>(allocator).New(4u, 4u));
    ASSERT_NE(line, nullptr);
    line->SetUp(inputs, nullptr, 1, {-5, 0, 5}, {15, 0, 5}, 0.0f);
    ASSERT_EQ(line->GetIntersections(), 2u);
    const VolumeLineSegIntersectResult* hits = line->m_resBuffer;
    const u32 first = hits[0].lineParam < hits[1].lineParam ? 0u : 1u;
    const VolumeLineSegIntersectResult& ballHit = hits[first];
    const VolumeLineSegIntersectResult& boxHit = hits[1 - first];
    EXPECT_NEAR(ballHit.lineParam, 0.2f, 1e-5f);
    EXPECT_NEAR(boxHit.lineParam, 0.4f, 1e-5f);
    EXPECT_EQ(ballHit.vRef.tag, ChildTag(0, 0, 0));
    EXPECT_EQ(boxHit.vRef.tag, ChildTag(0, 0, 1));
    EXPECT_EQ(ballHit.v, scene);
    for (const VolumeLineSegIntersectResult* hit : {&ballHit, &boxHit}) {
        EXPECT_NEAR(hit->normal.x, -1.0f, 1e-5f);
        EXPECT_NEAR(hit->position.z, 5.0f, 1e-5f);
    }
    EXPECT_NEAR(ballHit.position.x, -1.0f, 1e-5f);
    EXPECT_NEAR(boxHit.position.x, 3.0f, 1e-5f);

    // A sphere of radius 0.5 centred 0.3 above the box's top sinks 0.2 into it and misses the ball.
    SphereVolume pebble(0.5f);
    pebble.transform.wAxis = {4, 0, 6.3f};
    VolumeVolumeQuery* pairs = create(kv::Creator<VolumeVolumeQuery>(allocator).New(4u, 8u));
    ASSERT_NE(pairs, nullptr);
    pairs->SetUp(inputs, nullptr, 1, &pebble, nullptr, 0.05f, nullptr);
    ASSERT_EQ(pairs->GetPrimitiveIntersections(), 1u);
    const PrimitivePairIntersectResult& contact = pairs->m_intersectionBuffer[0];
    EXPECT_EQ(contact.v1, &pebble);
    EXPECT_EQ(contact.tag2, ChildTag(0, 0, 1));
    EXPECT_NEAR(contact.distance, -0.2f, 1e-5f);
    EXPECT_NEAR(contact.normal.z, -1.0f, 1e-5f);
    EXPECT_NEAR(contact.pointOn1.z, 5.8f, 1e-5f);
    EXPECT_NEAR(contact.pointOn2.z, 6.0f, 1e-5f);

    for (const kv::Resource& resource : made) {
        allocator.DoFree(resource);
    }
}

// A collision mesh written as a version 0 (stream) and a version 1 (image) asset, held in the program's
// memory, loads after start-up into the program's collision allocator and answers a ray with the hit its
// floor gives.
TEST_F(StartUpTest, CollisionMeshAssetsLoadAndAnswerAfterStartUp) {
    Boot();
    using namespace kv::collision;
    Testing::ClusteredMeshWriter writer(1, 0.01f);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            Testing::ClusteredMeshWriter::Unit quad;
            quad.type = 2;
            const float x = static_cast<float>(i), y = static_cast<float>(j);
            quad.vertices = {{{x, y, 0}, {x + 1, y, 0}, {x, y + 1, 0}, {x + 1, y + 1, 0}}};
            quad.hasSurface = true;
            quad.surfaceId = static_cast<u16>(10 * i + j);
            writer.Add(quad);
        }
    }
    const Testing::ClusteredMeshWriter::Mesh floor = writer.Build(2);
    const Zeph::TagValuePair alignment(Zeph::kTagAlignment, 16u);
    kv::IResourceAllocator& allocator = *kv::ResourceAllocatorRegistry::GetDefaultAllocator();
    for (const std::vector<u8>& asset : {Testing::CollisionAsset(0, Testing::CollisionStreamWriter(1).Mesh(floor)),
                                         Testing::CollisionAsset(1, Testing::CollisionImageWriter().Mesh(floor))}) {
        u8* data = static_cast<u8*>(Morwel::GlobalAllocator::GetSingleton()->Alloc(u32(asset.size()), alignment));
        std::memcpy(data, asset.data(), asset.size());
        kv::serialization::CollisionPayload payload;
        ASSERT_TRUE(kv::serialization::LoadCollisionAsset(data, u32(asset.size()), allocator, false, payload));
        ASSERT_NE(payload.mesh.Get(), nullptr);
        AggregateVolume scene(payload.mesh.Get());
        scene.transform.wAxis = {10, 0, 2};
        const Volume* inputs[] = {&scene};
        kv::AllocatedResource<VolumeLineQuery> line = kv::Creator<VolumeLineQuery>(allocator).New(4u, 4u);
        ASSERT_NE(line.Get(), nullptr);
        // Straight down onto the floor's square (1, 2), raised to z = 2: halfway along the segment.
        line.Get()->SetUp(inputs, nullptr, 1, {11.3f, 2.6f, 7}, {11.3f, 2.6f, -3}, 0.0f);
        const VolumeLineSegIntersectResult* hit = line.Get()->GetNearestIntersection();
        ASSERT_NE(hit, nullptr);
        EXPECT_NEAR(hit->lineParam, 0.5f, 1e-5f);
        EXPECT_NEAR(hit->position.z, 2.0f, 1e-5f);
        EXPECT_NEAR(hit->normal.z, 1.0f, 1e-5f);
        EXPECT_EQ(hit->v, &scene);
        EXPECT_EQ(hit->vRef.volume->GetSurface(), 12u);
        allocator.DoFree(line.m_resource);
        kv::serialization::FreeCollisionPayload(payload);
        Morwel::GlobalAllocator::GetSingleton()->Free(data, u32(asset.size()));
    }
}

// The booted program's animation runtime is complete, and a character and its motion bank arriving
// as "RCB" and "BNK" assets reach it through the handlers start-up registered.
TEST_F(StartUpTest, AnimationAssetsReachTheRuntime) {
    Boot();
    EXPECT_NE(Zeph::CCT::AnimFrameCache::GetSingletonPtr(), nullptr);
    EXPECT_NE(Zeph::CCT::SkeletonFilterCache::GetSingletonPtr(), nullptr);
    EXPECT_NE(ChrCntl_AnimFrame_GetBlendStack(), nullptr);
    Kettra::Framework::Animation::CCTDataManager* manager = Kettra::Framework::Animation::CCTDataManager::GetSingletonPtr();
    ASSERT_NE(manager, nullptr);

    Testing::CharacterDesc character;
    character.nameId = 0xC1;
    character.skeletons.push_back({0, {{"root", -1, 0, 0, 1}}, true, {}});
    character.filters = {{9, 1, {}}};
    Testing::MotionBankDesc bank;
    bank.owner = 0xC1;
    // An SKA motion (newer generation) whose one bone moves along y by 2.5 a frame.
    Testing::SkaBone root;
    root.rotation = Testing::SkaBone::Rotation::StaticEuler;
    root.translation = Testing::SkaBone::Translation::Float;
    root.floatFrames = {{1.0f, 0.0f, 3.0f}, {1.0f, 2.5f, 3.0f}};
    Testing::CctMotionDesc motion;
    motion.numFrames = 2;
    motion.skeletonFilterId = 9;
    motion.compression = 0;
    motion.data = Testing::SkaWriter(Testing::SkaWriter::Generation::Newer, 2).Bone(root).Build();
    bank.motions.push_back(motion);
    bank.states.push_back({"Idle", std::nullopt});
    struct Asset {
        std::vector<u8> bytes;
        const char* name;
        const char* type;
        u8* data = nullptr;
        cRillFileIdentifier id;
    };
    Asset assets[] = {{Testing::CharacterWriter(character).Asset(), "chars\\hero.rcb", "RCB", nullptr, {}},
                      {Testing::MotionBankWriter(bank).Asset(), "chars\\hero.bnk", "BNK", nullptr, {}}};
    const Zeph::TagValuePair alignment(Zeph::kTagAlignment, 16u);
    for (Asset& asset : assets) {
        asset.data = static_cast<u8*>(Morwel::GlobalAllocator::GetSingleton()->Alloc(u32(asset.bytes.size()), alignment));
        std::memcpy(asset.data, asset.bytes.data(), asset.bytes.size());
        asset.id.SetFileName(asset.name, asset.type);
        gRillAssetManager.AssetLoad(asset.data, u32(asset.bytes.size()), &asset.id);
    }
    ASSERT_NE(manager->Characters().m_pHead, nullptr);
    EXPECT_NE(manager->RegisteredBanks().m_pHead, nullptr);
    auto* hero = reinterpret_cast<ChrCntl_ChrInfo_s*>(assets[0].data + 16);
    EXPECT_TRUE(Zeph::CCT::Character_IsValidStateId(hero, Zeph::CCT::Character_MakeStateId("idle")));
    // Registration prepared the SKA block: its second frame decodes.
    ChrCntl_MotionRef_s* heroMotion = reinterpret_cast<ChrCntl_MotionBankHeader_s*>(assets[1].data + 16)->motions.Get()[0].Get();
    ChrCntl_AnimViewInfo_s view{};
    view.character = hero;
    ChrCntl_AnimFrame_ResetBlendStack();
    const ChrCntl_AnimFrameRef* pose = ChrCntl_AnimFrame_ConstructFrame(
        &view, heroMotion, Zeph::CCT::Character_GetSkeletonFilterById(hero, 9), hero->skeletons.Get(), 1.0f, nullptr);
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->frame.transform[0].translation[1], 2.5f);
    EXPECT_EQ(pose->frame.transform[0].translation[2], 3.0f);
    // An instance of the loaded character steps through the state at the logic rate and builds its
    // bone matrix: the first step holds frame 0, the second passes the motion's end and holds frame 1.
    ChrCntl_AnimViewInfo_s instance{};
    f32 matrices[1][4][4] = {};
    ASSERT_EQ(Character_InitAnimViewInfo(&instance, nullptr, hero), 1);
    instance.boneMatrices = matrices;
    ASSERT_TRUE(ChrCntl_Extensions_SetToStateById(&instance, Zeph::CCT::Character_MakeStateId("idle")));
    EXPECT_TRUE(ChrCntl_Extensions_AdvanceAnimAndBuildMatrices(&instance, 0.04f, nullptr, -1, nullptr));
    EXPECT_EQ(matrices[0][3][1], 0.0f);
    EXPECT_TRUE(ChrCntl_Extensions_AdvanceAnimAndBuildMatrices(&instance, 0.04f, nullptr, -1, nullptr));
    EXPECT_EQ(matrices[0][3][1], 2.5f);
    EXPECT_EQ(matrices[0][3][2], 3.0f);
    EXPECT_TRUE(ChrCntl_Extensions_AnimEnd(&instance));
    Character_DeInitAnimViewInfo(&instance);
    gRillAssetManager.AssetUnLoad(assets[1].data, 0, &assets[1].id);
    EXPECT_FALSE(Zeph::CCT::Character_IsValidStateId(hero, Zeph::CCT::Character_MakeStateId("idle")));
    gRillAssetManager.AssetUnLoad(assets[0].data, 0, &assets[0].id);
    EXPECT_EQ(manager->Characters().m_pHead, nullptr);
}

// The game's slot table has no "SSGGlobal" group: picking a language reports that instead of loading
// through a missing slot; a group that exists takes the language's stream into its first slot.
// A screen put into the flows' current GUI screen after start-up is driven by the program's loop: a
// message waiting for its package is delivered on a logic step, and the package's answer reaches the
// screen code.
TEST_F(StartUpTest, GuiScreenAnswersThroughTheLoop) {
    Boot();
    const u32 ping = FEHash("PING");
    const u32 pong = FEHash("PONG");
    Testing::FngWriter writer("Loop");
    writer.PackageResponse({ping, {{FERESP_MessageToGame, pong, "", 0}}});
    std::vector<u8> file = writer.Build();
    cRillFileIdentifier id;
    id.SetFileName("Loop.fng", cFEInterfacePlatform::kAssetType);
    gRillAssetManager.AssetLoad(file.data(), static_cast<u32>(file.size()), &id);

    struct LoopScreen : cFeScreen {
        explicit LoopScreen(FEPackage* package) : cFeScreen(package) {}
        void HandleEvent(u32 message, FEObject*, u32) override { events.push_back(message); }
        std::vector<u32> events;
    };
    FlowToGUIScreen();
    LoopScreen* screen = GetCurrentGUIScreen()->SetPackage(PackageIdentifier<LoopScreen>("Loop.fng"));
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetPackage(), nullptr) << "the package was pushed by name";
    gFEngManager.GetFEngine()->QueueMessage(ping, nullptr, screen->GetPackage(), FETargetCode(FETARGET_Package), 0);
    for (int step = 0; step < 10 && screen->events.empty(); ++step) {
        clock.AdvanceMilliseconds(40);
        KVS::MainLoop::Poll();
    }
    EXPECT_EQ(screen->events, std::vector<u32>{pong});
    GetCurrentGUIScreen()->Clear();
}

// In the booted program, a package pushed by name through the UI manager draws into the frame in a
// presentation view: its image inside its moved group goes to the scene under the image's material with
// the group context's matrix reference, and the pointer hit test finds the button where the pass drew it.
TEST_F(StartUpTest, PushedPackageDrawsIntoTheFrame) {
    Boot();
    const auto f = [](float v) { return Testing::FngWriter::FloatBits(v); };
    Testing::FngWriter fng("Drawn");
    fng.Buttons(1);
    fng.Object({FE_Group, 1, FEHashUpper("Moved"), 0, 0xFFFF, 0,
                {255, 255, 255, 255, 0, 0, 0, f(300), f(200), 0, 0, 0, 0, f(1), f(1), f(1), f(1)}, {}, {}, {}});
    fng.Object({FE_Image, 2, FEHashUpper("Play"), FEOBJ_Button, 0xFFFF, 1,
                {0, 128, 255, 255, 0, 0, 0, f(10), 0, 0, 0, 0, 0, f(1), f(20), f(10), f(1), 0, 0, f(1), f(1)}, {}, {}, {}});
    std::vector<u8> file = fng.Build();
    cRillFileIdentifier id;
    id.SetFileName("Drawn.fng", cFEInterfacePlatform::kAssetType);
    gRillAssetManager.AssetLoad(file.data(), static_cast<u32>(file.size()), &id);
    FEPackage* package = gFEngManager.PushPackage("Drawn.fng", 1, false, 0);
    ASSERT_NE(package, nullptr);
    for (int step = 0; step < 3; ++step) {
        clock.AdvanceMilliseconds(40);
        KVS::MainLoop::Poll();
    }
    FEngImageHandle image = cFEInterfacePlatform::RegisterImage(EngineTextureManager::Register_TextureUnBound("card", 1));
    FEObject* play = package->FindObjectByName("Play");
    ASSERT_NE(play, nullptr);
    play->Handle = reinterpret_cast<std::uintptr_t>(&image);

    ASSERT_TRUE(Scene::Begin());
    // As the render poll does at each frame start: the image's layer joins the draw order.
    LayerManager::UpdateLayerMapping();
    sRenderView view{};
    view.mRenderMat.BuildIdentity();
    view.mViewType = RENDERVIEW_PRESENTATIONFULL;
    view.mRegionHandle = Testing::FrameHarness::FullScreenRegion();
    gFEngManager.Render(view, gFEngManager.mPrevTime);
    const std::vector<Testing::Submission> drawn = Testing::FrameSubmissions();
    Scene::End(false);
    RenderRegionManager::SetActiveRenderRegion(RenderRegionManager::INVALID_RENDERREGION_HANDLE);

    FEInterface* iface = gFEngManager.GetFEInterface();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].material, image.material);
    EXPECT_EQ(drawn[0].record.matref1, iface->mRenderContextMatRef[play->RenderContext]);
    EXPECT_EQ(drawn[0].draws.at(0).vertices.at(0).colour[0], 0x7F4000FEu);
    EXPECT_TRUE(iface->DoesPointTouchObject(312.0f, 202.0f, play, package));
    EXPECT_FALSE(iface->DoesPointTouchObject(12.0f, 2.0f, play, package));
    play->Handle = 0;
    gFEngManager.UnloadPackage(package);
}

// End to end: a package file inside an "FEngScreen" asset streams from the disc folder into the booted
// program, is pushed by name, and a remote's A press read by the program's loop reaches the screen code
// as the package's "CONTINUE" for controller 1, on a running step and on a paused tick alike.
TEST_F(StartUpTest, StreamedPackageTakesARemotePressThroughTheLoop) {
    Testing::DiscFolder disc;
    // The remotes are read by the pointer module.
    CallAgainAtBoot({&gWiiPointer});
    Boot();
    ASSERT_TRUE(StartStreaming({{SAS::SlotGroupId("SSGFrontEnd"), 950, 0x10000, 1, 0, 0}}));

    constexpr u32 kContinue = 0xDE02CF84;
    Testing::FngWriter fng("Remote");
    // The package takes input once it is set up, and answers an accept with "CONTINUE" to the game.
    fng.PackageResponse({FEngInitPackageMessage(), {{FERESP_EnableInput, 1, "", 0}}});
    fng.PackageResponse({FEHash("PAD_ACCEPT"), {{FERESP_MessageToGame, kContinue, "", 0}}});
    Testing::AssetFileWriter asset;
    asset.Group(cFEInterfacePlatform::kAssetType).Asset("remote.fng", cFEInterfacePlatform::kAssetType, fng.Build());
    const std::vector<u8> packed = asset.BuildPacked();
    disc.Write("FrontEnd/Remote.rpk", std::string(packed.begin(), packed.end()));

    Testing::ScriptedRemote remote;
    remote.Install();
    const auto poll = [&] {
        Platform::PumpRemoteInput();
        clock.AdvanceMilliseconds(40);
        KVS::MainLoop::Poll();
    };
    const auto pollUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    SAS::Slot* slot = SAS::GlobalSlotManager::GetSlotFromGroup(
        SAS::GlobalSlotManager::It().GetSlotGroup(SAS::SlotGroupId("SSGFrontEnd"), SAS::eSST_NORMAL), 0);
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(SAS::SlotLoad(slot->GetSlotId(), "frontend\\remote.str", nullptr, nullptr));
    ASSERT_TRUE(pollUntil([&] { return slot->GetState() == SAS::ssReady; })) << "the package streamed in";

    struct RemoteScreen : FEngPackageCode {
        void HandleEvent(u32 msg, FEObject*, u32 param) override { events.push_back({msg, param}); }
        std::vector<std::pair<u32, u32>> events;
    } screen;
    FEPackage* package = gFEngManager.PushPackage("Remote.fng", 1, false, 0);
    ASSERT_NE(package, nullptr) << "the streamed package is found by name";
    FEInterface::GetPackageHandle(package)->screen = &screen;

    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        GameState::SetPausedONLYCallFromGameFlowStateController(paused);
        screen.events.clear();
        const cTime stepped = gFEngManager.mPrevTime;
        remote.Hold(0, 0, 3).Hold(0, WPAD_BUTTON_A, 3).Hold(0, 0, 3);
        while (remote.FramesLeft(0) != 0) {
            poll();
        }
        for (int i = 0; i < 5; ++i) {
            poll();
        }
        EXPECT_EQ(screen.events, (std::vector<std::pair<u32, u32>>{{kContinue, 1u}}));
        // While paused the module's step is held and the paused tick alone steps the engine.
        EXPECT_EQ(gFEngManager.mPrevTime == stepped, paused);
    }
    GameState::SetPausedONLYCallFromGameFlowStateController(false);
    FEInterface::GetPackageHandle(package)->screen = nullptr;
    remote.Uninstall();
    StopStreaming();
}

// End to end: a streamed package pushed by name in the booted program turns its image resource
// "art/menu.placeholder.tga" into the texture "menu" under a UI material and its model resource into one
// hidden model instance; unloading the package takes the model at once and the texture only after the
// loop's render updates have waited out the frames the graphics processor may still read it in.
TEST_F(StartUpTest, PackageResourcesComeAndGoWithTheirPackageThroughTheLoop) {
    Testing::DiscFolder disc;
    Boot();
    ASSERT_TRUE(StartStreaming({{SAS::SlotGroupId("SSGFrontEnd"), 950, 0x10000, 1, 0, 0}}));
    Testing::FngWriter fng("Menu");
    fng.Resource({"art\\menu.placeholder.tga", 0, 1, 0, 0, 0});
    fng.Resource({"Ship.mdl", 1, 3, 0, 0, 0});
    fng.Object({FE_Image, 1, FEHashUpper("Back"), 0, 0, 0, {}, {}, {}, {}});
    fng.Object({FE_Model, 2, FEHashUpper("Ship"), 0, 1, 0, {}, {}, {}, {}});
    Testing::AssetFileWriter asset;
    asset.Group(cFEInterfacePlatform::kAssetType).Asset("menu.fng", cFEInterfacePlatform::kAssetType, fng.Build());
    const std::vector<u8> packed = asset.BuildPacked();
    disc.Write("FrontEnd/Menu.rpk", std::string(packed.begin(), packed.end()));
    const auto pollUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            clock.AdvanceMilliseconds(40);
            KVS::MainLoop::Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    SAS::Slot* slot = SAS::GlobalSlotManager::GetSlotFromGroup(
        SAS::GlobalSlotManager::It().GetSlotGroup(SAS::SlotGroupId("SSGFrontEnd"), SAS::eSST_NORMAL), 0);
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(SAS::SlotLoad(slot->GetSlotId(), "frontend\\menu.str", nullptr, nullptr));
    ASSERT_TRUE(pollUntil([&] { return slot->GetState() == SAS::ssReady; })) << "the package streamed in";

    const auto references = [] {
        const EngineTexture* entry = EngineTextureManager::TextureGetFromName("menu", false);
        return entry != nullptr ? entry->refcount : 0u;
    };
    const u32 models = cModelInstanceManager::LiveInstances();
    FEPackage* package = gFEngManager.PushPackage("Menu.fng", 1, false, 0);
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(references(), 1u);
    const auto* image = reinterpret_cast<const FEngImageHandle*>(package->FindObjectByName("Back")->Handle);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(EngineMaterialManager::MaterialGetFromId(image->material), nullptr);
    EXPECT_EQ(cModelInstanceManager::LiveInstances(), models + 1);
    for (int i = 0; i < 10; ++i) {
        clock.AdvanceMilliseconds(40);
        KVS::MainLoop::Poll();
    }
    EXPECT_EQ(references(), 1u) << "held while the package is up";

    gFEngManager.UnloadPackage(package);
    EXPECT_EQ(cModelInstanceManager::LiveInstances(), models);
    EXPECT_EQ(references(), 1u) << "the last reference waits";
    EXPECT_TRUE(pollUntil([&] { return references() == 0u; })) << "and goes once the countdown has run";
    StopStreaming();
}

// Draws the UI's model object in each frame the loop renders, and records whether the model's quad reached
// the frame's submissions under the model's material.
class ModelDrawProbe final : public iModule {
public:
    const char* GetpModuleName() const override { return "ModelDrawProbe"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator*) override { return MODULE_DONE; }
    int RenderUpdate(sRenderScene&, const cTime&) override {
        if (object == nullptr || model == nullptr || !model->IsRenderReady()) {
            return MODULE_DONE;
        }
        sRenderView view{};
        view.mRenderMat.BuildIdentity();
        view.mViewType = RENDERVIEW_PRESENTATIONFULL;
        cFEInterfacePlatform& ui = *static_cast<cFEInterfacePlatform*>(gFEngManager.GetFEInterface());
        sRenderView* saved = ui.mpView;
        ui.mpView = &view;
        cMatrix context;
        context.BuildIdentity();
        // The region culls to a box of 10 around the origin, where the object stands.
        cMatrix cull;
        cull.BuildScale(0.1f);
        RenderRegionManager::SetCulling_Params(RenderRegionManager::active_RenderRegion, cull, cull, cull, nullptr);
        ui.RenderModel(object, context, FEngRGBA{});
        ui.mpView = saved;
        const s16 material = static_cast<s16>(GROPERS::mMaterials[model->mModel.groper[0]].mBaseMaterialHandle);
        for (const Testing::Submission& s : Testing::FrameSubmissions()) {
            drawn += s.material == material && s.hasHeader && s.header.vertexCount == 4 ? 1 : 0;
        }
        return MODULE_DONE;
    }
    FEModel* object = nullptr;
    cModelInstance* model = nullptr;
    u32 drawn = 0;
};

// End to end: a model file and its texture streamed into the booted program: the model handler relocates
// the file, the instance waiting for it builds and prepares its model before the stream reports itself
// loaded, the model's texture and material are registered, and the UI's model object draws the model's
// quad into the frame.
TEST_F(StartUpTest, AStreamedModelIsPreparedBeforeItsStreamIsReadyAndDrawnByTheUI) {
    Testing::DiscFolder disc;
    ModelDrawProbe probe;
    // The channel's (with the small-block allocator) and the animated-material modules take part in this
    // boot as the program's static modules do at start-up.
    gVodezModule.ResetForTests();
    cModuleManager::GetMe()->Register(&gVodezModule);
    CallAgainAtBoot({&gGroperModule});
    cModuleManager::GetMe()->Register(&gGroperModule);
    Boot();
    ASSERT_TRUE(StartStreaming({{SAS::SlotGroupId("SSGFrontEnd"), 950, 0x10000, 1, 0, 0}}));
    Testing::ModelFileDesc ship = Testing::OneQuadModel("ship_paint");
    ship.materials.assign(4, ship.materials[0]);  // preparation takes several materials
    Testing::FngWriter fng("Hangar");
    fng.Resource({"Ship.rpm", 1, 3, 0, 0, 0});
    const auto f = [](float v) { return Testing::FngWriter::FloatBits(v); };
    // White, no pivot, at the origin, unrotated, unit size.
    fng.Object({FE_Model, 1, FEHashUpper("Ship"), 0, 0, 0,
                {255, 255, 255, 255, f(0), f(0), f(0), f(0), f(0), f(0), f(0), f(0), f(0), f(1), f(1), f(1), f(1)}, {}, {}, {}});
    Testing::AssetFileWriter asset;
    asset.Group("TGA").Asset("ship_paint.tga", "TGA", Testing::TestDisc::NoticePanel());
    asset.Group("Zeph3", 32).Asset("Ship.rpm", "Zeph3", Testing::ModelFileWriter::Build(ship));
    asset.Group(cFEInterfacePlatform::kAssetType).Asset("hangar.fng", cFEInterfacePlatform::kAssetType, fng.Build());
    const std::vector<u8> packed = asset.BuildPacked();
    disc.Write("FrontEnd/Hangar.rpk", std::string(packed.begin(), packed.end()));
    const auto poll = [&] {
        clock.AdvanceMilliseconds(40);
        KVS::MainLoop::Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };

    cModelInstance* waiting = cModelInstanceManager::CreateFromFileName("Ship.rpm", 0, eUNATTACHED, "FE", false);
    ASSERT_NE(waiting, nullptr);
    SAS::Slot* slot = SAS::GlobalSlotManager::GetSlotFromGroup(
        SAS::GlobalSlotManager::It().GetSlotGroup(SAS::SlotGroupId("SSGFrontEnd"), SAS::eSST_NORMAL), 0);
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(SAS::SlotLoad(slot->GetSlotId(), "frontend\\hangar.str", nullptr, nullptr));
    bool readyWhilePreparing = false;
    bool sawPreparing = false;
    for (int i = 0; i < 1000 && slot->GetState() != SAS::ssReady; ++i) {
        poll();
        sawPreparing = sawPreparing || (waiting->IsLoaded() && !waiting->IsRenderReady());
        readyWhilePreparing = readyWhilePreparing || (slot->GetState() == SAS::ssReady && !cModelRender::IsPrepareComplete());
    }
    ASSERT_EQ(slot->GetState(), SAS::ssReady);
    EXPECT_TRUE(sawPreparing) << "the model was built while its stream loaded";
    EXPECT_FALSE(readyWhilePreparing);
    EXPECT_TRUE(waiting->IsRenderReady()) << "the stream held until every material was prepared";

    const EngineTexture* paint = EngineTextureManager::TextureGetFromName("ship_paint", false);
    ASSERT_NE(paint, nullptr) << "the model's texture";
    const EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(
        static_cast<s16>(GROPERS::mMaterials[waiting->mModel.groper[0]].mBaseMaterialHandle));
    ASSERT_NE(material, nullptr) << "the model's material";
    EXPECT_EQ(material->texture_list[0].tex_handle, waiting->mModel.texture[0]);

    // The UI's model object: its own hidden instance of the same file, drawn by the UI.
    FEPackage* package = gFEngManager.PushPackage("hangar.fng", 1, false, 0);
    ASSERT_NE(package, nullptr);
    FEObject* object = package->FindObjectByName("Ship");
    ASSERT_NE(object, nullptr);
    const auto* handle = reinterpret_cast<const FEngModelHandle*>(object->Handle);
    ASSERT_NE(handle, nullptr);
    probe.object = static_cast<FEModel*>(object);
    probe.model = handle->model;
    for (int i = 0; i < 20 && probe.drawn == 0; ++i) {
        poll();
    }
    EXPECT_GT(probe.drawn, 0u) << "the UI's draw reached the frame";
    // The program's report names the model's texture among the textures registered.
    const std::string report = Quorvane::DescribeRun(Quorvane::BootReport{}, Quorvane::LoopReport{});
    const std::size_t textures = report.find(" materials registered; textures:");
    ASSERT_NE(textures, std::string::npos);
    const std::string line = report.substr(textures, report.find('\n', textures) - textures);
    EXPECT_NE(line.find(" ship_paint"), std::string::npos) << line;
    probe.object = nullptr;
    gFEngManager.UnloadPackage(package);
    cModelInstanceManager::Destroy(waiting);
    StopStreaming();
}

// End to end: the chapter "Global" asked of the chapter manager streams through the game flow's loading
// states in the booted program's loop: Global.str (an entity asset) and its localised companion load into
// "SSGDprGlobal", the entity goes live at the stream-loaded notification, and the game runs again.
TEST_F(StartUpTest, GlobalChapterStreamsThroughTheGameFlow) {
    Testing::DiscFolder disc;
    Boot();
    ASSERT_TRUE(StartStreaming({{SAS::SlotGroupId("SSGDprGlobal"), 950, 0x20000, 1, 0x8000, 0},
                                {SAS::SlotGroupId("SSGGame"), 950, 0x8000, 1, 0, 0},
                                {SAS::SlotGroupId("SSGEvent"), 950, 0x8000, 1, 0, 0}}));

    Testing::EntityFileWriter lamp("HybridRender");
    lamp.Name("GlobalLamp").Translation(1.0f, 2.0f, 3.0f);
    Testing::AssetFileWriter global;
    global.Group("Entity").Asset("GlobalLamp.ent", "Entity", lamp.Build());
    const std::vector<u8> packed = global.BuildPacked();
    disc.Write("Global.rpk", std::string(packed.begin(), packed.end()));
    const std::string language = Morwel::Modules::Locale::Language().Get();
    Testing::AssetFileWriter localised;
    localised.Asset("text.tst", "TST", std::vector<std::uint8_t>(64, 7));
    const std::vector<u8> packedText = localised.BuildPacked();
    disc.Write("Global/localised/" + language + ".rpk", std::string(packedText.begin(), packedText.end()));

    GameFlowStateController* flow = GameFlowStateController::GetInstance();
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->GetState(), GAMESTATE_IDLE);
    ChapterManager::GetInstance()->LoadChapter("Global");
    EXPECT_EQ(flow->GetState(), GAMESTATE_ENTER_LOADING);
    EXPECT_STREQ(flow->GetStateData().m_LoadLevelData.m_LevelName, "Global");
    EXPECT_STREQ(ChapterManager::GetInstance()->GetCurrentChapterName(), "Global");

    std::vector<GameFlowStateId> states{flow->GetState()};
    for (int i = 0; i < 2000 && !(flow->GetState() == GAMESTATE_GAME_RUNNING && flow->m_LoadLevelState.m_IsChapterLoaded); ++i) {
        clock.AdvanceMilliseconds(40);
        KVS::MainLoop::Poll();
        if (states.back() != flow->GetState()) {
            states.push_back(flow->GetState());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(states, (std::vector<GameFlowStateId>{GAMESTATE_ENTER_LOADING, GAMESTATE_LOAD_LEVEL, GAMESTATE_GAME_RUNNING}));
    ASSERT_TRUE(flow->m_LoadLevelState.m_IsChapterLoaded);
    EXPECT_STREQ(flow->m_LoadLevelState.m_LevelName, "Global");
    // From the menus (no chapter current): no movie to wait for, the level services renewed at step 10.
    EXPECT_TRUE(flow->m_LoadLevelState.m_IsLoadingFromMenu);
    u32 count = 0;
    const u8* steps = flow->LastLoadSteps(count);
    const std::vector<u8> taken(steps, steps + count);
    ASSERT_GE(taken.size(), 4u);
    EXPECT_EQ(taken.front(), 1u);
    EXPECT_EQ(taken.back(), 19u);
    EXPECT_NE(std::find(taken.begin(), taken.end(), 10u), taken.end());
    EXPECT_STREQ(flow->LastLoadLevelName(), "Global");
    EXPECT_FALSE(GameState::IsPaused());
    EXPECT_STREQ(QDZoneManager::It().GetSlotGroupManager()->GetLevelName(), "Global");
    EXPECT_TRUE(QDZoneManager::It().IsEnabled());

    const auto slotOf = [](SAS::StreamSubType subType) {
        return SAS::GlobalSlotManager::GetSlotFromGroup(
            SAS::GlobalSlotManager::It().GetSlotGroup(SAS::SlotGroupId("SSGDprGlobal"), subType), 0);
    };
    EXPECT_EQ(slotOf(SAS::eSST_NORMAL)->GetFileName(), SAS::FileName("Global.str").GetHash());
    EXPECT_EQ(slotOf(SAS::eSST_LOCALISED)->GetFileName(), SAS::FileName(("Global/localised/" + language + ".str").c_str()).GetHash());
    Hybrid* entity = gHybridManager.GetpHybridFromEntityName("GlobalLamp", 0);
    ASSERT_NE(entity, nullptr);
    EXPECT_FALSE(entity->IsDeferred()) << "live once its stream was reported loaded";
    EXPECT_EQ(entity->mbufferId, slotOf(SAS::eSST_NORMAL)->GetStreamBufferId().mStreamIndex);

    ChapterManager::GetInstance()->STARTUnLoadChapter();
    StopStreaming();
}

// Whole-file loads without blocking (the music engine's sub-banks, a movie loaded ahead) take their
// requests from the loader's table, which start-up makes: without it every load answered 0 and a music
// asset with a static bank never registered.
TEST_F(StartUpTest, WholeFilesLoadAsynchronouslyAfterStartUp) {
    Testing::DiscFolder disc;
    const std::string bytes = "a sub-bank of eighteen";
    disc.Write("music/toy_bank0.mus", bytes);
    Boot();
    ASSERT_TRUE(StartStreaming({{SAS::SlotGroupId("SSGFrontEnd"), 950, 0x10000, 1, 0, 0}}));
    // The release yields on the runtime's clock, which stands still here: it is called once the load has
    // finished on the device threads, which run on host time.
    const auto finished = [](int id) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ASYNCFILE_getstatus(id) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ASYNCFILE_getstatus(id) == 1;
    };
    char buffer[64] = {};
    std::vector<int> ids;
    for (int i = 0; i < 4; ++i) {
        ids.push_back(ASYNCFILE_loadat("music/toy_bank0.mus", buffer, static_cast<int>(sizeof(buffer))));
        ASSERT_NE(ids.back(), 0) << "load " << i << " found no request";
        ASSERT_TRUE(finished(ids.back()));
        void* data = nullptr;
        int loaded = 0;
        ASSERT_EQ(ASYNCFILE_release(ids.back(), &data, &loaded), 1);
        EXPECT_EQ(data, static_cast<void*>(buffer));
        ASSERT_EQ(loaded, static_cast<int>(bytes.size()));
        EXPECT_EQ(std::string(buffer, bytes.size()), bytes);
    }
    EXPECT_EQ(ASYNCFILE_getstatus(ids.front()), -1) << "released";
    const int missing = ASYNCFILE_loadat("music/none0.mus", buffer, static_cast<int>(sizeof(buffer)));
    ASSERT_NE(missing, 0);
    ASSERT_TRUE(finished(missing)) << "a failed open finishes the load";
    int loaded = -1;
    EXPECT_EQ(ASYNCFILE_release(missing, nullptr, &loaded), 1);
    EXPECT_EQ(loaded, 0) << "a file that is not there loads nothing";
    StopStreaming();

    // A second boot over heaps made anew: the table went with the file system, and the next start-up
    // makes its own without handing the old one back into the new heaps.
    ResetAll();
    Boot();
    {
        Testing::ReportCapture reports;
        ASSERT_TRUE(StartStreaming({{SAS::SlotGroupId("SSGFrontEnd"), 950, 0x10000, 1, 0, 0}}));
        EXPECT_FALSE(reports.Contains("is not in use")) << reports.Text();
    }
    const int again = ASYNCFILE_loadat("music/toy_bank0.mus", buffer, static_cast<int>(sizeof(buffer)));
    ASSERT_NE(again, 0);
    ASSERT_TRUE(finished(again));
    EXPECT_EQ(ASYNCFILE_release(again, nullptr, &loaded), 1);
    EXPECT_EQ(loaded, static_cast<int>(bytes.size()));
    StopStreaming();
}

TEST_F(StartUpTest, LocalisedStringTableLoad) {
    Boot();
    EXPECT_FALSE(KVS::StartUp::LoadGameLocalised("EN-GB"));
    EXPECT_FALSE(KVS::StartUp::LoadGameLocalised("../../etc")) << "a language code cannot name other folders";
    EXPECT_FALSE(KVS::StartUp::LoadGameLocalised(nullptr));
    EXPECT_FALSE(KVS::StartUp::LoadGameLocalised(std::string(60, 'A').c_str()));

    SAS::GlobalSlotManager::It().ResetForTests();
    const SAS::StreamDefinition table[] = {{SAS::SlotGroupId("SSGGlobal"), 950, 0x8000, 1, 0x8000, 0}};
    ASSERT_TRUE(SAS::GlobalSlotManager::It().Init(table, 1));
    EXPECT_TRUE(KVS::StartUp::LoadGameLocalised("FR-FR"));
    SAS::Slot* slot = SAS::GlobalSlotManager::GetSlotFromGroup(
        SAS::GlobalSlotManager::It().GetSlotGroup(SAS::SlotGroupId("SSGGlobal"), SAS::eSST_LOCALISED), 0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->GetDesiredFileName(), SAS::FileName("global/localised/FR-FR.str").GetHash());
}

// The disc-error hooks pause rumble, the game flow, the popups' simulation and a playing movie, and
// resume them in reverse.
TEST_F(StartUpTest, RunTimeErrorHooksPauseAndResume) {
    Boot();
    Quorvane::PopupManager::Create();
    RunTimeErrorHandler_Begin();
    EXPECT_TRUE(GameState::IsPaused());
    EXPECT_EQ(Quorvane::PopupManager::GetInstance()->mSimPaused, 1u);
    RunTimeErrorHandler_End();
    EXPECT_FALSE(GameState::IsPaused());
    EXPECT_EQ(Quorvane::PopupManager::GetInstance()->mSimPaused, 0u);
    Quorvane::PopupManager::Destroy();
}

// After start-up the disc-error message is written into the screen's own frame buffer: the framed
// box and the retry text, with the ROM font lying at the end of the frame's primitive memory until the
// picture is restored.
TEST_F(StartUpTest, DiscErrorMessageInTheScreensFrameBuffer) {
    Boot();
    ASSERT_TRUE(Scene::init);
    GCROMFONT::ResetForTests();
    SAS::ErrorHandler handler;
    GCROMFONT::Store();
    handler.PrintDVDErrorMsg(DVD_STATE_RETRY);
    ASSERT_EQ(GCROMFONT::m_xfb, Screen::FrameBuffer1);
    EXPECT_EQ(GCROMFONT::m_FontAlloc_Offset, 0x10140u);
    const auto luminance = [](u32 x, u32 y) { return Screen::FrameBuffer1[(y * Screen::current_ScreenWidth + x) * 2]; };
    EXPECT_EQ(luminance(14, 241), 0xFF);
    EXPECT_EQ(luminance(625, 314), 0xFF);
    EXPECT_EQ(luminance(320, 245), 0x00);
    // "The disc could not be read." is 27 cells of 9 pixels centred on 320, on the rows around 256.
    u32 left = 640, right = 0;
    for (u32 y = 249; y < 263; ++y) {
        for (u32 x = 15; x < 625; ++x) {
            if (luminance(x, y) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    EXPECT_GE(left, 320u - 27 * 9 / 2);
    EXPECT_LE(left, 320u - 27 * 9 / 2 + 4);
    EXPECT_LE(right, 320u + 27 * 9 / 2);
    GCROMFONT::Restore();
    EXPECT_EQ(GCROMFONT::m_FontAlloc_Offset, 0u);
    EXPECT_EQ(luminance(14, 241), 0x00);
    GCROMFONT::ResetForTests();
}

// After start-up the built-in console font loads through the layer manager start-up installed, measures
// in 8-pixel cells and draws into the frame as one flat primitive.
TEST_F(StartUpTest, ConsoleFontAfterStartUp) {
    Boot();
    FONT font;
    ASSERT_TRUE(font.Load("ConsoleFont", nullptr, 0, "FEDEBUG", 143, 0));
    const EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(font.fontmaterial_id);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->refcount(), 1u);
    s32 x = -1, y = -1, w = -1, h = -1;
    font.gettextrect("Quorvane", &x, &y, &w, &h, -1);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 16);
    ASSERT_TRUE(Scene::Begin());
    u8* before = reinterpret_cast<u8*>(PrimDmaDataPtr);
    EXPECT_EQ(font.drawcolouredtext(20, 20, 0x80808080u, "Quorvane", 1.0f, 1.0f, -1), 0u);
    EXPECT_GT(reinterpret_cast<u8*>(PrimDmaDataPtr), before) << "the text and its record are in the frame";
    Scene::End(false);
    font.UnLoad();
    EXPECT_EQ(material->refcount(), 0u) << "released through the layer manager";
}

// The effects runtime after the real start-up: every member-token table finds each of its tokens by name,
// the small allocator's main page serves aligned pieces, the plugins are registered, and an effect block
// decodes into records from the module's allocator, through loop steps.
TEST_F(StartUpTest, EffectsTablesPluginsAndSmallAllocatorAfterStartUp) {
    // Both modules register themselves once per process, at their construction: here as at power-on.
    cModuleManager::GetMe()->Register(&cBrisaModule::mSingleton);
    CallAgainAtBoot({&cBrisaModule::mSingleton});
    gVodezModule.ResetForTests();
    cModuleManager::GetMe()->Register(&gVodezModule);
    Boot();
    ASSERT_GT(BrisaTokenTableCount(), 0u);
    for (u32 i = 0; i < BrisaTokenTableCount(); ++i) {
        const char* name = nullptr;
        const cBrisaTokenTable* table = BrisaTokenTableAt(i, &name, nullptr);
        SCOPED_TRACE(name);
        ASSERT_NE(table->mpTokens, nullptr);
        for (const sBrisaMemberToken* token = table->mpTokens; token->mType != BRISA_MEMBER_NONE; ++token) {
            const sBrisaMemberToken* found = table->GetpToken(token->mpString);
            ASSERT_NE(found, nullptr) << token->mpString;
            EXPECT_STREQ(found->mpString, token->mpString);
        }
    }
    EXPECT_EQ(gBrisaParticleParserDesTokenTable.GetpToken("emitter_life_base")->mFileOffset, 20u);

    sBSAPage* main = BrisaSmallAlloc::mpPages;
    ASSERT_NE(main, nullptr) << "the module's PreInit took the main page";
    EXPECT_EQ(main->mMainFlag, 1u);
    EXPECT_EQ(BrisaSmallAlloc::mpAllocator, cBrisaModule::mSingleton.mpAllocator);
    ASSERT_NE(VODEZ::mpRoot, nullptr);
    EXPECT_TRUE(main->Contains(VODEZ::mpRoot)) << "the render data channel's root node is a piece of the main page";
    const s32 channelPieces = main->mAllocCount;
    StepShell();
    void* piece = BrisaSmallAlloc::AlignedAlloc(48, 16);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece) % 16, 0u);
    EXPECT_TRUE(main->Contains(piece)) << "served by the main page";
    BrisaSmallAlloc::AlignedDeAlloc(piece);
    EXPECT_EQ(main->mAllocCount, channelPieces);

    EXPECT_NE(cBrisaPostProPluginManager::mSingleton.GetpPlugin("Bloom"), nullptr);
    EXPECT_NE(cBrisaGeomPluginManager::mSingleton.GetpPlugin("sphere"), nullptr);

    Testing::EffectFileWriter writer;
    const auto descriptor = writer.ParticleDescriptor(writer.ParticleGroup());
    writer.ParticleBehaviour(descriptor);
    writer.Name(descriptor, 72, "boot");
    writer.PostProBehaviour(writer.PostProDescriptor(writer.PostProGroup(), "FASTTINT"), 8);
    std::vector<u8> block = writer.Build();
    cBrisaEffectDefinition* definition =
        BrisaEffectFile::Decode(block.data(), static_cast<u32>(block.size()), cBrisaModule::mSingleton.mpAllocator);
    ASSERT_NE(definition, nullptr);
    EXPECT_STREQ(definition->mpParticles->mpDescriptors->mpName, "boot");
    EXPECT_NE(definition->mpPostPro->mpDescriptors->mpBehaviours, nullptr);
    StepShell();
    BrisaEffectFile::Free(definition, cBrisaModule::mSingleton.mpAllocator);
}

// Start-up installs the post-processing render hooks: an effect's fast tint on the stack multiplies the
// main view's copy colour (0x80808080 at the start of each frame) in every frame. Its one keyframe,
// 0x80808080, faded in fully from the neutral tint through the colour blend's 8-bit weights (0 and 255:
// 255 x 128 / 256 = 127), is 0x7F a channel, and 128 x 127 / 255 = 63.75 gives 0x3F.
TEST_F(StartUpTest, ThePostProcessingStackDrawsThroughTheHooksStartUpInstalls) {
    cModuleManager::GetMe()->Register(&cBrisaModule::mSingleton);
    CallAgainAtBoot({&cBrisaModule::mSingleton});
    Boot();
    ASSERT_TRUE(cBrisaFX::mEnabledFlag);
    // Each drawing plugin's neutral and scratch behaviours share one material set on "FSFX" at 143,
    // made with the registration at boot; the lens set's material is live.
    for (const cBrisaPostProPluginMaterialManagerSC* m : {&gBrisaPostProBloomMaterialManager, &gBrisaPostProGloomMaterialManager,
                                                          &gBrisaPostProLensMaterialManager, &gBrisaPostProTextureTintMaterialManager}) {
        EXPECT_EQ(m->At(0)->mRefCount, 4u);
        EXPECT_STREQ(m->At(0)->mpLayerGroupName, "FSFX");
        EXPECT_EQ(m->At(1)->mRefCount, 0u);
    }
    const auto* lens = static_cast<const cBrisaPostProLensMaterials*>(gBrisaPostProLensMaterialManager.At(0));
    EXPECT_NE(EngineMaterialManager::MaterialGetFromId(lens->mMaterial), nullptr);
    Testing::EffectFileWriter writer;
    const auto tint = writer.PostProDescriptor(writer.PostProGroup(), "FASTTINT");
    writer.U32(tint, 16, POSTPRO_DO_INFINITE);
    writer.U32(writer.PostProBehaviour(tint, 8), 4, 0x80808080u);
    std::vector<u8> block = writer.Build();
    cBrisaEffectDefinition* definition = cBrisaFX::BinLoad(block.data(), static_cast<u32>(block.size()));
    ASSERT_NE(definition, nullptr);
    cParticleLocator* locator = cBrisaFX::LocatorRegister(nullptr);
    cParticleScaler* scaler = cBrisaFX::ScalerRegister(nullptr);
    cParticleTrigger* trigger = cBrisaFX::TriggerRegister(nullptr);
    cBrisaFX::TriggerUpdate(trigger, 1, Morwel::Clocks::m_GameRenderClock[0]);
    cBrisaEffectInstance* effect = cBrisaFX::EffectCreate(definition, locator, scaler, trigger, cBrisaModule::ConstructFilterTag(0, 0));
    ASSERT_NE(effect, nullptr);
    const u32 drawnBefore = BrisaPostProRenderSC::msDraws;
    const u32 frame = Scene::GetID();
    ASSERT_TRUE(PollShellUntil([&] { return Scene::GetID() > frame + 1; }));
    EXPECT_GE(BrisaPostProRenderSC::msDraws - drawnBefore, 2u) << "drawn in every frame";
    const sRenderScene& scene = cRenderFrameWork::GetMe()->mRenderScene;
    ASSERT_GT(scene.mViewCount, 0u);
    ASSERT_EQ(scene.mViews[0].mWorldIndex, 0u);
    EXPECT_EQ(RenderRegionManager::RenderRegionList[scene.mViews[0].mRegionHandle].RenderCopyTarget_rgba, 0x3F3F3F3Fu);
    cBrisaFX::EffectDestroy(effect);
    cBrisaFX::LocatorUnRegister(locator);
    cBrisaFX::ScalerUnRegister(scaler);
    cBrisaFX::TriggerUnRegister(trigger);
    cBrisaFX::BinUnLoad(definition);
    StepShell();
}

// The program draws in four tiles: the resolve material's texture is bound to the screen region as a
// surface copy, so every frame copies each tile into its quarter of the region's 32-bit surface image
// (byte offsets 0, 320 x 16, 224 x 640 x 4 and both), and the frame's binding reset after the resolve
// puts the texture back to "bound" for the next frame's copies.
TEST_F(StartUpTest, EveryFrameCopiesItsTilesForTheResolveMaterial) {
    std::vector<u32> copies;
    Platform::GxSetEventSink([](const Platform::GxEvent& e, void* context) {
        if (e.call == GxCall::CopyTex) static_cast<std::vector<u32>*>(context)->push_back(e.args[0]);
    }, &copies);
    Boot();
    Platform::GxSetEventSink(nullptr, nullptr);
    const s32 region = RenderRegionManager::GetRegionHandle("fullscreen");
    ASSERT_GE(region, 0);
    const sRenderSurfaceEntry* surface = RenderRegionManager::RenderRegionList[region].pSurfaceInfoMSAA;
    ASSERT_NE(surface, nullptr);
    const u32 base = Platform::GxHostToPhys(surface->m_pColourBufferMem);
    const std::vector<u32> frame = {base, base + 320 * 16, base + 224 * 640 * 4, base + 320 * 16 + 224 * 640 * 4};
    ASSERT_GE(Scene::GetID(), 2u);
    ASSERT_EQ(copies.size(), frame.size() * Scene::GetID());
    for (size_t i = 0; i < copies.size(); ++i) EXPECT_EQ(copies[i], frame[i % 4]) << "copy " << i;
    const EngineTexture* msaa = EngineTextureManager::Hash_FindEntry("msaa", false);
    ASSERT_NE(msaa, nullptr);
    EXPECT_EQ(msaa->bind_state, 1);
    EXPECT_EQ(msaa->region_togeneratefrom, &RenderRegionManager::RenderRegionList[region]);
}

// Draws, in each frame it is asked to render, a quad of its colour over the screen's top-left quarter
// (400 x 225 of the full-screen region's 800 x 450), on an opaque backdrop layer: drawn in the tiles, before
// the resolve.
class QuadDrawer final : public KVS::CEventHandler {
public:
    QuadDrawer() { LinkMsg(KVS::iMsgDoRender, nullptr, 0x100); }
    ~QuadDrawer() override { UnLinkMsg(KVS::iMsgDoRender); }
    void HandleEvents(KVS::CMsg&) override {
        if (material < 0) {
            material = LayerManager::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, "BACKDROP", 0, 0, 0,
                                                        LayerManager::LT_OPAQUE, nullptr);
            EngineMaterialManager::MaterialGetFromId(material)->rstate.set_zdepthtest_enable(0);
        }
        Scene::Add2DPrimitive(material, Testing::FrameRect(0.0f, 0.0f, 400.0f, 225.0f, colour), 0x8030);
    }
    u32 colour = 0xFF0000FF;
    s16 material = -1;
};

// The GPU's pixel device on for one test (its frame buffer outlives the test).
class PixelsOn {
public:
    PixelsOn() { Platform::GxDeviceEnable(true); }
    ~PixelsOn() { Platform::GxDeviceEnable(false); }
    PixelsOn(const PixelsOn&) = delete;
    PixelsOn& operator=(const PixelsOn&) = delete;
};

// Frames drawn in four tiles are shown through the resolve of the "msaa" texture: each frame's resolve
// samples that frame's own tiles, so frames of other content each show their own picture, not the first.
TEST_F(StartUpTest, EachFrameShowsItsOwnPictureThroughTheResolve) {
    PixelsOn pixels;
    Boot();
    VISetBlack(FALSE);  // as the program does once start-up has ended
    VIFlush();
    ASSERT_EQ(Scene::s_AntiAlias, ANTIALIAS_MSAA_4X);
    QuadDrawer drawer;
    const auto nextFrame = [&] {
        const u32 frame = Scene::GetID();
        ASSERT_TRUE(PollShellUntil([&] { return Scene::GetID() > frame; }));
        Scene::WaitRender(true);
    };
    nextFrame();  // the drawer's layer joins the mapping from the next frame on
    // The display copy goes through the video format: a channel may be a step off.
    const auto near = [](u32 got, u32 rgb) {
        for (u32 shift = 0; shift < 24; shift += 8) {
            if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > 2) return false;
        }
        return true;
    };
    const u32 colours[] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF};
    const u32 shown[] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (u32 i = 0; i < 3; ++i) {
        drawer.colour = colours[i];
        nextFrame();
        const Testing::Picture picture = Testing::FrameHarness::Shown();
        ASSERT_EQ(picture.width, 640u);
        ASSERT_EQ(picture.height, 448u);
        // Inside the quad (it ends at 320 x 224), in the top-left tile and at its far corner, and outside
        // it in the other three tiles.
        EXPECT_PRED2(near, picture.At(10, 10), shown[i]) << "frame " << i;
        EXPECT_PRED2(near, picture.At(318, 222), shown[i]) << "frame " << i;
        EXPECT_EQ(picture.At(330, 10), 0u) << "frame " << i;
        EXPECT_EQ(picture.At(10, 230), 0u) << "frame " << i;
        EXPECT_EQ(picture.At(600, 400), 0u) << "frame " << i;
    }
}

Vidra::AV_PLAYER* MakePlayingMovie(const Vidra::SPlayBackConfig&) { return new ShellLoop::TestMovie(); }

// A movie playing when the disc fails is paused with the game and plays on when the disc is back; with
// no movie the hooks leave the controller idle.
TEST_F(StartUpTest, RunTimeErrorHooksPauseAndResumeAPlayingMovie) {
    Boot();
    Morwel::FMV::CMoviePlayerController* movies = Morwel::FMV::CMoviePlayerController::GetSingletonPtr();
    ASSERT_NE(movies, nullptr);
    RunTimeErrorHandler_Begin();
    EXPECT_FALSE(movies->IsStarted());
    EXPECT_FALSE(movies->IsPaused());
    RunTimeErrorHandler_End();

    Vidra::SMPlayer::s_pPlayerFactory = MakePlayingMovie;
    Morwel::FMV::SPlayMovieInfo info("intro", "FE", 0);
    movies->Play(info, nullptr);
    ASSERT_TRUE(movies->IsStarted());
    EXPECT_FALSE(movies->IsPaused());
    RunTimeErrorHandler_Begin();
    EXPECT_TRUE(movies->IsPaused());
    RunTimeErrorHandler_End();
    EXPECT_FALSE(movies->IsPaused());
    EXPECT_TRUE(movies->IsStarted()) << "the movie plays on where it stopped";
    movies->Stop();
    Vidra::SMPlayer::s_pPlayerFactory = nullptr;
}

// After start-up the loop steps the full-screen movie: it advances a picture a rendered frame and ends
// after its last.
TEST_F(StartUpTest, TheLoopPlaysAMovieToItsEnd) {
    Boot();
    Morwel::FMV::CMoviePlayerController* movies = Morwel::FMV::CMoviePlayerController::GetSingletonPtr();
    ASSERT_NE(movies, nullptr);
    Vidra::SMPlayer::s_pPlayerFactory = [](const Vidra::SPlayBackConfig&) -> Vidra::AV_PLAYER* {
        return new ShellLoop::TestMovie(3);
    };
    Morwel::FMV::SPlayMovieInfo info("intro", "FE", 0);
    movies->Play(info, nullptr);
    ASSERT_TRUE(movies->IsStarted());
    int frames = 0;
    for (; frames < 20 && !movies->IsFinished(); ++frames) {
        clock.AdvanceMilliseconds(20);
        KVS::MainLoop::Poll();
    }
    EXPECT_TRUE(movies->IsFinished());
    EXPECT_GE(frames, 2) << "not before its pictures were shown";
    Vidra::SMPlayer::s_pPlayerFactory = nullptr;
}

// Without a physics world a particle segment hits nothing and the outputs stay as they were.
TEST(ParticleCollision, NoWorldNoHit) {
    cVector point(9.0f, 9.0f, 9.0f, 9.0f);
    cVector normal(1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(ParticleEffectsCollideCallback(nullptr, cVector(0.0f, 0.0f, 0.0f), cVector(0.0f, -10.0f, 0.0f), point,
                                                normal));
    EXPECT_EQ(point.x, 9.0f);
}

}  // namespace

using ShellLoop::ActiveGameStateName;
using ShellLoop::ShellStepTrace;

// The shell module through the booted program's loop: it loads the boot-up stream from the disc and
// starts the boot-up flow; from the hub a launched game streams in and plays; a pause holds the shell and
// the game (no in-game step runs) until it is lifted; the game ends back in the hub, and a restart takes
// it down at once and plays it again. Each in-game step's shell state and game state are recorded by a
// module that runs after the shell.
TEST_F(StartUpTest, ShellRunsAGameThroughTheLoop) {
    ShellStepTrace trace;
    Testing::DiscFolder disc;
    ASSERT_NO_FATAL_FAILURE(BootShellWithGameStreams(disc));

    ASSERT_TRUE(PollShellUntil([] { return gQuorvaneGames.m_GameState == QuorvaneGames::eBOOTUP; }));
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"2", "3", "4"})) << "boot-up stream, then the boot-up flow";
    EXPECT_TRUE(gQuorvaneGames.m_BootUpFlow.m_isRunning);

    // The lift leaves the players in the hub; a game is launched from it.
    gQuorvaneGames.EnterDPR();
    // No remote is connected and no player signed in: the controller notices watch none.
    FE::gWiiSystemNotification.m_ActiveControllerCount = 0;
    gQuorvaneGames.LaunchGame(eSURJO, nullptr);
    trace.steps.clear();
    ASSERT_TRUE(PollShellUntil([&] { return ActiveGameStateName() == "GamePlay"; }));
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"7 (null)", "9 (null)", "10 Intro", "10 GamePlay"}));

    Quorvane::PopupManager::GetInstance()->PauseSim(true, 1000);
    const u32 before = trace.count;
    for (int i = 0; i < 10; ++i) {
        clock.AdvanceMilliseconds(20);
        KVS::MainLoop::Poll();
    }
    EXPECT_EQ(trace.count, before) << "no in-game step while paused";
    Quorvane::PopupManager::GetInstance()->UnpauseSim(1000);
    ASSERT_TRUE(PollShellUntil([&] { return trace.count > before; }));
    EXPECT_EQ(ActiveGameStateName(), "GamePlay");

    // A restart relaunches at once; the game plays again.
    gQuorvaneGames.RestartGame();
    QuorvaneGameBase* first = gQuorvaneGames.GetActiveGame();
    first->SetBaseState(first->GetStateOutro());
    trace.steps.clear();
    // The new game may be built where the old one was, so the relaunch shows in the steps: the old game
    // taken down, then a game in play again.
    ASSERT_TRUE(PollShellUntil([&] {
        return std::find(trace.steps.begin(), trace.steps.end(), "12 (null)") != trace.steps.end() &&
               ActiveGameStateName() == "GamePlay";
    }));
    ASSERT_FALSE(trace.steps.empty());
    EXPECT_EQ(trace.steps.front(), "12 (null)") << "taken down";
    EXPECT_EQ(trace.steps.back(), "10 GamePlay");
    EXPECT_FALSE(gQuorvaneGames.m_RestartingGame);

    // Its outro ends the game; the loop is back in the hub.
    QuorvaneGameBase* second = gQuorvaneGames.GetActiveGame();
    second->SetBaseState(second->GetStateOutro());
    trace.steps.clear();
    ASSERT_TRUE(PollShellUntil([] { return gQuorvaneGames.m_GameState == QuorvaneGames::eDPR; }));
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"12 (null)", "8"}));
    EXPECT_EQ(gQuorvaneGames.GetActiveGame(), nullptr);
    StopStreaming();
}

// A hosted game played to its end in the booted program's loop runs the shared states: its results wait
// for the player, then high score and rewards pass (two players, nothing new), the end menu waits, and
// "quit" leaves through the outro; the loop takes the game down and is back in the hub.
TEST_F(StartUpTest, PlayedGameEndsThroughTheSharedStatesBackToTheHub) {
    ShellStepTrace trace;
    Testing::DiscFolder disc;
    ASSERT_NO_FATAL_FAILURE(BootShellWithGameStreams(disc));
    ASSERT_TRUE(PollShellUntil([] { return gQuorvaneGames.m_GameState == QuorvaneGames::eBOOTUP; }));
    gQuorvaneGames.EnterDPR();
    // No remote is connected and no player signed in: the controller notices watch none.
    FE::gWiiSystemNotification.m_ActiveControllerCount = 0;
    gQuorvaneGames.LaunchGame(eSURJO, nullptr);
    ASSERT_TRUE(PollShellUntil([&] { return ActiveGameStateName() == "GamePlay"; }));
    trace.steps.clear();

    // The surgery game enters only a solo advanced game's result: two seats enter nothing.
    ASSERT_TRUE(EndSurjoPlay({100000, 100000}));
    ASSERT_TRUE(PollShellUntil([&] { return ActiveGameStateName() == "ResultsScreen"; }));
    auto* results = dynamic_cast<cFeScores*>(GUIScreenStack::m_Screen.m_Package);
    ASSERT_NE(results, nullptr) << "two players: the ranked list";
    results->HandleEvent(FEMSG_Continue, nullptr, 0);
    ASSERT_TRUE(PollShellUntil([&] { return trace.steps.back() == "10 EndScreen"; }));
    auto* menu = dynamic_cast<cFeEndGame*>(GUIScreenStack::m_Screen.m_Package);
    ASSERT_NE(menu, nullptr);
    menu->m_Callback.Report(GENERICMENUCHOICE_ITEM2);
    ASSERT_TRUE(PollShellUntil([] { return gQuorvaneGames.m_GameState == QuorvaneGames::eDPR; }));
    // Play ends and the outro ends the game within their steps: neither is seen after the shell's step.
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"10 ResultsScreen", "10 EndScreen", "12 (null)", "8"}));
    EXPECT_EQ(gQuorvaneGames.GetActiveGame(), nullptr);
    EXPECT_EQ(GUIScreenStack::m_Screen.m_Package, nullptr);
    StopStreaming();
}
