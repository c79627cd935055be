// A scene of entities stepped through the entity manager against a plain loop doing the same work over
// arrays. 200 characters, each a looping animated entity of the program (skinned render and animation
// plugins) wearing a skin of a 50-bone model and posed by a 50-bone character whose one state of 30
// frames restarts, blended, whenever it ends; 200 boxes with physics plugins on a static floor. Ours, one
// 25 Hz logic step: the physics world's step, then the manager's physics pass and every entity's per-step
// plugins. The plain loop: the same world step, the body transforms copied into an array of matrices, and
// for 200 views of the same character of its own the same runtime advance (restarting the state by the
// same blended transition at its end) and the same pose write, into the skins' own pose variables, placed
// by the character's matrix. Both sides advance the game clock by one step per run.
// Checks (untimed): every run of ours advanced every character's view once, pushed 50 bones for each and
// left every box entity on its body; every run of the plain loop advanced every view once, wrote every
// pose and copied every body.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Memory/PlatformResource.h"
#include "Models/cModelAssetHandlers.h"
#include "Models/cModelAssetManager.h"
#include "Models/cModelInstanceManager.h"
#include "Models/cModelPropManager.h"
#include "Models/cModelSkinManager.h"
#include "Rill/RillAssetManager.h"
#include "Stream/Stream.h"
#include "Vodez/Vodez.h"
#include "bench_times.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridKinds.h"
#include "hybrid_system/HybridLoader.h"
#include "hybrid_system/HybridManager.h"
#include "hybrid_system/HybridTypeList.h"
#include "hybrids/Quorvane/HybridQuorvaneProps.h"
#include "kettra_framework/framework/toolkits/animation/CCTDataManager.h"
#include "kettra_rt_cct/CCTRuntime.h"
#include "kettra_rt_cct/ChrCntlInstance.h"
#include "physics/KVPhysicsManager.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/physics/PluginPhysics.h"
#include "plugins/render/PluginRender.h"
#include "presentation/AnimManager/CCTUtils.h"
#include "testing/cct_writers.h"
#include "testing/model_file_writer.h"
#include "testing/render_framework_harness.h"
#include "testing/ska_writer.h"

