// The pointer module over a scripted remote: cursor clamping, the history and its curve, the ribbon and
// its colours as drawn into the frame's 2D primitives, visibility, and the pointer-effect entity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Common/ELFHASH.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "Revolution/PlatformPadManager.h"
#include "Wii_pointer/WiiPointer.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_fixture.h"
#include "modules/MoviePlayer/MoviePlayerController.h"
#include "plugins/agent_manager/AgentManager.h"
#include "plugins/audio/PluginAudio.h"
#include "plugins/rfw/PluginBrisa.h"
#include "presentation/EventHandler.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "testing/effects_runtime.h"
#include "testing/frame_harness.h"
#include "testing/frame_submissions.h"
#include "testing/scripted_remote.h"
#include "test_entity_type.h"
#include "global_heap_reset.h"

namespace {

using Testing::RemoteFrame;

bool gShowPointer = true;
bool ShowPointer(const char*) { return gShowPointer; }
const Presentation::EventHandler::CommandRow kRows[] = {{"FocussedScreenPointerShow", ShowPointer}};

// One vertex of a drawn list (format: float position, 32-bit colour).
struct DrawnVertex {
    f32 x, y;
    u32 colour;
};
struct DrawnCommand {
    u8 command;
    std::vector<DrawnVertex> vertices;
};

u32 BE32(const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3]; }
f32 BEFloat(const u8* p) {
    const u32 bits = BE32(p);
    f32 value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

std::vector<DrawnCommand> Decode(const u32* primitive) {
    std::vector<DrawnCommand> commands;
    PrimitiveHeaderView header{};
    if (!ReadPrimitiveHeader(primitive, header)) {
        return commands;
    }
    const u8* p = reinterpret_cast<const u8*>(primitive) + 32;
    const u8* end = p + header.dataSize;
    while (p + 3 <= end && *p != 0) {
        DrawnCommand command{p[0], {}};
        const u16 count = static_cast<u16>((p[1] << 8) | p[2]);
        p += 3;
        for (u16 i = 0; i < count; ++i) {
            command.vertices.push_back({BEFloat(p), BEFloat(p + 4), BE32(p + 12)});
            p += 16;
        }
        commands.push_back(command);
    }
    return commands;
}

// The frame harness wipes console memory, where the global heap lives: the heap is dropped before the wipe
// (another fixture may have left it built) so the next allocation builds it afresh over the new arena.
struct GlobalHeapReset {
    GlobalHeapReset() { GameSystemsTest::ResetGlobalHeap(); }
};

class WiiPointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::ResetRemotes();
        PlatformPadManager::ResetForTests();
        ASSERT_TRUE(PlatformPadManager::Init());
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        ASSERT_EQ(EngineTextureManager::Init(&mFrames.Heap(), &mFrames.Heap()), 1);
        EngineMaterialManager::Init(&mFrames.Heap());
        Presentation::EventHandler::SetCommandTable(kRows, 1);
        gShowPointer = true;
        GameState::SetPlatformTRCPaused(false);
        RenderRegionManager::RenderRegionList[0].Width = 640;
        RenderRegionManager::RenderRegionList[0].Height = 448;
        RenderRegionManager::active_RenderRegion = 0;
        Morwel::Clocks::m_Clocks[1] = cTime(3000);
        mScene = sRenderScene{};
        mScene.mViewCount = 1;
        ASSERT_EQ(gWiiPointer.Init(), MODULE_DONE);
        mRemote.Install();
    }
    void TearDown() override {
        EngineMaterialManager::Close();
        EngineTextureManager::Close();
        mRemote.Uninstall();
        Presentation::EventHandler::SetCommandTable(nullptr, 0);
        RenderRegionManager::active_RenderRegion = RenderRegionManager::INVALID_RENDERREGION_HANDLE;
        PlatformPadManager::ResetForTests();
        Platform::ResetRemotes();
        // The harness wipes console memory next; the heap must not outlive it.
        GameSystemsTest::ResetGlobalHeap();
    }

    // One rendered frame 40 ms after the last: the remote's next frame, the logic step's visibility
    // request, the render update. The cursor is not smoothed, so it lands where the remote points.
    void Frame() {
        mRemote.Step();
        gWiiPointer.SimUpdate(cTime(0));
        PlatformPadManager::mDPDDamping[0] = false;
        Morwel::Clocks::m_Clocks[1] = Morwel::Clocks::m_Clocks[1] + cTime(120);
        gWiiPointer.RenderUpdate(mScene, Morwel::Clocks::m_Clocks[1]);
    }

    // Remote 0 pointing at pixel (x, y) of the 800 x 450 pointer screen.
    void PointAt(f32 x, f32 y, u32 frames = 1) {
        mRemote.Add(0, RemoteFrame{}.Pointer(x / 400.0f - 1.0f, y / 225.0f - 1.0f), frames);
    }

    std::vector<DrawnCommand> Draw(u32 worldIndex = 0) {
        sRenderView view = mScene.mViews[0];
        view.mWorldIndex = worldIndex;
        // Lists are built in the frame's memory: draw inside a frame and read them before it ends.
        EXPECT_TRUE(Scene::Begin());
        Testing::FrameHarness::FullScreenRegion();
        gWiiPointer.Render(view, Morwel::Clocks::m_Clocks[1]);
        std::vector<DrawnCommand> commands;
        // The first ribbon submitted is the pointer's own (controller 0).
        for (const Testing::Submission& drawn : Testing::FrameSubmissions()) {
            if (drawn.material != static_cast<s16>(gWiiPointer.m_TrailMaterial)) continue;
            EXPECT_EQ(drawn.record.flags, 0x40008020u);
            commands = Decode(drawn.record.prim);
            break;
        }
        Scene::End(false);
        return commands;
    }

    cWiiPointerController& Pad0() { return gWiiPointer.GetControl(0); }

    GlobalHeapReset mHeapReset;
    Testing::FrameHarness mFrames;
    Testing::ScriptedRemote mRemote;
    sRenderScene mScene;
};

