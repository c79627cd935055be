// Animated characters stepped at the 25 Hz logic rate, against the real-time budget of 200 characters
// a core: 50-bone characters whose states blend motions of different lengths, choose at random and
// cross-fade inside a Transition node, with motions in all four forms (raw, Tricky, Stannock and SKA),
// moving between states by rule when each ends. One iteration steps every character once and builds
// its bone matrices; the budget side spins for 40 ms / 200 per character. The ratio is the budget over
// our time (1 or more meets the target); the characters a core keeps in real time follow from it.
// After every sample each character must have produced its frame and finite matrices.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_times.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "kettra_rt_cct/CCTRuntime.h"
#include "kettra_rt_cct/ChrCntlInstance.h"
#include "platform/console_memory.h"
#include "testing/cct_writers.h"
#include "testing/motion_writers.h"
#include "testing/ska_writer.h"

namespace {

constexpr int kBones = 50;
constexpr int kCharacters = 64;
constexpr f32 kStep = 0.04f;
constexpr double kBudgetSeconds = 0.04 / 200.0;

std::vector<u8> RawMotion(int frames) {
    Testing::RawMotionWriter writer{u8(kBones)};
    for (int f = 0; f < frames; ++f) {
        std::vector<Testing::RawBone> pose(static_cast<std::size_t>(kBones));
        for (int i = 0; i < kBones; ++i) {
            const float a = 0.01f * float(f + i);
            pose[std::size_t(i)].rotation = {std::sin(a), 0.0f, 0.0f, std::cos(a)};
            pose[std::size_t(i)].translation = {float(i == 0 ? f : 1), 0.0f, 0.0f};
        }
        writer.Frame(pose);
    }
    return writer.Build();
}

std::vector<u8> TrickyMotion(int frames) {
    Testing::TrickyWriter writer;
    for (int i = 0; i < kBones; ++i) {
        writer.Poly(u32(frames), {0.001f, 0.0f}).Zero().Zero().One();
        writer.Poly(u32(frames), {1.0f, 0.0f}).Constant(float(i)).Zero();
        writer.One().One().One();
    }
    return writer.Build();
}

std::vector<u8> StannockMotion(int frames) {
    Testing::StannockWriter writer;
    for (int i = 0; i < kBones; ++i) writer.VecZero().One().VecPoly(u32(frames), {{1.0f, 0.0f, 0.5f}, {0.0f, float(i), 0.0f}});
    return writer.Build();
}

std::vector<u8> SkaMotion(int frames) {
    Testing::SkaWriter writer(Testing::SkaWriter::Generation::Newer, frames);
    for (int i = 0; i < kBones; ++i) {
        Testing::SkaBone bone;
        bone.rotation = Testing::SkaBone::Rotation::StaticEuler;
        bone.rotationBase = {i * 10, 0, 0, 0};
        bone.translation = Testing::SkaBone::Translation::Float;
        for (int f = 0; f < frames; ++f) bone.floatFrames.push_back({float(f), float(i), 0.0f});
        writer.Bone(bone);
    }
    return writer.Build();
}

Testing::CctNodeDesc Motion(int m) {
    Testing::CctNodeDesc node;
    node.motion = m;
    return node;
}

Testing::CctNodeDesc Node(u8 type, std::vector<Testing::CctNodeDesc> children, std::vector<u32> info = {}) {
    Testing::CctNodeDesc node;
    node.type = type;
    node.children = std::move(children);
    node.info = std::move(info);
    return node;
}

void NumberSlots(Testing::CctNodeDesc& node, int& next) {
    for (Testing::CctNodeDesc& child : node.children) NumberSlots(child, next);
    node.numFramesInstVarIndex = s16(next++);
}

u8* Place(const std::vector<u8>& blob) {
    const Zeph::TagValuePair alignment(Zeph::kTagAlignment, 16u);
    auto* block = static_cast<u8*>(Morwel::GlobalAllocator::GetSingleton()->Alloc(u32(blob.size()), alignment));
    std::memcpy(block, blob.data(), blob.size());
    return block;
}

struct Scene {
    ChrCntl_ChrInfo_s* character = nullptr;
    std::vector<ChrCntl_AnimViewInfo_s> instances = std::vector<ChrCntl_AnimViewInfo_s>(kCharacters);
    std::vector<f32> matrices = std::vector<f32>(std::size_t(kCharacters) * kBones * 16);
    u32 failures = 0;