namespace {

constexpr u32 kCharacters = 200;
constexpr u32 kProps = 200;
constexpr s32 kBones = 50;
constexpr int kFrames = 30;
constexpr f32 kStep = 0.04f;
constexpr u32 kEntityMemory = 8u << 20;
constexpr const char* kModel = "bench_skin";
constexpr const char* kCharacter = "bench_character";
constexpr const char* kState = "Stride";
constexpr s32 kParent(s32 bone) { return bone == 0 ? -1 : (bone - 1) / 2; }

std::string BoneName(s32 b) { return "bone" + std::to_string(b); }

// A box entity: its body only.
class BenchBox : public Hybrid {
public:
    PluginPhysics mPhysics;
    static inline u32 mBaseID = 0;
    static HybridPluginOffset sOffsets[2];
    static HybridInfo sInfo;
};
HybridPluginOffset BenchBox::sOffsets[2] = {HybridPluginEntry(offsetof(BenchBox, mPhysics), ePLUGIN_PHYSICS),
                                            kHybridPluginTableEnd};
HybridInfo BenchBox::sInfo{"HybridBenchBox", HybridConstruct<BenchBox>, sOffsets, &mBaseID, sizeof(BenchBox),
                           sizeof(HybridSeed), nullptr, nullptr};

HybridPluginSeed* PluginSeed(HybridSeed* seed, u32 kind) {
    auto* record = reinterpret_cast<u8*>(seed);
    for (auto* header = reinterpret_cast<HybridSeedHeader*>(record); header->mType != eHYBRIDSEED_END;
         header = reinterpret_cast<HybridSeedHeader*>(record += header->mSize)) {
        if (header->mType == eHYBRIDSEED_PLUGIN && header->mID == kind) {
            return static_cast<HybridPluginSeed*>(header);
        }
    }
    return nullptr;
}

u32 FileHash(const char* name, const char* type) {
    cRillFileIdentifier id;
    id.SetFileName(name, type);
    return id.mNameHash;
}

// An asset in console memory, handed to its handler as a stream would.
void* LoadAsset(const std::vector<u8>& bytes, const char* name, const char* type, std::vector<cRillFileIdentifier>& ids) {
    void* block = Morwel::GlobalAllocator::GetSingleton()->Alloc(static_cast<u32>(bytes.size()), "bench asset", 0, 32, 0);
    std::memcpy(block, bytes.data(), bytes.size());
    ids.emplace_back();
    ids.back().SetFileName(name, type);
    gRillAssetManager.AssetLoad(block, static_cast<u32>(bytes.size()), &ids.back());
    return block;
}

std::vector<u8> SkinModel() {
    Testing::ModelFileDesc desc = Testing::OneQuadModel("bench");
    desc.type = 4;
    Testing::ModelBoneMapDesc map;
    for (s32 b = 0; b < kBones; ++b) {
        map.names.push_back(BoneName(b));
    }
    map.palette = {0};
    map.paletteSizes = {1, 1, 1, 1};
    desc.boneMap = map;
    desc.groups[0].lods[0].prims[0].boneRef = {1, 0};
    return Testing::ModelFileWriter::Build(desc);
}

// The character (".rcb") and its bank (".bnk"): a chain of 50 bones, the root moving along z, the others
// swaying, in one state under a frame-rate node with a blended rule into it.
std::vector<u8> CharacterAsset(u32 id) {
    Testing::CharacterDesc character;
    character.nameId = id;
    Testing::CharacterDesc::Skeleton skeleton;
    for (s32 b = 0; b < kBones; ++b) {
        skeleton.bones.push_back({BoneName(b), kParent(b), 0, 0, 1});
    }
    character.skeletons.push_back(skeleton);
    character.filters = {{9, kBones, {}}};
    return Testing::CharacterWriter(character).Asset();
}

std::vector<u8> BankAsset(u32 id) {
    Testing::SkaWriter ska(Testing::SkaWriter::Generation::Newer, kFrames);
    for (s32 b = 0; b < kBones; ++b) {
        Testing::SkaBone bone;
        bone.rotation = Testing::SkaBone::Rotation::Identity;
        bone.translation = Testing::SkaBone::Translation::Float;
        for (int f = 0; f < kFrames; ++f) {
            const float sway = 0.1f * std::sin(0.3f * static_cast<float>(f) + static_cast<float>(b));
            bone.floatFrames.push_back(b == 0 ? std::array<float, 3>{0.0f, 0.0f, 0.05f * static_cast<float>(f)}
                                              : std::array<float, 3>{sway, 0.5f, 0.0f});
        }
        ska.Bone(bone);
    }
    Testing::CctMotionDesc motion;
    motion.numFrames = kFrames;
    motion.skeletonFilterId = 9;
    motion.compression = 0;
    motion.data = ska.Build();
    Testing::CctNodeDesc play;
    play.motion = 0;
    Testing::CctNodeDesc tree;
    tree.type = 8;
    tree.info = {Testing::FloatBits(1.0f)};
    tree.children = {play};
    Testing::MotionBankDesc bank;
    bank.owner = id;
    bank.maxInstVars = 8;
    bank.motions.push_back(motion);
    bank.states.push_back({kState, tree});
    Testing::CctTransitionDesc rule;
    rule.fromStateId = -1;
    rule.toStateId = static_cast<std::int32_t>(Testing::CctNameHash(kState));
    rule.duration = 2.0f;
    bank.transitions.push_back(rule);
    return Testing::MotionBankWriter(bank).Asset();
}

cTime& GameClock() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline & 1]; }

struct BenchScene {
    std::vector<cRillFileIdentifier> ids;
    ChrCntl_ChrInfo_s* character = nullptr;
    KVPhysicsManager* physics = nullptr;
    std::vector<cHybridQuorvaneAnimatedLoopingEntity*> characters;
    std::vector<BenchBox*> boxes;
    // The plain loop's own.
    std::vector<ChrCntl_AnimViewInfo_s> views;
    std::vector<cVodezWriter*> writers;
    std::vector<cMatrix> placements;
    std::vector<cMatrix> bodies;
    std::vector<u32> advanced;
    std::vector<u32> written;
    s32 stateId = -1;
    Zeph::Allocator::IAllocator* runtimeHeap = nullptr;  // given back at the end

