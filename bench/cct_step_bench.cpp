// Animated characters stepped at the 25 Hz logic rate, against the real-time budget of 200 characters
// a core: 50-bone characters whose states blend two motions of different lengths or cross-fade inside
// a Transition node, with motions in all four forms (raw, Tricky, Stannock and SKA) whose every channel
// moves from frame to frame, as authored data does, and which move between states by rule, blended,
// when each ends. One iteration steps every character once and builds its bone matrices; the budget
// side spins for 40 ms / 200 per character. The ratio is the budget over our time (1 or more meets the
// target); the characters a core keeps in real time follow from it.
// Checks (untimed): the matrices are cleared before each sample, and after it every character's matrices
// must equal a reference built here from the authored motions at the character's state and frame: each
// motion's data frames and the snap-or-slerp between them, the blends, the cross-fades, the root's
// extracted movement and the bone chain. A full cycle of states is checked step by step before timing,
// and a few more steps after every sample.
#include <algorithm>
#include <bit>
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
#include "kettra_rt_math.h"
#include "platform/console_memory.h"
#include "testing/cct_writers.h"
#include "testing/motion_writers.h"
#include "testing/ska_writer.h"

namespace {

constexpr int kBones = 50;
constexpr int kCharacters = 64;
constexpr f32 kStep = 0.04f;
constexpr double kBudgetSeconds = 0.04 / 200.0;
constexpr int kMotions = 4;
constexpr int kLengths[kMotions] = {60, 40, 50, 45};  // raw, Tricky, Stannock, SKA
constexpr int kParent(int bone) { return bone == 0 ? -1 : (bone - 1) / 2; }

// [SECTION] The authored motions

struct Pose {
    double q[4];  // x, y, z, w
    double t[3];
};

// Bone i of motion m at data frame f: every rotation component and every translation axis moves.
Pose Authored(int m, int i, int f) {
    const double angle = 0.35 * std::sin(0.11 * f + 0.7 * i + 1.3 * m);
    double axis[3] = {std::sin(0.5 * i + m), std::cos(0.3 * i), 0.6 + 0.3 * std::sin(0.05 * f + m)};
    const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    Pose p;
    for (int c = 0; c < 3; ++c) p.q[c] = axis[c] / length * std::sin(angle / 2);
    p.q[3] = std::cos(angle / 2);
    p.t[0] = 1.0 + 0.3 * std::sin(0.09 * f + i + m);
    p.t[1] = 0.4 * std::cos(0.07 * f + 0.5 * i);
    p.t[2] = 0.06 * f + 0.02 * i;
    return p;
}

double AuthoredScale(int i, int f) { return 1.0 + 0.05 * std::sin(0.1 * f + i); }

// What each codec holds for bone i of motion m at data frame f, filled as the motion is written: the
// reference reads these, so it differs from a sound decoder only by float rounding.
std::vector<Pose> gStored[kMotions];
Pose& Stored(int m, int i, int f) { return gStored[m][std::size_t(f) * kBones + std::size_t(i)]; }

// A float as the curve codecs store it: its upper three bytes.
float Float24(double value) { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(float(value)) & 0xFFFFFF00u); }

// One channel quantised to 16 bits over its range, and the values a decoder reads back.
struct Quantised {
    float base;
    float step;
    std::vector<std::uint16_t> codes;
    std::vector<double> values;
};

Quantised Quantise(const std::vector<double>& values) {
    double lo = values[0], hi = values[0];
    for (double v : values) lo = std::min(lo, v), hi = std::max(hi, v);
    Quantised q{Float24(lo), Float24(hi > lo ? (hi - lo) / 65000.0 : 1e-6), {}, {}};
    for (double v : values) {
        const long code = std::lround((v - q.base) / q.step);
        q.codes.push_back(std::uint16_t(std::clamp(code, 0L, 65535L)));
        q.values.push_back(double(q.base + q.step * float(q.codes.back())));
    }
    return q;
}

// The values of one channel over a motion's data frames.
template <typename Fn>
std::vector<double> Channel(int frames, Fn&& value) {
    std::vector<double> values;
    for (int f = 0; f < frames; ++f) values.push_back(value(f));
    return values;
}

