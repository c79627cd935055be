// A scene of entities stepped through the entity manager against a plain loop doing the same work over
// arrays. 136 characters, each a looping animated entity of the program (skinned render and animation
// plugins) wearing a skin of a 50-bone model and posed by a 50-bone character whose one state of 30
// frames restarts, blended, whenever it ends; 14 agents (the agent manager's every slot), seated clones
// of the same skin and character walking that state in a loop through their agent animation players,
// the first four driven by controllers 0 to 3 whose game records hold a stick; 48 hanging cloths of the
// same skin and character on a still state, furled from the start, each with a verlet set of 16
// particles on its bones; 200 boxes with physics plugins on a static floor. The render heap holds the
// poses of about 200 such skins, so the characters (200 before) made room for the agents and cloths.
// Ours, one 25 Hz logic step: the physics world's step, then the manager's physics pass and every
// entity's per-step plugins. The plain loop: the same world step, the body transforms copied into an
// array of matrices; for 198 views of the same character of its own (one per character, agent and
// cloth) the same runtime advance (restarting the state by the same blended transition at its end) and
// the same pose write, into the skins' own pose variables, placed by the entity's matrix; for 14 agent
// interfaces of its own on the same controllers the same controller read, input mask and agent message;
// for each cloth the same furl step against a plain pair of corner particles. Both sides advance the
// game clock by one step per run.
// Checks (untimed): every run of ours advanced every view once, pushed 50 bones for each, set both
// corner overrides of every cloth, left the driven agents moving by their sticks (by hand: with no
// camera the agents look down z, so a stick 0.8 right and 0.6 up moves along (-0.8, 0, 0.6) at speed
// 1), the others still, and every box entity on its body; every run of the plain loop advanced every
// view once, wrote every pose, moved its agents the same way, set both overrides of every cloth and
// copied every body.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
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
#include "hybrids/HybridHangingCloth.h"
#include "hybrids/HybridSittingClone.h"
#include "hybrids/Quorvane/HybridQuorvaneProps.h"
#include "input/InputManager.h"
#include "kettra_framework/framework/toolkits/animation/CCTDataManager.h"
#include "kettra_rt_cct/CCTRuntime.h"
#include "kettra_rt_cct/ChrCntlInstance.h"
#include "physics/KVPhysicsManager.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/agent_manager/AgentManager.h"
#include "plugins/physics/PluginPhysics.h"
#include "plugins/render/PluginRender.h"
#include "presentation/AnimManager/CCTUtils.h"
#include "testing/cct_writers.h"
#include "testing/model_file_writer.h"
#include "testing/render_framework_harness.h"
#include "testing/ska_writer.h"
#include "testing/verlet_bank_writer.h"
#include "verlet/VerletData.h"

namespace {

constexpr u32 kCharacters = 136;
constexpr u32 kProps = 200;
constexpr u32 kAgents = AgentManager::kSlots;
constexpr u32 kDrivenAgents = 4;
constexpr u32 kCloths = 48;
constexpr u32 kClothParticles = 16;
constexpr u32 kViews = kCharacters + kAgents + kCloths;
constexpr s32 kBones = 50;
constexpr int kFrames = 30;
constexpr f32 kStep = 0.04f;
constexpr u32 kEntityMemory = 8u << 20;
constexpr const char* kModel = "bench_skin";
constexpr const char* kCharacter = "bench_character";
constexpr const char* kState = "Stride";
constexpr const char* kClothBank = "bench_cloth";
// The stick of every driven controller, 0.6 up and 0.8 right, as the input manager leaves it in the game
// record (up is negative).
constexpr f32 kStickUpDown = -0.6f;
constexpr f32 kStickLeftRight = 0.8f;
constexpr s32 kParent(s32 bone) { return bone == 0 ? -1 : (bone - 1) / 2; }

// The cloths hang their crest and corners on bones 5, 6 and 11, so those carry the cloth's names.
std::string BoneName(s32 b) {
    switch (b) {
        case 5:
            return cHybridHangingCloth::kCrestBone;
        case 6:
            return cHybridHangingCloth::kCornerBoneA;
        case 11:
            return cHybridHangingCloth::kCornerBoneB;
        default:
            return "bone" + std::to_string(b);
    }
}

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
    // The cloths' still state plays the same motion.
    for (const char* state : {kState, cHybridHangingCloth::kStaticAnimation}) {
        bank.states.push_back({state, tree});
        Testing::CctTransitionDesc rule;
        rule.fromStateId = -1;
        rule.toStateId = static_cast<std::int32_t>(Testing::CctNameHash(state));
        rule.duration = 2.0f;
        bank.transitions.push_back(rule);
    }
    return Testing::MotionBankWriter(bank).Asset();
}