    bool Build();
    HybridSeed* Seed(u32 typeHash) {
        alignas(16) static u8 buffer[kHybridSeedBufferSize];
        auto* seed = reinterpret_cast<HybridSeed*>(buffer);
        return CreateHybridSeed(typeHash, seed) != nullptr ? seed : nullptr;
    }
    BenchBox* Box(const cVector& at, const cVector& size, f32 mass) {
        HybridSeed* seed = Seed(BenchBox::sInfo.mNameHash);
        auto* body = seed != nullptr ? static_cast<PluginSeedPhysics*>(PluginSeed(seed, ePLUGIN_PHYSICS)) : nullptr;
        if (body == nullptr) {
            return nullptr;
        }
        body->mPrimitiveType = BOX;
        body->mSize[0] = size.x;
        body->mSize[1] = size.y;
        body->mSize[2] = size.z;
        body->mMass = mass;
        body->mOriginAtBase = 0u;
        body->mStatic = mass == 0.0f ? 1u : 0u;
        cMatrix m;
        m.BuildIdentity();
        m.wa = at;
        seed->SetPosition(m);
        auto* box = static_cast<BenchBox*>(gHybridManager.HybridCreate(seed));
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        if (box != nullptr && mass != 0.0f) {
            box->mPhysics.m_ForceWaitForZoneLoad = false;
            box->mPhysics.Activate();
        }
        return box;
    }

    void StepOurs() {
        GameClock() += cTime(1);
        physics->StepWorld(0.0f);
        gHybridManager.SimUpdate(GameClock());
    }

    void StepPlain() {
        GameClock() += cTime(1);
        physics->StepWorld(0.0f);
        for (u32 i = 0; i < kProps; ++i) {
            boxes[i]->mPhysics.GetTransform(bodies[i]);
        }
        for (u32 c = 0; c < kCharacters; ++c) {
            ChrCntl_AnimViewInfo_s& view = views[c];
            if (ChrCntl_Extensions_AnimEnd(&view)) {
                ChrCntl_Extensions_TransitionToStateById(&view, stateId, true, false);
            }
            if (ChrCntl_Extensions_AdvanceAnimAndBuildMatrices(&view, kStep, nullptr, -1, nullptr)) {
                ++advanced[c];
            }
            void* current = nullptr;
            void* previous = nullptr;
            VODEZ::WriterUpdateGetPtrs(writers[c], current, previous, GameClock());
            if (current == nullptr) {
                continue;
            }
            auto* pose = static_cast<cSkinBones*>(current);
            pose->mCount = kBones;
            pose->mOrigin = placements[c];
            for (s32 b = 0; b < kBones; ++b) {
                cMatrix bone;
                std::memcpy(&bone, view.boneMatrices[b], sizeof bone);
                pose->mBones[b].Mul(bone, placements[c]);
            }
            if (previous != nullptr) {
                std::memcpy(previous, current, sizeof(cSkinBones));
            }
            ++written[c];
        }
    }
};