std::vector<u8> RawMotion(int m) {
    Testing::RawMotionWriter writer{u8(kBones)};
    for (int f = 0; f < kLengths[m]; ++f) {
        std::vector<Testing::RawBone> pose(static_cast<std::size_t>(kBones));
        for (int i = 0; i < kBones; ++i) {
            const Pose p = Authored(m, i, f);
            for (int c = 0; c < 4; ++c) Stored(m, i, f).q[c] = pose[std::size_t(i)].rotation[std::size_t(c)] = float(p.q[c]);
            for (int c = 0; c < 3; ++c) Stored(m, i, f).t[c] = pose[std::size_t(i)].translation[std::size_t(c)] = float(p.t[c]);
        }
        writer.Frame(pose);
    }
    return writer.Build();
}

std::vector<u8> TrickyMotion(int m) {
    const int n = kLengths[m];
    Testing::TrickyWriter writer;
    for (int i = 0; i < kBones; ++i) {
        for (int c = 0; c < 4; ++c) {
            const Quantised q = Quantise(Channel(n, [&](int f) { return Authored(m, i, f).q[c]; }));
            writer.QuantShorts(q.base, q.step, q.codes);
            for (int f = 0; f < n; ++f) Stored(m, i, f).q[c] = q.values[std::size_t(f)];
        }
        for (int c = 0; c < 3; ++c) {
            const Quantised q = Quantise(Channel(n, [&](int f) { return Authored(m, i, f).t[c]; }));
            writer.QuantShorts(q.base, q.step, q.codes);
            for (int f = 0; f < n; ++f) Stored(m, i, f).t[c] = q.values[std::size_t(f)];
        }
        for (int c = 0; c < 3; ++c) {  // scale: read past, as the runtime has no use for it
            const Quantised q = Quantise(Channel(n, [&](int f) { return AuthoredScale(i + c, f); }));
            writer.QuantShorts(q.base, q.step, q.codes);
        }
    }
    return writer.Build();
}

std::vector<u8> StannockMotion(int m) {
    const int n = kLengths[m];
    Testing::StannockWriter writer;
    for (int i = 0; i < kBones; ++i) {
        std::vector<std::array<float, 3>> xyz, t;
        for (int f = 0; f < n; ++f) {
            const Pose p = Authored(m, i, f);
            xyz.push_back({float(p.q[0]), float(p.q[1]), float(p.q[2])});
            t.push_back({float(p.t[0]), float(p.t[1]), float(p.t[2])});
            for (int c = 0; c < 3; ++c) {
                Stored(m, i, f).q[c] = xyz.back()[std::size_t(c)];
                Stored(m, i, f).t[c] = t.back()[std::size_t(c)];
            }
        }
        const Quantised w = Quantise(Channel(n, [&](int f) { return Authored(m, i, f).q[3]; }));
        for (int f = 0; f < n; ++f) Stored(m, i, f).q[3] = w.values[std::size_t(f)];
        writer.VecRaw(xyz).QuantShorts(w.base, w.step, w.codes).VecRaw(t);
    }
    return writer.Build();
}

// Quaternion components in 1/4096, translations in 1/1024 above a base, as the newer SKA stores them.
std::vector<u8> SkaMotion(int m) {
    const int n = kLengths[m];
    Testing::SkaWriter writer(Testing::SkaWriter::Generation::Newer, n);
    for (int i = 0; i < kBones; ++i) {
        Testing::SkaBone bone;
        bone.rotation = Testing::SkaBone::Rotation::FrameQuat;
        bone.translation = Testing::SkaBone::Translation::Bits16;
        bone.scale = Testing::SkaBone::Scale::Bits16;
        bone.scaleBase = {1024, 1024, 1024};
        for (int c = 0; c < 3; ++c) {
            double lo = 1e30;
            for (int f = 0; f < n; ++f) lo = std::min(lo, Authored(m, i, f).t[c]);
            bone.translationBase[std::size_t(c)] = float(lo);
        }
        for (int f = 0; f < n; ++f) {
            const Pose p = Authored(m, i, f);
            std::vector<std::uint32_t> q, t;
            for (int c = 0; c < 4; ++c) {
                const long code = std::lround(p.q[c] * 4096);
                q.push_back(std::uint32_t(code) & 0xFFFF);
                Stored(m, i, f).q[c] = double(float(code) * (1.0f / 4096.0f));
            }
            for (int c = 0; c < 3; ++c) {
                const float base = bone.translationBase[std::size_t(c)];
                const long code = std::lround((p.t[c] - base) * 1024);
                t.push_back(std::uint32_t(code));
                Stored(m, i, f).t[c] = double(base + float(code) * (1.0f / 1024.0f));
            }
            bone.rotationFrames.push_back(q);
            bone.translationFrames.push_back(t);
            const std::uint32_t scale = std::uint32_t(std::lround((AuthoredScale(i, f) - 0.9) * 1024));
            bone.scaleFrames.push_back({scale, scale, scale});
        }
        writer.Bone(bone);
    }
    return writer.Build();
}