// The ribbon material goes to the miscellaneous group with flag 0x08000000 cleared; the module runs first.
TEST_F(WiiPointerTest, ModuleSetUp) {
    const EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(static_cast<s16>(gWiiPointer.m_TrailMaterial));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->rstate.word[0] & 0x08000000u, 0u);
    EXPECT_EQ(material->texture_list[0].tex_handle, EngineTextureManager::NOTEXTURE_HANDLE);
    EXPECT_EQ(gWiiPointer.GetPriority(), -1);
    EXPECT_STREQ(gWiiPointer.GetpModuleName(), "WiiPointer");
    EXPECT_EQ(Pad0().mHist[0].w, -1.0f);
    EXPECT_EQ(gWiiPointer.GetControl(3).m_PadIndex, 3);
}

// The cursor is kept 5 pixels inside the region: x = 1 is stored as 5, 639 as 635.
TEST_F(WiiPointerTest, CursorClamping) {
    PointAt(1.0f, 200.0f);
    PointAt(639.0f, 446.0f);
    Frame();
    f32 x = 0.0f;
    f32 y = 0.0f;
    Pad0().GetCursorPosition(x, y);
    EXPECT_FLOAT_EQ(x, 5.0f);
    EXPECT_NEAR(y, 200.0f, 1e-3f);
    Frame();
    Pad0().GetCursorPosition(x, y);
    EXPECT_FLOAT_EQ(x, 635.0f);
    EXPECT_FLOAT_EQ(y, 443.0f);
    Pad0().GetCursorPositionNormalised(x, y);
    EXPECT_FLOAT_EQ(x, 635.0f / 640.0f);
    EXPECT_FLOAT_EQ(y, 443.0f / 448.0f);
    EXPECT_TRUE(Platform::RemoteDpdEnabled(0));
}

// Ribbon colours per remote: the fade runs from 0.8 at the head to 0 at the tail.
TEST_F(WiiPointerTest, RibbonColours) {
    struct Case {
        s32 pad;
        u32 head;
        u32 tail;
    };
    const Case cases[] = {
        {0, 0x66668000u | 162u, 0x00008000u},
        {1, 0x80666600u | 162u, 0x80000000u},
        {2, 0x80668000u | 162u, 0x80008000u},
        {3, 0x66808000u | 162u, 0x00808000u},
    };
    for (const Case& c : cases) {
        const cWiiPointerController& control = gWiiPointer.GetControl(c.pad);
        EXPECT_EQ(control.RibbonColour(1, 0.0f), c.head) << c.pad;
        EXPECT_EQ(control.RibbonColour(4, 1.0f), c.tail) << c.pad;
    }
    // Mid-ribbon, remote 0: f = 0.5 gives colour bytes 64, 64, 128 and alpha 2 x 51.
    EXPECT_EQ(gWiiPointer.GetControl(0).RibbonColour(2, 0.5f), 0x40408000u | 102u);
}