bool BenchScene::Build() {
    // Entities live in a stream buffer of their own.
    SAS::Stream& stream = SAS::Stream::msSingleton;
    stream.SetStreamBufferNum(1);
    stream.SetStreamBuffer(0, kEntityMemory, SAS::BUFFERTYPE_MAIN, nullptr);
    stream.Init();
    SAS::StreamBuffer* buffer = stream.GetStreamBuffer(SAS::StreamBufferId(0));
    buffer->mBufferBSS = buffer->mBuffer;
    buffer->mLengthBSS = kEntityMemory;
    buffer->mBufferBSS_AllocCurr = buffer->mBuffer;
    PlatformResource::SetCurrentContext(0);
    HybridRegisterTypeList();
    BenchBox::sInfo.Register();
    gHybridManager.PreInit(Morwel::GlobalAllocator::GetSingleton());
    Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
    Morwel::Clocks::Dispatcher::SetSimRate(kStep);
    GameClock() = cTime(1000);

    cModelInstanceManager::mSingleton.PreInit(Morwel::GlobalAllocator::GetSingleton());
    cModelPropManager::mSingleton.PreInit(Morwel::GlobalAllocator::GetSingleton());
    cModelSkinManager::mSingleton.PreInit(Morwel::GlobalAllocator::GetSingleton());
    cModelAssetManager::SetAssetLink(&gModelAssetLink);
    gModelAssetManager.Init();
    LoadAsset(SkinModel(), (std::string(kModel) + ".rpm").c_str(), "Zeph3", ids);

    Zeph::CCT::Initialise(nullptr);
    // The runtime's own heap holds about 150 views of 50 bones; the scene's 400 views (the plain loop's
    // too) take theirs from the main heap.
    runtimeHeap = Zeph::CCT::Character_GetAllocator();
    Zeph::CCT::Character_SetAllocator(Morwel::GlobalAllocator::GetSingleton());
    new Kettra::Framework::Animation::CCTDataManager(Zeph::CCT::Character_GetAllocator(), 16u);
    auto* rcb = static_cast<u8*>(LoadAsset(CharacterAsset(0xBE), (std::string(kCharacter) + ".rcb").c_str(), "RCB", ids));
    LoadAsset(BankAsset(0xBE), (std::string(kCharacter) + ".bnk").c_str(), "BNK", ids);
    character = reinterpret_cast<ChrCntl_ChrInfo_s*>(rcb + Kettra::Framework::Animation::CCTDataManager::kLoaderHeaderSize);

    KVS::ResetMessageSystem();
    KVS::CEventHandler::RegisterMsg(KVS::iMsgRunningPreTick, "iMsgRunningPreTick", nullptr);
    KVS::CEventHandler::RegisterMsg(KVS::iMsgRunningPostTick, "iMsgRunningPostTick", nullptr);
    physics = KVPhysicsManager_Open(1500.0f);
    if (physics == nullptr) {
        return false;
    }

    // The characters in a grid, the boxes in stacks of four beside them on a floor.
    static const char* state = nullptr;
    if (state == nullptr) {
        auto* text = static_cast<char*>(Morwel::GlobalAllocator::GetSingleton()->Alloc(16, "bench state", 0));
        std::strcpy(text, kState);
        state = text;
    }
    for (u32 c = 0; c < kCharacters; ++c) {
        HybridSeed* seed = Seed(gHybridQuorvaneAnimatedLoopingEntityInfo.mNameHash);
        if (seed == nullptr) {
            return false;
        }
        static_cast<HybridSeedQuorvaneAnimatedLoopingEntity*>(seed)->m_AnimationState = state;
        auto* skin = static_cast<PluginSeedRenderSkinned*>(PluginSeed(seed, ePLUGIN_RENDER_SKINNED));
        auto* animate = static_cast<PluginSeedAnimate*>(PluginSeed(seed, ePLUGIN_ANIMATE));
        if (skin == nullptr || animate == nullptr) {
            return false;
        }
        skin->mMeshName.Set(ResourceIdentifier{{FileHash((std::string(kModel) + ".rpm").c_str(), "Zeph3"), 0, 0, 0}});
        animate->mRcbFile.Set(ResourceIdentifier{{FileHash((std::string(kCharacter) + ".rcb").c_str(), "RCB"), 0, 0, 0}});
        cMatrix m;
        m.BuildIdentity();
        m.wa = cVector(3.0f * static_cast<f32>(c % 20), 0.0f, 3.0f * static_cast<f32>(c / 20), 1.0f);
        seed->SetPosition(m);
        auto* entity = static_cast<cHybridQuorvaneAnimatedLoopingEntity*>(gHybridManager.HybridCreate(seed));
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        if (entity == nullptr) {
            return false;
        }
        characters.push_back(entity);
        placements.push_back(m);
    }
    if (Box(cVector(30.0f, -0.5f, 30.0f, 1.0f), cVector(100.0f, 1.0f, 100.0f, 0.0f), 0.0f) == nullptr) {
        return false;
    }
    for (u32 i = 0; i < kProps; ++i) {
        const f32 x = -10.0f - 2.0f * static_cast<f32>(i / 4 % 10);
        const f32 z = 2.0f * static_cast<f32>(i / 40);
        BenchBox* box = Box(cVector(x, 0.25f + 0.5f * static_cast<f32>(i % 4), z, 1.0f), cVector(0.5f, 0.5f, 0.5f, 0.0f), 1.0f);
        if (box == nullptr) {
            return false;
        }
        boxes.push_back(box);
    }
    // The first steps make each character's view and start its state.
    for (int i = 0; i < 3; ++i) {
        StepOurs();
    }
    for (cHybridQuorvaneAnimatedLoopingEntity* entity : characters) {
        if (entity->m_Animate.GetView() == nullptr || entity->m_Animate.IsAnimationComplete()) {
            std::printf("plugin_scene_bench: a character has no running view\n");
            return false;
        }
    }

    views.resize(kCharacters);
    bodies.resize(kProps);
    advanced.assign(kCharacters, 0);
    written.assign(kCharacters, 0);
    stateId = static_cast<s32>(Testing::CctNameHash(kState));
    for (u32 c = 0; c < kCharacters; ++c) {
        CCTUtils::SetupAnimViewInfo(&views[c], character, nullptr, nullptr, kBones);
        if (!ChrCntl_Extensions_SetToStateById(&views[c], stateId)) {
            std::printf("plugin_scene_bench: the plain loop's view has no state\n");
            return false;
        }
        // The same channel variable the character's skin reads: the writes cost the same on both sides.
        cVodezWriter* writer = characters[c]->m_RenderSkinned.mSkinnedMesh.m_Bones.m_pWriter;
        if (writer == nullptr) {
            std::printf("plugin_scene_bench: a character's skin has no pose variable\n");
            return false;
        }
        writers.push_back(writer);
    }
    return true;
}