// A cloth of 16 particles hanging in a chain on bones 0 to 15, the first held to its bone.
std::vector<u8> ClothBank() {
    Testing::VerletBankWriter cloth;
    for (u32 p = 0; p < kClothParticles; ++p) {
        cloth.Particle({0, 0, p, p == 0 ? 1.0f : 0.2f});
    }
    for (u32 p = 1; p < kClothParticles; ++p) {
        cloth.Edge({2, static_cast<std::uint8_t>(p - 1), static_cast<std::uint8_t>(p), 0, 0.0f, 0.5f});
    }
    return cloth.Build();
}

// The plain loop's cloth: the world places of its two corner particles and the overrides it is given.
struct PlainCorners {
    s32 bones[2] = {-1, -1};
    cVector positions[2];
    cMatrix pins[2];
    f32 weights[2] = {};
    u32 overrides = 0;

    const cVector& GetCurrentPositionWS(s32 bone) const { return positions[bone == bones[0] ? 0 : 1]; }
    void SetParticleOverride(s32 bone, const cMatrix& m, f32 weight) {
        const int c = bone == bones[0] ? 0 : 1;
        pins[c] = m;
        weights[c] = weight;
        ++overrides;
    }
};

// An agent record that moves as the driven sticks say (or not at all when `driven` is false).
std::string CheckAgentRecord(const AgentInputData& input, bool driven) {
    const f32 speed = driven ? 1.0f : 0.0f;
    // With no camera the look is z; right of it is -x (the look crossed with up); the stick's up is the look.
    const cVector direction = driven ? cVector(-kStickLeftRight, 0.0f, -kStickUpDown, 0.0f) : cVector(0.0f, 0.0f, 0.0f, 0.0f);
    if (std::fabs(input.MoveSpeed - speed) > 1e-5f || std::fabs(input.MoveDirection.x - direction.x) > 1e-5f ||
        input.MoveDirection.y != 0.0f || std::fabs(input.MoveDirection.z - direction.z) > 1e-5f) {
        return "an agent moves at " + std::to_string(input.MoveSpeed) + " along (" + std::to_string(input.MoveDirection.x) +
               ", " + std::to_string(input.MoveDirection.y) + ", " + std::to_string(input.MoveDirection.z) + ")";
    }
    return {};
}

cTime& GameClock() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline & 1]; }