// A pointer moving right over five frames draws four segments of ten quads in the faded colours, then
// the head disc in its own colour.
TEST_F(WiiPointerTest, RibbonIsDrawn) {
    for (int i = 0; i < 5; ++i) {
        PointAt(100.0f + 20.0f * static_cast<f32>(i), 200.0f);
    }
    for (int i = 0; i < 5; ++i) {
        Frame();
    }
    const std::vector<DrawnCommand> commands = Draw();
    ASSERT_EQ(commands.size(), 40u + 32u);
    for (size_t q = 0; q < 40; ++q) {
        ASSERT_EQ(commands[q].command, 0x80);
        ASSERT_EQ(commands[q].vertices.size(), 4u);
    }
    const cWiiPointerController& control = Pad0();
    EXPECT_EQ(commands[0].vertices[0].colour, control.RibbonColour(1, 0.0f));
    EXPECT_EQ(commands[39].vertices[2].colour, control.RibbonColour(4, 1.0f));
    // The ribbon starts at the newest point, 3.5 pixels either side of it.
    EXPECT_NEAR(commands[0].vertices[0].x, 180.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(commands[0].vertices[0].y - commands[0].vertices[1].y), 7.0f, 1e-3f);
    for (size_t t = 40; t < commands.size(); ++t) {
        ASSERT_EQ(commands[t].command, 0x90);
        EXPECT_EQ(commands[t].vertices[0].colour, cWiiPointerController::kHeadColour);
        EXPECT_NEAR(commands[t].vertices[0].x, 180.0f, 1e-3f);
    }
    // A view of world index 1 draws no pointer.
    EXPECT_TRUE(Draw(1).empty());
}

// Straight movement keeps full tangents with no turn; a reversal zeroes the two newest tangents.
TEST_F(WiiPointerTest, CurveTangents) {
    PointAt(100.0f, 200.0f);
    PointAt(120.0f, 200.0f);
    PointAt(140.0f, 200.0f);
    PointAt(120.0f, 200.0f);
    for (int i = 0; i < 3; ++i) {
        Frame();
    }
    const cWiiPointerController& control = Pad0();
    EXPECT_NEAR(control.mGrad[1].x, -20.0f, 1e-4f);
    EXPECT_NEAR(control.mGrad[0].x, -20.0f, 1e-3f);
    EXPECT_NEAR(control.mGrad[0].y, 0.0f, 1e-3f);
    EXPECT_NEAR(control.mCurve[0][1].x, 140.0f - 8.0f, 1e-3f);
    Frame();
    EXPECT_EQ(control.mGrad[0].x, 0.0f);
    EXPECT_EQ(control.mGrad[1].x, 0.0f);
    EXPECT_FLOAT_EQ(control.mCurve[0][1].x, 120.0f);
    EXPECT_FLOAT_EQ(control.mCurve[0][2].x, 140.0f);
}

// A pointer that leaves the screen keeps its last point for 0.2 s; then the newest point is invalid and
// no segment to it is drawn.
TEST_F(WiiPointerTest, LostPointerFades) {
    PointAt(300.0f, 200.0f, 3);
    mRemote.Add(0, RemoteFrame{}, 6);
    for (int i = 0; i < 3; ++i) {
        Frame();
    }
    Frame();  // 40 ms without a pointer
    EXPECT_EQ(Pad0().mHist[0].w, 0.0f);
    EXPECT_FLOAT_EQ(Pad0().mHist[0].x, 300.0f);
    for (int i = 0; i < 4; ++i) {
        Frame();  // 200 ms
    }
    EXPECT_EQ(Pad0().mHist[0].w, 0.0f);
    Frame();  // 240 ms
    EXPECT_EQ(Pad0().mHist[0].w, -1.0f);
    const std::vector<DrawnCommand> commands = Draw();
    for (const DrawnCommand& command : commands) {
        EXPECT_EQ(command.command, 0x80);  // no head disc
    }
    EXPECT_EQ(commands.size(), 30u);  // the segment to the newest point is gone
}