// [SECTION] The reference pose

// The foundation's slerp: the shorter arc, linear (and not normalised) within 0.01 of equal.
Pose Slerp(const Pose& a, const Pose& b, double t) {
    double dot = 0;
    for (int c = 0; c < 4; ++c) dot += a.q[c] * b.q[c];
    const double sign = dot < 0 ? -1.0 : 1.0;
    dot *= sign;
    double wa = 1 - t, wb = t;
    if (1 - dot > 0.01) {
        const double theta = std::acos(dot);
        wa = std::sin((1 - t) * theta) / std::sin(theta);
        wb = std::sin(t * theta) / std::sin(theta);
    }
    Pose r;
    for (int c = 0; c < 4; ++c) r.q[c] = wa * a.q[c] + sign * wb * b.q[c];
    for (int c = 0; c < 3; ++c) r.t[c] = a.t[c] + t * (b.t[c] - a.t[c]);
    return r;
}

// Motion m at a node frame: the two data frames around it, snapped to one within 0.05, slerped
// otherwise; the last data frame of a motion is followed by its first. Bone 0 keeps the x of data
// frame 0: the rest of it is the character's movement.
Pose MotionPose(int m, int bone, f32 frame) {
    const s32 n = kLengths[m];
    s32 left, right;
    f32 factor;
    if (n > 1 && frame >= f32(n - 1)) {
        left = n - 1;
        right = 0;
        factor = frame - f32(n - 1);
    } else {
        left = frame < 0 ? 0 : s32(frame);
        factor = frame - f32(left);
        right = (left + 1) % n;
    }
    Pose p;
    if (left == right || std::fabs(factor) <= 0.05f) {
        p = Stored(m, bone, left);
    } else if (std::fabs(1.0f - factor) < 0.05f) {
        p = Stored(m, bone, right);
    } else {
        p = Slerp(Stored(m, bone, left), Stored(m, bone, right), factor);
    }
    if (bone == 0) p.t[0] = Stored(m, 0, 0).t[0];
    return p;
}

// Two motions run through the blended length, both over their whole data.
Pose BlendPose(int m0, int m1, f32 b, int bone, f32 frame) {
    const f32 n0 = f32(kLengths[m0]), n1 = f32(kLengths[m1]);
    const f32 nb = n0 + b * (n1 - n0);
    return Slerp(MotionPose(m0, bone, frame / (nb / n0)), MotionPose(m1, bone, frame / (nb / n1)), b);
}

// The three states: blends, and a Transition node from a motion into a blend (delay 5, duration 10).
constexpr f32 kNodeDelay = 5.0f, kNodeDuration = 10.0f;
f32 StateLength(int state) {
    switch (state) {
        case 0: return 60.0f + 0.3f * (40.0f - 60.0f);
        case 1: return 50.0f + 0.6f * (45.0f - 50.0f);
        default: return kNodeDelay + (45.0f + 0.5f * (50.0f - 45.0f));
    }
}

Pose StatePose(int state, int bone, f32 frame) {
    if (state == 0) return BlendPose(0, 1, 0.3f, bone, frame);
    if (state == 1) return BlendPose(2, 3, 0.6f, bone, frame);
    if (frame < kNodeDelay) return MotionPose(0, bone, frame);
    const f32 in = frame - kNodeDelay;
    if (frame >= kNodeDelay + kNodeDuration) return BlendPose(3, 2, 0.5f, bone, in);
    const f32 length = StateLength(2);
    const f32 out = std::min(kNodeDelay + frame, length * (std::trunc(kNodeDelay / length) + 1.0f) - 1.0f);
    return Slerp(MotionPose(0, bone, out), BlendPose(3, 2, 0.5f, bone, in), (1.0f + in) / (1.0f + kNodeDuration));
}