// What ours must have done in a sample of `runs`: every view advanced and every pose pushed once a run,
// every box entity standing on its body.
struct OurCounts {
    PluginAnimateCounters before;
    std::string Check(const BenchScene& scene, u64 runs) const {
        const PluginAnimateCounters& now = PluginAnimate::ms_Counters;
        if (now.mStepsAdvanced - before.mStepsAdvanced != kCharacters * runs) {
            return "views advanced " + std::to_string(now.mStepsAdvanced - before.mStepsAdvanced) + " times in " +
                   std::to_string(runs) + " runs";
        }
        if (now.mBonesPushed - before.mBonesPushed != kCharacters * kBones * runs) {
            return "bones pushed " + std::to_string(now.mBonesPushed - before.mBonesPushed);
        }
        if (now.mStepsCulled != before.mStepsCulled) {
            return "characters were culled";
        }
        for (BenchBox* box : scene.boxes) {
            cMatrix body;
            box->mPhysics.GetTransform(body);
            if (body.wa.x != box->mPosition.wa.x || body.wa.y != box->mPosition.wa.y || body.wa.z != box->mPosition.wa.z) {
                return "a box entity is not on its body";
            }
        }
        return {};
    }
};

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    SAS::RillAssetManagerResetForTests();
    Testing::RenderFrameworkHarness harness;
    BenchScene scene;
    if (!scene.Build()) {
        std::printf("plugin_scene_bench: the scene could not be built\n");
        if (scene.runtimeHeap != nullptr) {
            Zeph::CCT::Character_SetAllocator(scene.runtimeHeap);
        }
        return 1;
    }
    OurCounts ours;
    std::vector<u32> advancedBefore, writtenBefore;
    const Bench::Side manager{"entity manager", [&] { scene.StepOurs(); },
                              [&] { ours.before = PluginAnimate::ms_Counters; },
                              [&](u64 runs) { return ours.Check(scene, runs); }};
    const Bench::Side plain{"plain loop", [&] { scene.StepPlain(); },
                            [&] {
                                advancedBefore = scene.advanced;
                                writtenBefore = scene.written;
                            },
                            [&](u64 runs) -> std::string {
                                for (u32 c = 0; c < kCharacters; ++c) {
                                    if (scene.advanced[c] - advancedBefore[c] != runs || scene.written[c] - writtenBefore[c] != runs) {
                                        return "view " + std::to_string(c) + " was not advanced and written once a run (" +
                                               std::to_string(scene.advanced[c] - advancedBefore[c]) + " advances, " +
                                               std::to_string(scene.written[c] - writtenBefore[c]) + " writes in " +
                                               std::to_string(runs) + " runs)";
                                    }
                                }
                                for (u32 i = 0; i < kProps; ++i) {
                                    cMatrix body;
                                    scene.boxes[i]->mPhysics.GetTransform(body);
                                    if (body.wa.x != scene.bodies[i].wa.x || body.wa.y != scene.bodies[i].wa.y ||
                                        body.wa.z != scene.bodies[i].wa.z) {
                                        return "body " + std::to_string(i) + " was not copied after the world's step";
                                    }
                                }
                                return {};
                            }};
    const std::string title = std::to_string(kCharacters) + " characters of " + std::to_string(kBones) + " bones and " +
                               std::to_string(kProps) + " boxes, one logic step";
    const bool ok = Bench::Compare(title, manager, plain, Bench::Ratio::kOurTime, options).ok;
    Zeph::CCT::Character_SetAllocator(scene.runtimeHeap);
    return ok ? 0 : 1;
}