struct BenchScene {
    std::vector<cRillFileIdentifier> ids;
    ChrCntl_ChrInfo_s* character = nullptr;
    KVPhysicsManager* physics = nullptr;
    std::vector<cHybridQuorvaneAnimatedLoopingEntity*> characters;
    std::unique_ptr<AgentManager> agentManager;
    std::vector<cHybridSittingClone*> agents;
    std::vector<cHybridHangingCloth*> cloths;
    std::vector<BenchBox*> boxes;
    // The plain loop's own.
    std::vector<ChrCntl_AnimViewInfo_s> views;
    std::vector<cVodezWriter*> writers;
    std::vector<cMatrix> placements;
    std::vector<cMatrix> bodies;
    std::vector<u32> advanced;
    std::vector<u32> written;
    std::vector<s32> viewStates;  // the state each view restarts at its end
    std::vector<AgentInterface> plainAgents;
    std::vector<u32> plainAgentSteps;
    std::vector<PlainCorners> plainCloths;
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
        for (u32 a = 0; a < kAgents; ++a) {
            AgentInputData& input = *plainAgents[a].PollForAgentInput();
            PluginAgent::MaskInput(input, agents[a]->m_Agent.m_IgnoreInput, agents[a]->mPosition.za);
            AgentMessageData message(input);
            message.m_ConstrainedInputDirection = input.MoveDirection;
            message.m_ConstrainedInputSpeed = input.MoveSpeed;
            Bench::KeepAlive(&message);
            ++plainAgentSteps[a];
        }
        for (u32 c = 0; c < kCloths; ++c) {
            cloths[c]->UpdateFurlWith(plainCloths[c], GameClock());
        }
        for (u32 c = 0; c < kViews; ++c) {
            ChrCntl_AnimViewInfo_s& view = views[c];
            if (ChrCntl_Extensions_AnimEnd(&view)) {
                ChrCntl_Extensions_TransitionToStateById(&view, viewStates[c], true, false);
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
    VerletAssetHandlers_Init();
    LoadAsset(ClothBank(), (std::string(kClothBank) + ".vlt").c_str(), "VLT", ids);
    character = reinterpret_cast<ChrCntl_ChrInfo_s*>(rcb + Kettra::Framework::Animation::CCTDataManager::kLoaderHeaderSize);

    KVS::ResetMessageSystem();
    KVS::CEventHandler::RegisterMsg(KVS::iMsgRunningPreTick, "iMsgRunningPreTick", nullptr);
    KVS::CEventHandler::RegisterMsg(KVS::iMsgRunningPostTick, "iMsgRunningPostTick", nullptr);
    physics = KVPhysicsManager_Open(1500.0f);
    if (physics == nullptr) {
        return false;
    }
    agentManager = std::make_unique<AgentManager>();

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
    // The agents in a row behind the characters, the cloths in a grid beside them.
    const auto skinned = [](HybridSeed* seed) {
        auto* skin = static_cast<PluginSeedRenderSkinned*>(PluginSeed(seed, ePLUGIN_RENDER_SKINNED));
        auto* animate = static_cast<PluginSeedAnimate*>(PluginSeed(seed, ePLUGIN_ANIMATE));
        if (skin == nullptr || animate == nullptr) {
            return false;
        }
        skin->mMeshName.Set(ResourceIdentifier{{FileHash((std::string(kModel) + ".rpm").c_str(), "Zeph3"), 0, 0, 0}});
        animate->mRcbFile.Set(ResourceIdentifier{{FileHash((std::string(kCharacter) + ".rcb").c_str(), "RCB"), 0, 0, 0}});
        return true;
    };
    for (u32 a = 0; a < kAgents; ++a) {
        HybridSeed* seed = Seed(gHybridSittingCloneInfo.mNameHash);
        if (seed == nullptr || !skinned(seed)) {
            return false;
        }
        auto* body = static_cast<PluginSeedPhysics*>(PluginSeed(seed, ePLUGIN_PHYSICS));
        auto* agent = static_cast<PluginSeedAgent*>(PluginSeed(seed, ePLUGIN_AGENT));
        if (body == nullptr || agent == nullptr) {
            return false;
        }
        body->mPrimitiveType = OFF;  // no body: the agent stands where it is placed
        agent->mPlayerControllable = 1u;
        cMatrix m;
        m.BuildIdentity();
        m.wa = cVector(3.0f * static_cast<f32>(a), 0.0f, 33.0f, 1.0f);
        seed->SetPosition(m);
        auto* entity = static_cast<cHybridSittingClone*>(gHybridManager.HybridCreate(seed));
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        if (entity == nullptr || entity->m_Agent.m_pAgentInterface == nullptr) {
            return false;
        }
        agents.push_back(entity);
        placements.push_back(m);
    }
    for (u32 c = 0; c < kCloths; ++c) {
        HybridSeed* seed = Seed(gHybridHangingClothInfo.mNameHash);
        if (seed == nullptr || !skinned(seed)) {
            return false;
        }
        auto* verlet = static_cast<PluginSeedVerlet*>(PluginSeed(seed, ePLUGIN_VERLET));
        if (verlet == nullptr) {
            return false;
        }
        static_cast<cHybridHangingClothSeed*>(seed)->m_StartFurled = 1u;
        verlet->mVerletFileName.Set(ResourceIdentifier{{FileHash((std::string(kClothBank) + ".vlt").c_str(), "VLT"), 0, 0, 0}});
        cMatrix m;
        m.BuildRotateY(0.37f * static_cast<f32>(c));
        m.wa = cVector(62.0f + 3.0f * static_cast<f32>(c % 8), 2.0f, 3.0f * static_cast<f32>(c / 8), 1.0f);
        seed->SetPosition(m);
        auto* entity = static_cast<cHybridHangingCloth*>(gHybridManager.HybridCreate(seed));
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        if (entity == nullptr) {
            return false;
        }
        cloths.push_back(entity);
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
    // The first steps make each entity's view, start the characters' and the cloths' states and make the
    // cloths' verlet sets (furled from the first step); then the driven agents take their controllers and
    // every agent asks its player for the looping walk, which its next step starts.
    for (int i = 0; i < 3; ++i) {
        StepOurs();
    }
    for (u32 a = 0; a < kAgents; ++a) {
        AgentInterface& agent = *agents[a]->m_Agent.m_pAgentInterface;
        if (agents[a]->m_Animate.GetView() == nullptr || (a < kDrivenAgents && !agent.AttachPlayerController(static_cast<s32>(a))) ||
            !agents[a]->m_AgentAnimPlayer.PlayAnimByName(kState, true, false, false, nullptr)) {
            std::printf("plugin_scene_bench: an agent cannot walk\n");
            return false;
        }
    }
    for (u32 c = 0; c < kDrivenAgents; ++c) {
        InputManager::mGameStruct[c].MoveUpDown = kStickUpDown;
        InputManager::mGameStruct[c].MoveLeftRight = kStickLeftRight;
    }
    StepOurs();
    bool running = true;
    for (cHybridQuorvaneAnimatedLoopingEntity* entity : characters) {
        running = running && entity->m_Animate.GetView() != nullptr && !entity->m_Animate.IsAnimationComplete();
    }
    for (cHybridSittingClone* agent : agents) {
        running = running && agent->m_AgentAnimPlayer.m_PlayingAnim && !agent->m_Animate.IsAnimationComplete();
    }
    for (cHybridHangingCloth* cloth : cloths) {
        running = running && cloth->m_Animate.GetView() != nullptr && cloth->m_Animate.m_CurrentAnimation != -1 &&
                  cloth->m_FurlState != cHybridHangingCloth::UNFURLED && cloth->m_BoneIndexCornerA >= 0 &&
                  cloth->m_BoneIndexCornerB >= 0 && cloth->m_Verlet.m_VerletSet[0].m_pVerlet != nullptr;
    }
    if (!running) {
        std::printf("plugin_scene_bench: a character, agent or cloth has no running view, walk or furl\n");
        return false;
    }

    views.resize(kViews);
    bodies.resize(kProps);
    advanced.assign(kViews, 0);
    written.assign(kViews, 0);
    stateId = static_cast<s32>(Testing::CctNameHash(kState));
    const s32 stillId = static_cast<s32>(Testing::CctNameHash(cHybridHangingCloth::kStaticAnimation));
    for (u32 c = 0; c < kViews; ++c) {
        viewStates.push_back(c < kCharacters + kAgents ? stateId : stillId);
        CCTUtils::SetupAnimViewInfo(&views[c], character, nullptr, nullptr, kBones);
        if (!ChrCntl_Extensions_SetToStateById(&views[c], viewStates[c])) {
            std::printf("plugin_scene_bench: the plain loop's view has no state\n");
            return false;
        }
        // The same channel variable the entity's skin reads: the writes cost the same on both sides.
        const PluginRenderSkinned& skin = c < kCharacters            ? characters[c]->m_RenderSkinned
                                          : c < kCharacters + kAgents ? agents[c - kCharacters]->m_RenderSkinned
                                                                      : cloths[c - kCharacters - kAgents]->m_RenderSkinned;
        cVodezWriter* writer = skin.mSkinnedMesh.m_Bones.m_pWriter;
        if (writer == nullptr) {
            std::printf("plugin_scene_bench: an entity's skin has no pose variable %u\n", c);
            return false;
        }
        writers.push_back(writer);
    }
    plainAgents.resize(kAgents);
    plainAgentSteps.assign(kAgents, 0);
    for (u32 a = 0; a < kAgents; ++a) {
        HybridRef ref;
        ref.Register(agents[a]);
        plainAgents[a].Init(ref, true);
        if (a < kDrivenAgents) {
            plainAgents[a].AttachPlayerController(static_cast<s32>(a));
        }
    }
    plainCloths.resize(kCloths);
    for (u32 c = 0; c < kCloths; ++c) {
        PlainCorners& corners = plainCloths[c];
        corners.bones[0] = cloths[c]->m_BoneIndexCornerA;
        corners.bones[1] = cloths[c]->m_BoneIndexCornerB;
        for (int k = 0; k < 2; ++k) {
            corners.positions[k] = cloths[c]->m_Verlet.GetCurrentPositionWS(corners.bones[k]);
        }
    }
    return true;
}

// What ours must have done in a sample of `runs`: every view advanced and every pose pushed once a run,
// every box entity standing on its body.
struct OurCounts {
    PluginAnimateCounters before;
    u32 overridesBefore = 0;
    std::string Check(const BenchScene& scene, u64 runs) const {
        const PluginAnimateCounters& now = PluginAnimate::ms_Counters;
        if (now.mStepsAdvanced - before.mStepsAdvanced != kViews * runs) {
            return "views advanced " + std::to_string(now.mStepsAdvanced - before.mStepsAdvanced) + " times in " +
                   std::to_string(runs) + " runs";
        }
        if (now.mBonesPushed - before.mBonesPushed != kViews * kBones * runs) {
            return "bones pushed " + std::to_string(now.mBonesPushed - before.mBonesPushed);
        }
        if (cHybridHangingCloth::ms_Counters.mOverridesSet - overridesBefore != 2 * kCloths * runs) {
            return "cloth overrides set " + std::to_string(cHybridHangingCloth::ms_Counters.mOverridesSet - overridesBefore);
        }
        for (u32 a = 0; a < kAgents; ++a) {
            const std::string wrong = CheckAgentRecord(scene.agents[a]->m_Agent.m_pAgentInterface->m_InputData, a < kDrivenAgents);
            if (!wrong.empty()) {
                return wrong;
            }
            if (!scene.agents[a]->m_AgentAnimPlayer.m_PlayingAnim) {
                return "an agent stopped walking";
            }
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

// The runtime's heap goes back, and the runtime forgets its banks and its pool of transition blocks:
// they live in console memory that the harness takes back, and the pool would free its blocks there at
// the process's exit.
void ReleaseRuntime(const BenchScene& scene) {
    if (scene.runtimeHeap != nullptr) {
        Zeph::CCT::Character_SetAllocator(scene.runtimeHeap);
    }
    Zeph::CCT::ResetForTests();
}

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    SAS::RillAssetManagerResetForTests();
    Testing::RenderFrameworkHarness harness;
    BenchScene scene;
    if (!scene.Build()) {
        std::printf("plugin_scene_bench: the scene could not be built\n");
        ReleaseRuntime(scene);
        return 1;
    }
    OurCounts ours;
    std::vector<u32> advancedBefore, writtenBefore, agentStepsBefore, overridesBefore;
    const Bench::Side manager{"entity manager", [&] { scene.StepOurs(); },
                              [&] {
                                  ours.before = PluginAnimate::ms_Counters;
                                  ours.overridesBefore = cHybridHangingCloth::ms_Counters.mOverridesSet;
                              },
                              [&](u64 runs) { return ours.Check(scene, runs); }};
    const Bench::Side plain{"plain loop", [&] { scene.StepPlain(); },
                            [&] {
                                advancedBefore = scene.advanced;
                                writtenBefore = scene.written;
                                agentStepsBefore = scene.plainAgentSteps;
                                overridesBefore.clear();
                                for (const PlainCorners& corners : scene.plainCloths) {
                                    overridesBefore.push_back(corners.overrides);
                                }
                            },
                            [&](u64 runs) -> std::string {
                                for (u32 a = 0; a < kAgents; ++a) {
                                    if (scene.plainAgentSteps[a] - agentStepsBefore[a] != runs) {
                                        return "agent " + std::to_string(a) + " was not read once a run";
                                    }
                                    const std::string wrong = CheckAgentRecord(scene.plainAgents[a].m_InputData, a < kDrivenAgents);
                                    if (!wrong.empty()) {
                                        return wrong;
                                    }
                                }
                                for (u32 c = 0; c < kCloths; ++c) {
                                    if (scene.plainCloths[c].overrides - overridesBefore[c] != 2 * runs) {
                                        return "cloth " + std::to_string(c) + " did not set both overrides once a run";
                                    }
                                }
                                for (u32 c = 0; c < kViews; ++c) {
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
    const std::string title = std::to_string(kCharacters) + " characters of " + std::to_string(kBones) + " bones, " +
                              std::to_string(kAgents) + " agents, " + std::to_string(kCloths) + " cloths and " +
                              std::to_string(kProps) + " boxes, one logic step";
    const bool ok = Bench::Compare(title, manager, plain, Bench::Ratio::kOurTime, options).ok;
    ReleaseRuntime(scene);
    return ok ? 0 : 1;
}