// Row-vector matrix of a local pose: rows 0 to 2 rotate, row 3 translates.
void LocalMatrix(const Pose& p, double m[4][4]) {
    const double x = p.q[0], y = p.q[1], z = p.q[2], w = p.q[3];
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i][j] = r[j][i];
        m[i][3] = 0;
    }
    for (int j = 0; j < 3; ++j) m[3][j] = p.t[j];
    m[3][3] = 1;
}

// [SECTION] The scene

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

s32 StateId(int state) { return s32(Testing::CctNameHash("state" + std::to_string(state))); }

struct Scene {
    ChrCntl_ChrInfo_s* character = nullptr;
    ChrCntl_AnimNode_s* trees[3] = {};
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
        for (int i = 0; i < kBones; ++i) skeleton.bones.push_back({"bone" + std::to_string(i), kParent(i), 0, 0, 1});
        desc.skeletons.push_back(skeleton);
        desc.filters = {{9, kBones, {}}};
        const std::vector<u8> characterBlob = Testing::CharacterWriter(desc).Build();
        character = reinterpret_cast<ChrCntl_ChrInfo_s*>(Place(characterBlob));
        if (Character_HookUpPointers(character, u32(characterBlob.size())) != 1 ||
            !Zeph::CCT::Character_Init(character, Zeph::CCT::Character_GetAllocator())) {
            return false;
        }
        for (int m = 0; m < kMotions; ++m) gStored[m].assign(std::size_t(kLengths[m]) * kBones, Pose{});
        Testing::MotionBankDesc bank;
        bank.owner = 0xB0;
        bank.sourceCharNameId = 0x1B0;
        const std::pair<s32, std::vector<u8>> forms[kMotions] = {{CHRCNTL_COMPRESSION_NONE, RawMotion(0)},
                                                                 {CHRCNTL_COMPRESSION_TRICKY, TrickyMotion(1)},
                                                                 {CHRCNTL_COMPRESSION_STANNOCK, StannockMotion(2)},
                                                                 {CHRCNTL_COMPRESSION_SKA, SkaMotion(3)}};
        for (int m = 0; m < kMotions; ++m) {
            Testing::CctMotionDesc motion;
            motion.id = m + 1;
            motion.numFrames = kLengths[m];
            motion.compression = forms[m].first;
            motion.skeletonFilterId = 9;
            motion.gameMovementBone = 0;
            motion.gameMovementFlags = CHRCNTL_GM_TRANS_X;
            motion.data = forms[m].second;
            bank.motions.push_back(motion);
        }
        const auto scaled = [](Testing::CctNodeDesc child) {
            return Node(CHRCNTL_NODE_SCALE, {std::move(child)}, {Testing::FloatBits(1.0f)});
        };
        std::vector<Testing::CctNodeDesc> states = {
            scaled(Node(CHRCNTL_NODE_BLEND, {Motion(0), Motion(1)}, {Testing::FloatBits(0.3f)})),
            scaled(Node(CHRCNTL_NODE_BLEND, {Motion(2), Motion(3)}, {Testing::FloatBits(0.6f)})),
            Node(CHRCNTL_NODE_TRANSITION, {Motion(0), Node(CHRCNTL_NODE_BLEND, {Motion(3), Motion(2)}, {Testing::FloatBits(0.5f)})},
                 {Testing::FloatBits(kNodeDelay), Testing::FloatBits(kNodeDuration), 0, 0, 0}),
        };
        for (std::size_t s = 0; s < states.size(); ++s) {
            int next = 0;
            NumberSlots(states[s], next);
            bank.states.push_back({"state" + std::to_string(s), states[s]});
        }
        for (int s = 0; s < 3; ++s) {
            Testing::CctTransitionDesc rule;
            rule.fromStateId = StateId(s);
            rule.toStateId = StateId((s + 1) % 3);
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
        for (int s = 0; s < 3; ++s) trees[s] = Zeph::CCT::Character_GetStateNode(character, StateId(s));
        for (int c = 0; c < kCharacters; ++c) {
            ChrCntl_AnimViewInfo_s& view = instances[std::size_t(c)];
            if (Character_InitAnimViewInfo(&view, nullptr, character) != 1) return false;
            view.boneMatrices = reinterpret_cast<f32(*)[4][4]>(&matrices[std::size_t(c) * kBones * 16]);
            ChrCntl_Extensions_SetToStateById(&view, StateId(c % 3));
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

    int StateOf(const ChrCntl_AnimNode_s* tree) const {
        for (int s = 0; s < 3; ++s) {
            if (trees[s] == tree) return s;
        }
        return -1;
    }

    // Every character's matrices against the reference at its state and frame; empty when all agree.
    std::string Verify() const {
        if (failures != 0) return std::to_string(failures) + " steps gave no frame";
        for (int c = 0; c < kCharacters; ++c) {
            const ChrCntl_AnimViewInfo_s& view = instances[std::size_t(c)];
            const int state = StateOf(view.animTree);
            if (state < 0) return "character " + std::to_string(c) + " is in no known state";
            const f32 frame = view.frameNum;
            // The state the character came from, while the rule's 8-frame cross-fade lasts.
            const ChrCntl_PrevStateInfo& from = view.prevState[ChrCntl_Transition_PrevSlot(view.prevStateHeadIndex)];
            const f32 e = frame - from.startFrame;
            const bool fading = from.flagValidTransition != 0 && from.animTree != nullptr &&
                                e < f32{from.transitionInfo.delay} + f32{from.transitionInfo.duration};
            const int fromState = fading ? StateOf(from.animTree) : -1;
            if (fading && fromState < 0) return "character " + std::to_string(c) + " fades from no known state";
            double model[kBones][4][4];
            for (int i = 0; i < kBones; ++i) {
                Pose pose = StatePose(state, i, frame);
                if (fading) {
                    const f32 last = from.numFrames * (std::trunc(from.frameNum / from.numFrames) + 1.0f) - 1.0f;
                    const f32 old = std::min(from.frameNum + e, last);
                    pose = Slerp(StatePose(fromState, i, old), pose, e / f32{from.transitionInfo.duration});
                }
                double local[4][4];
                LocalMatrix(pose, local);
                const int parent = kParent(i);
                // A root's parent is the identity (a uniform scale of 1).
                for (int r = 0; r < 4; ++r) {
                    for (int k = 0; k < 4; ++k) {
                        double sum = 0;
                        for (int j = 0; j < 4; ++j) sum += local[r][j] * (parent < 0 ? double(j == k) : model[parent][j][k]);
                        model[i][r][k] = sum;
                    }
                }
                const f32(&got)[4][4] = view.boneMatrices[i];
                for (int r = 0; r < 4; ++r) {
                    for (int k = 0; k < 4; ++k) {
                        if (!(std::fabs(double(got[r][k]) - model[i][r][k]) <= kTolerance)) {
                            char text[200];
                            std::snprintf(text, sizeof text, "character %d, state %d at frame %.3f, bone %d [%d][%d]: %.5f, reference %.5f",
                                          c, state, double(frame), i, r, k, double(got[r][k]), model[i][r][k]);
                            return text;
                        }
                    }
                }
            }
        }
        return {};
    }

    // Steps every character `steps` times, each step checked; empty when all agree.
    std::string VerifiedSteps(int steps) {
        for (int s = 0; s < steps; ++s) {
            std::fill(matrices.begin(), matrices.end(), 0.0f);
            StepAll();
            std::string error = Verify();
            if (!error.empty()) return "step " + std::to_string(s) + ": " + error;
        }
        return {};
    }

    // Float rounding only (the runtime works in single precision down chains of six bones; about 3e-6
    // is seen): a pose one step stale is off by more than 0.1.
    static constexpr double kTolerance = 1e-4;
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
    // A full cycle through the three states and their cross-fades, every step checked.
    const std::string cycle = scene.VerifiedSteps(80);
    if (!cycle.empty()) {
        std::printf("cct_step_bench: FAILED before timing: %s\n", cycle.c_str());
        return 1;
    }
    Bench::Side ours{"step", [&] { scene.StepAll(); },
                     [&] {
                         scene.failures = 0;
                         std::fill(scene.matrices.begin(), scene.matrices.end(), 0.0f);
                     },
                     [&](std::uint64_t) -> std::string {
                         std::string error = scene.Verify();
                         return error.empty() ? scene.VerifiedSteps(4) : error;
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
