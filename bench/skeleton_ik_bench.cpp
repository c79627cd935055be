// The skeleton's lazy model-space refresh and two-bone IK against a plain loop doing the same maths
// over flat arrays: every step, 64 skeletons of 60 bones take a few local-space edits, then two arm and
// two foot chains are solved, then every model matrix is brought up to date. The plain loop recomputes
// all model matrices in one walk wherever the skeleton would refresh lazily. Both sides must end with
// the same hands and feet.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_times.h"
#include "presentation/AnimManager/Skeleton.h"

namespace {

constexpr int kSkeletons = 64;
constexpr int kBones = 60;
struct Chain {
    s16 fixed, middle, placed;
};
// Pelvis 0; spine 1-5; arms 6-8 and 9-11 off the top of the spine; legs 12-14 and 15-17 off the pelvis;
// fingers, toes and the head's bones hang off the wrists, ankles and spine in short chains.
constexpr Chain kChains[4] = {{6, 7, 8}, {9, 10, 11}, {12, 13, 14}, {15, 16, 17}};

s32 ParentOf(int bone) {
    static const s32 kFirst[18] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 5, 9, 10, 0, 12, 13, 0, 15, 16};
    if (bone < 18) return kFirst[bone];
    if (bone < 23) return std::vector<s32>{8, 11, 14, 17, 5}[static_cast<std::size_t>(bone - 18)];
    return bone - 5;
}

cMatrix Local(int bone, int skeleton) {
    cMatrix m;
    m.BuildRotateZ(0.05f * static_cast<float>((bone * 7 + skeleton) % 11) - 0.25f);
    cMatrix y;
    y.BuildRotateY(0.03f * static_cast<float>((bone * 3 + skeleton) % 7));
    m.Mul(m, y);
    const float side = (bone >= 9 && bone <= 11) || (bone >= 15 && bone <= 17) ? -1.0f : 1.0f;
    m.wa = bone == 0 ? cVector(0, 1, 0, 1) : bone == 6 || bone == 9 ? cVector(0.2f * side, 0.1f, 0, 1)
                                                                   : cVector(0.3f, 0.05f, 0.01f * side, 1);
    return m;
}

cVector Target(int chain, int skeleton, int step) {
    const float phase = 0.1f * static_cast<float>(step + skeleton);
    const cVector base[4] = {cVector(0.6f, 2.2f, 0.3f), cVector(-0.6f, 2.2f, 0.3f), cVector(0.3f, 0.2f, 0.2f),
                             cVector(-0.3f, 0.2f, 0.2f)};
    return base[chain] + cVector(0.1f * std::sin(phase), 0.05f * std::cos(phase), 0.05f);
}

cMatrix Edit(int step) {
    cMatrix m;
    m.BuildRotateX(0.02f * static_cast<float>(step % 13));
    m.wa = cVector(0, 0.3f, 0, 1);
    return m;
}

struct Poses {
    std::vector<cMatrix> local[kSkeletons];
    std::vector<cMatrix> model[kSkeletons];
};

// [SECTION] Plain loop over arrays

struct Plain {
    s32 parent[kBones];
    void Walk(cMatrix* model, const cMatrix* local) const {
        for (int b = 0; b < kBones; ++b) {
            if (parent[b] < 0) {
                model[b] = local[b];
            } else {
                model[b].Mul(local[b], model[parent[b]]);
                model[b].Normalise();
            }
        }
    }
    // The same turn as the skeleton's: about from x to by the rational arctangent of the cosine, then
    // the bone's local matrix follows from its new model matrix and every bone is walked again.
    void Turn(cMatrix* model, cMatrix* local, int bone, const cVector& from, const cVector& to, const cVector& at) const {
        const cVector cross = from * to;
        const float c = from % to;
        const float length = std::sqrt(cross % cross);
        if (c >= 0.99999845f || length < 1.1920929e-07f) return;
        cMatrix turn;
        turn.BuildAxisAngle(cross / length, Skeleton::AngleFromCosine(c));
        cMatrix moved;
        moved.Mul(model[bone], turn);
        moved.wa = cVector(at.x, at.y, at.z, 1.0f);
        for (cVector* axis : {&moved.xa, &moved.ya, &moved.za}) {
            const float sq = *axis % *axis;
            if (std::fabs(sq - 1.0f) >= 0.001f && sq > 0.0f) *axis = *axis / std::sqrt(sq);
            axis->w = 0.0f;
        }
        local[bone] = parent[bone] < 0 ? moved : Skeleton::RelativeTo(moved, model[parent[bone]]);
        Walk(model, local);
    }
    void Solve(cMatrix* model, cMatrix* local, const Chain& chain, const cVector& target) const {
        const auto unit = [](const cVector& v) {
            const float l = std::sqrt(v % v);
            return l > 0.0f ? v / l : cVector(0, 0, 0);
        };
        const cVector pF = model[chain.fixed].wa, pU = model[chain.middle].wa, pP = model[chain.placed].wa;
        const cVector d = cVector(target.x, target.y, target.z) - pF;
        const float reach = std::sqrt(d % d);
        if (reach < 1.0e-5f) return;
        const cVector t = d / reach;
        const cMatrix& um = model[chain.middle];
        const cVector a = um.za;
        cVector bend = a - t * (a % t);
        const float bl = std::sqrt(bend % bend);
        bend = bl < 1.1920929e-07f ? cVector(0, 1, 0) : bend / bl;
        const cVector side = bend * t;
        const auto inFrame = [&](const cVector& v) { return cVector(v % t, v % side, v % bend); };
        const cVector upper = inFrame(pU - pF);
        const cVector lower = inFrame(pP - pF) - upper;
        const float l1 = std::sqrt(upper % upper), l2 = std::sqrt(lower % lower), dist = d % t;
        float x = (l1 * l1 + dist * dist - l2 * l2) / (2.0f * dist);
        x = x > l1 ? l1 : x;
        x = x < 0.0f ? 0.0f : x;
        const float h = l1 * l1 - x * x;
        const cVector elbow = pF + t * x + side * std::sqrt(h > 0.0f ? h : 0.0f);
        Turn(model, local, chain.fixed, unit(pU - pF), unit(elbow - pF), pF);
        Turn(model, local, chain.middle, unit(model[chain.placed].wa - model[chain.middle].wa),
             unit(cVector(target.x, target.y, target.z) - elbow), elbow);
    }
};