// Visibility: the presentation command decides, unless a movie plays, the pointer pinches, or an agent on
// this remote ignores all input (which only counts while the game runs).
TEST_F(WiiPointerTest, Visibility) {
    const cWiiPointerController& control = Pad0();
    EXPECT_TRUE(control.ShouldShowPointer());
    gShowPointer = false;
    EXPECT_FALSE(control.ShouldShowPointer());
    gShowPointer = true;
    Presentation::EventHandler::SetCommandTable(nullptr, 0);
    EXPECT_FALSE(control.ShouldShowPointer());
    Presentation::EventHandler::SetCommandTable(kRows, 1);

    {
        Morwel::FMV::CMoviePlayerController movies;
        movies.m_pMoviePlayer = reinterpret_cast<Vidra::SMPlayer*>(&movies);
        EXPECT_FALSE(control.ShouldShowPointer());
    }
    EXPECT_TRUE(control.ShouldShowPointer());

    Pad0().m_PinchMode = true;
    EXPECT_FALSE(control.ShouldShowPointer());
    GameState::SetPlatformTRCPaused(true);
    EXPECT_TRUE(control.ShouldShowPointer());
    GameState::SetPlatformTRCPaused(false);
    Pad0().m_PinchMode = false;

    AgentManager agents;
    AgentInterface agent;
    agents.RegisterAgent(nullptr, nullptr, &agent, true);
    agent.m_PlayerControlled = true;
    agent.m_JoypadId = 0;
    EXPECT_TRUE(control.ShouldShowPointer());
    AgentInterface::ms_PlayerSuspendedCount = 1;
    EXPECT_FALSE(control.ShouldShowPointer());
    AgentInterface::ms_PlayerSuspendedCount = 0;
    EXPECT_TRUE(gWiiPointer.GetControl(1).ShouldShowPointer());
}

// An entity with an effect plugin and a sound, named as the pointer effect.
class EffectEntity : public TestEntityType<EffectEntity> {
public:
    PluginBrisa mEffect;
    PluginAudio mSound;

    static constexpr const char* kTypeName = "HybridPointerTestEffect";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(EffectEntity, mEffect), PluginBrisa::kKind),
            HybridPluginEntry(offsetof(EffectEntity, mSound), PluginAudio::kKind),
        };
    }
};

// While the pointer shows, the effect entity is switched on at the cursor's world point and stays silent;
// when it hides, the effect is destroyed.
TEST_F(WiiPointerTest, PointerEffectFollowsTheCursor) {
    // The controllers' references outlive the entities: they let go before the entity world is reset.
    const auto releaseReferences = [] {
        for (s32 pad = 0; pad < 4; ++pad) {
            cWiiPointerController& control = gWiiPointer.GetControl(pad);
            for (HybridRef* reference : {&control.m_Target, &control.m_PointerEffect, &control.m_TargetHighlightEffect}) {
                reference->UnRegister();
            }
        }
    };
    releaseReferences();
    HybridTest::ResetEntities();
    HybridTest::UseStreamBuffers(1, 64 * 1024);
    HybridRegisterTypeList();
    EffectEntity::sInfo.Register();
    gHybridManager.PreInit(Morwel::GlobalAllocator::GetSingleton());
    EffectEntity* created = HybridTest::MakeLiveEntity<EffectEntity>("WiiPointerEffect");
    ASSERT_NE(created, nullptr);
    EffectEntity& entity = *created;
    Testing::EffectsRuntime effects(Morwel::GlobalAllocator::GetSingleton());
    ASSERT_TRUE(effects.ok);
    effects.Load(entity.mEffect.mBrisaEffect);

    PointAt(320.0f, 224.0f, 2);
    Frame();
    EXPECT_TRUE(entity.mEffect.IsOn());
    EXPECT_FALSE(entity.mSound.IsPlaying());
    cVector world;
    ASSERT_TRUE(Pad0().GetCursorWorldPosition(world));
    const cParticleLocator* locator = entity.mEffect.mBrisaEffect.mpLocator;
    ASSERT_NE(locator, nullptr);
    const cVector& placed = locator->mCachePos[locator->mIndex ^ 1];  // the newer sample
    EXPECT_FLOAT_EQ(placed.x, world.x);
    EXPECT_FLOAT_EQ(placed.z, world.z);
    // The cursor in the middle of the region looks straight ahead: the mean of two opposite frustum edges,
    // 1.25 times out.
    EXPECT_NEAR(world.x, 0.0f, 1e-3f);
    EXPECT_NEAR(world.y, 0.0f, 1e-3f);
    cVector pos, a, b, c, d;
    cCamera().GetViewcone(pos, a, b, c, d);
    EXPECT_NEAR(world.z, 1.25f * 0.5f * (a.z + d.z), 1e-3f);

    gShowPointer = false;
    Frame();
    EXPECT_FALSE(entity.mEffect.IsOn());
    gHybridManager.HybridDestroy(&entity);
    releaseReferences();
    HybridTest::ResetEntities();
    SAS::Stream::msSingleton.ResetForTests();
}

}  // namespace