    bool Build() {
        Zeph::CCT::ResetForTests();
        Morwel::GlobalAllocator::ResetForTests();
        Platform::ConsoleMemoryReset();
        if (!Zeph::CCT::Initialise(nullptr)) return false;
        Testing::CharacterDesc desc;
        desc.nameId = 0xB0;
        Testing::CharacterDesc::Skeleton skeleton;
        for (int i = 0; i < kBones; ++i) skeleton.bones.push_back({"bone" + std::to_string(i), i == 0 ? -1 : (i - 1) / 2, 0, 0, 1});
        desc.skeletons.push_back(skeleton);
        desc.filters = {{9, kBones, {}}};
        const std::vector<u8> characterBlob = Testing::CharacterWriter(desc).Build();
        character = reinterpret_cast<ChrCntl_ChrInfo_s*>(Place(characterBlob));
        if (Character_HookUpPointers(character, u32(characterBlob.size())) != 1 ||
            !Zeph::CCT::Character_Init(character, Zeph::CCT::Character_GetAllocator())) {
            return false;
        }
        Testing::MotionBankDesc bank;
        bank.owner = 0xB0;
        bank.sourceCharNameId = 0x1B0;
        const std::vector<std::pair<s32, std::vector<u8>>> forms = {
            {CHRCNTL_COMPRESSION_NONE, RawMotion(60)}, {CHRCNTL_COMPRESSION_TRICKY, TrickyMotion(40)},
            {CHRCNTL_COMPRESSION_STANNOCK, StannockMotion(50)}, {CHRCNTL_COMPRESSION_SKA, SkaMotion(45)}};
        const int lengths[] = {60, 40, 50, 45};
        for (std::size_t m = 0; m < forms.size(); ++m) {
            Testing::CctMotionDesc motion;
            motion.id = int(m) + 1;
            motion.numFrames = lengths[m];
            motion.compression = forms[m].first;
            motion.skeletonFilterId = 9;
            motion.gameMovementBone = 0;
            motion.gameMovementFlags = CHRCNTL_GM_TRANS_X;
            motion.data = forms[m].second;
            bank.motions.push_back(motion);
        }
        const auto weighted = [](Testing::CctNodeDesc node, float weight) {
            node.childInfo = {Testing::FloatBits(weight)};
            return node;
        };
        std::vector<Testing::CctNodeDesc> trees = {
            Node(CHRCNTL_NODE_SCALE, {Node(CHRCNTL_NODE_BLEND, {Motion(0), Motion(1)}, {Testing::FloatBits(0.3f)})},
                 {Testing::FloatBits(1.0f)}),
            Node(CHRCNTL_NODE_SCALE,
                 {Node(CHRCNTL_NODE_RANDOM_SELECT, {weighted(Motion(2), 1.0f), weighted(Motion(3), 2.0f)},
                       {100, 0, Testing::FloatBits(8.0f)})},
                 {Testing::FloatBits(1.0f)}),
            Node(CHRCNTL_NODE_TRANSITION,
                 {Motion(0), Node(CHRCNTL_NODE_BLEND, {Motion(3), Motion(2)}, {Testing::FloatBits(0.5f)})},
                 {Testing::FloatBits(5.0f), Testing::FloatBits(10.0f), 0, 0, 0}),
        };
        for (std::size_t s = 0; s < trees.size(); ++s) {
            int next = 0;
            NumberSlots(trees[s], next);
            bank.states.push_back({"state" + std::to_string(s), trees[s]});
        }
        for (int s = 0; s < 3; ++s) {
            Testing::CctTransitionDesc rule;
            rule.fromStateId = s32(Testing::CctNameHash("state" + std::to_string(s)));
            rule.toStateId = s32(Testing::CctNameHash("state" + std::to_string((s + 1) % 3)));
            rule.onEventIndex = -2;
            rule.endFrame = 1000.0f;
            rule.duration = 8.0f;
            bank.transitions.push_back(rule);
        }
        const std::vector<u8> bankBlob = Testing::MotionBankWriter(bank).Build();
        auto* header = reinterpret_cast<ChrCntl_MotionBankHeader_s*>(Place(bankBlob));
        if (ChrCntl_Motion_HookUpBankPointers(header, u32(bankBlob.size())) != 1 ||
            !Character_RegisterMotionBank(header, character)) {
            return false;
        }
        for (int c = 0; c < kCharacters; ++c) {
            ChrCntl_AnimViewInfo_s& view = instances[std::size_t(c)];
            if (Character_InitAnimViewInfo(&view, nullptr, character) != 1) return false;
            view.boneMatrices = reinterpret_cast<f32(*)[4][4]>(&matrices[std::size_t(c) * kBones * 16]);
            ChrCntl_Extensions_SetToStateById(&view, s32(Testing::CctNameHash("state" + std::to_string(c % 3))));
            view.flags &= ~CHRCNTL_VIEWFLAG_NO_AUTO_TRANSITIONS;
            // Characters at different phases, as in a crowd.
            for (int s = 0; s < c % 17; ++s) ChrCntl_Extensions_AdvanceAnimAndBuildMatrices(&view, kStep, nullptr, -1, nullptr);
        }
        return true;
    }

    void StepAll() {
        for (ChrCntl_AnimViewInfo_s& view : instances) {
            if (!ChrCntl_Extensions_AdvanceAnimAndBuildMatrices(&view, kStep, nullptr, -1, nullptr)) ++failures;
        }
        Bench::KeepAlive(matrices.data());
    }
};

void Spin(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    Scene scene;
    if (!scene.Build()) {
        std::printf("cct_step_bench: the scene could not be built\n");
        return 1;
    }
    Bench::Side ours{"step", [&] { scene.StepAll(); }, [&] { scene.failures = 0; },
                     [&](std::uint64_t) -> std::string {
                         if (scene.failures != 0) return std::to_string(scene.failures) + " steps gave no frame";
                         for (f32 v : scene.matrices) {
                             if (!std::isfinite(v)) return "a bone matrix is not finite";
                         }
                         return {};
                     }};
    Bench::Side budget{"budget", [] { Spin(kBudgetSeconds * kCharacters); }};
    const std::string title = "cct step: " + std::to_string(kCharacters) + " characters of " + std::to_string(kBones) +
                              " bones, one 25 Hz step (budget: 200 characters a core)";
    const Bench::Result result = Bench::Compare(title, ours, budget, Bench::Ratio::kThroughput, options);
    if (result.ok) {
        const double perCharacter = result.ourSeconds / kCharacters;
        std::printf("cct step: %.1f us per character step, %.0f characters per core in real time\n", perCharacter * 1e6,
                    0.04 / perCharacter);
    }
    return result.ok ? 0 : 1;
}