SkeletonHierarchy gHierarchy;
Plain gPlain;
Poses gStart;

// One step of every skeleton through the skeleton class.
void StepSkeletons(Poses& poses, int step) {
    for (int s = 0; s < kSkeletons; ++s) {
        Skeleton pose(poses.model[s].data(), gStart.local[s].data(), 0, gHierarchy, Skeleton::FAST, 1.0f);
        pose.SetBoneLocalSpace(3, Edit(step));
        pose.SetBoneLocalSpace(25, Edit(step + 1));
        for (int c = 0; c < 4; ++c) {
            SkeletonIKSetup setup;
            setup.m_FixedBoneIndex = kChains[c].fixed;
            setup.m_UnknownBoneIndex = kChains[c].middle;
            setup.m_PlacedBoneIndex = kChains[c].placed;
            setup.m_TargetPlacedBonePositionMS = Target(c, s, step);
            pose.TwoBoneIK(setup);
        }
        pose.FinaliseAndScale(1.0f);
        Bench::KeepAlive(poses.model[s].data());
    }
}

// The same step on flat arrays with whole walks.
void StepArrays(Poses& poses, int step) {
    for (int s = 0; s < kSkeletons; ++s) {
        cMatrix* local = poses.local[s].data();
        cMatrix* model = poses.model[s].data();
        for (int b = 0; b < kBones; ++b) local[b] = gStart.local[s][static_cast<std::size_t>(b)];
        local[3] = Edit(step);
        local[25] = Edit(step + 1);
        gPlain.Walk(model, local);
        for (int c = 0; c < 4; ++c) gPlain.Solve(model, local, kChains[c], Target(c, s, step));
        gPlain.Walk(model, local);
        Bench::KeepAlive(model);
    }
}

std::string SameEnds(const Poses& a, const Poses& b) {
    for (int s = 0; s < kSkeletons; ++s) {
        for (const Chain& chain : kChains) {
            const cVector d = a.model[s][static_cast<std::size_t>(chain.placed)].wa - b.model[s][static_cast<std::size_t>(chain.placed)].wa;
            if (!(d % d < 1e-6f)) {
                return "skeleton " + std::to_string(s) + " bone " + std::to_string(chain.placed) + " differs";
            }
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    for (int b = 0; b < kBones; ++b) {
        gHierarchy.AddParentIndex(ParentOf(b));
        gPlain.parent[b] = ParentOf(b);
    }
    gHierarchy.AllParentIndicesAdded();
    for (int s = 0; s < kSkeletons; ++s) {
        for (int b = 0; b < kBones; ++b) gStart.local[s].push_back(Local(b, s));
        gStart.model[s].assign(kBones, cMatrix(cVector(1, 0, 0, 0), cVector(0, 1, 0, 0), cVector(0, 0, 1, 0), cVector(0, 0, 0, 1)));
    }
    Poses ours = gStart, theirs = gStart, scratch = gStart;
    int ourStep = 0, theirStep = 0;
    // Each sample's last step is repeated by the other side, untimed, and the hands and feet compared.
    const Bench::Side skeleton{"skeleton", [&] { StepSkeletons(ours, ourStep++); }, [] {},
                               [&](std::uint64_t) {
                                   StepArrays(scratch, ourStep - 1);
                                   return SameEnds(ours, scratch);
                               }};
    const Bench::Side arrays{"flat arrays", [&] { StepArrays(theirs, theirStep++); }, [] {},
                             [&](std::uint64_t) {
                                 StepSkeletons(scratch, theirStep - 1);
                                 return SameEnds(theirs, scratch);
                             }};
    return Bench::Compare("skeleton refresh and two-bone IK, 64 skeletons of 60 bones, 4 chains", skeleton, arrays,
                          Bench::Ratio::kOurTime, options)
                   .ok
               ? 0
               : 1;
}
