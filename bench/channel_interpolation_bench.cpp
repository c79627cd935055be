// The render data channel's reads against a plain loop doing the same blends on flat arrays. Each pass
// is at a new render time between two logic steps: 64 skeleton variables of 50 bones are read in place
// (each bone re-orthonormalised, taken to a quaternion and back through a slerp, its axis lengths and
// translation blended), then 256 readers deliver values: 128 whole camera records from 128 camera
// variables and 128 single bones (two per skeleton) out of the blended poses. The flat side keeps the
// same values in plain arrays and makes the same foundation calls in the same order. After every sample
// each side's outputs must equal, bit for bit, the other side's at that sample's last render time.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BrisaSmallAlloc.h"
#include "Maths/cQuat.h"
#include "Types/RenderFrameWorkTypes.h"
#include "Vodez/Vodez.h"
#include "Vodez/VodezModule.h"
#include "bench_times.h"
#include "testing/budget_allocator.h"

namespace {

constexpr u32 kSkeletons = 64;
constexpr u32 kBones = 50;
constexpr u32 kCameras = 128;
constexpr u32 kBoneReadersPerSkeleton = 2;
// The two steps are 100 ticks apart, so a render time of 3050 blends halfway. Flat::Pass divides
// by this gap, so the two times must differ.
constexpr s32 kOlderTime = 3000;
constexpr s32 kNewerTime = 3100;

// The axes are scaled after the rotation is built, so the bones are not orthonormal and the length
// blend has something to do. Bone 10 has scale 1.01 at phase 0 and 1.31 at phase 0.3.
cMatrix Bone(u32 skeleton, u32 bone, float phase) {
    const float angle = 0.01f * static_cast<float>(skeleton * kBones + bone) + phase;
    cMatrix m;
    m.BuildRotate(cVector(angle, 0.5f * angle, 0.25f + angle));
    const float s = 1.0f + 0.001f * static_cast<float>(bone) + phase;
    m.xa *= s;
    m.ya *= s;
    m.za *= s;
    m.wa = cVector(static_cast<float>(bone), phase, static_cast<float>(skeleton), 1.0f);
    return m;
}

// Only the terms with phase in them change between the two steps. Far and Index depend on the
// index alone, so they are the same at both.
sCameraUpdate Camera(u32 index, float phase) {
    sCameraUpdate c{};
    const float f = static_cast<float>(index);
    c.Pos = cVector(f, 2.0f * f + phase, -f, 0.0f);
    c.Up = cVector(0.0f, 1.0f, phase, 0.0f);
    c.Dir = cVector(phase, 0.0f, 1.0f, 0.0f);
    c.Right = cVector(1.0f, phase, 0.0f, 0.0f);
    c.FovV = 60.0f + 10.0f * phase;
    c.Near = 0.25f + phase;
    c.Far = 1000.0f + f;
    c.FocusDistance = 5.0f * phase;
    c.FocusRange = 2.0f + phase;
    c.Index = index;
    c.ProjectionType = PERSPECTIVE;
    return c;
}

// The values both sides read, as written at the two logic steps.
struct Source {
    std::vector<cSkinBones> older = std::vector<cSkinBones>(kSkeletons);
    std::vector<cSkinBones> newer = std::vector<cSkinBones>(kSkeletons);
    std::vector<sCameraUpdate> olderCameras = std::vector<sCameraUpdate>(kCameras);
    std::vector<sCameraUpdate> newerCameras = std::vector<sCameraUpdate>(kCameras);

    Source() {
        for (u32 s = 0; s < kSkeletons; ++s) {
            // Channel::Write copies the whole struct, so the bytes outside the count, the origin
            // and the first 50 bones are given a known value first.
            std::memset(&older[s], 0, sizeof(cSkinBones));
            std::memset(&newer[s], 0, sizeof(cSkinBones));
            older[s].mCount = kBones;
            newer[s].mCount = kBones;
            // The origins of the two steps differ on purpose of the check: Flat::Pass takes the
            // older one unblended, so a channel that blended it would fail Compare.
            older[s].mOrigin = Bone(s, 999, 0.0f);
            newer[s].mOrigin = Bone(s, 999, 0.3f);
            for (u32 b = 0; b < kBones; ++b) {
                older[s].mBones[b] = Bone(s, b, 0.0f);
                newer[s].mBones[b] = Bone(s, b, 0.3f);
            }
        }
        for (u32 c = 0; c < kCameras; ++c) {
            olderCameras[c] = Camera(c, 0.0f);
            newerCameras[c] = Camera(c, 1.0f);
        }
    }
};

// What one pass delivers.
struct Outputs {
    // These point into the storage of whichever side made the pass and are not copies. A later
    // pass of that side can change what they show, so they must be compared before it runs again.
    // Two Outputs filled by the same side would show the same poses and prove nothing.
    std::vector<const cSkinBones*> poses = std::vector<const cSkinBones*>(kSkeletons);
    std::vector<sCameraUpdate> cameras = std::vector<sCameraUpdate>(kCameras);
    std::vector<cMatrix> bones = std::vector<cMatrix>(kSkeletons * kBoneReadersPerSkeleton);
};

// Since 7 and 50 share no factor, 50 readers in a row touch 50 different bones. Skeleton 4 owns
// readers 8 and 9, which give 56 % 50 = 6 and 63 % 50 = 13. Channel and Flat both pick bones
// through this function, so they stay in step.
u32 ReadBone(u32 reader) { return (reader * 7) % kBones; }

// Render times run through the interval between the two steps, one new time per pass.
s32 RenderTime(u64 pass) { return kOlderTime + 1 + static_cast<s32>(pass % 99); }

// Returns an empty string for a match, otherwise the first difference found. The bytes are
// compared, so even 0.0 against -0.0 counts as different. The pose pointers are dereferenced
// unchecked: call this only after the channel's pass reported success.
std::string Compare(const Outputs& a, const Outputs& b) {
    for (u32 s = 0; s < kSkeletons; ++s) {
        if (std::memcmp(&a.poses[s]->mOrigin, &b.poses[s]->mOrigin, sizeof(cMatrix)) != 0 ||
            a.poses[s]->mCount != b.poses[s]->mCount ||
            std::memcmp(a.poses[s]->mBones, b.poses[s]->mBones, kBones * sizeof(cMatrix)) != 0) {
            return "skeleton " + std::to_string(s) + " differs";
        }
    }
    for (u32 c = 0; c < kCameras; ++c) {
        const sCameraUpdate& x = a.cameras[c];
        const sCameraUpdate& y = b.cameras[c];
        // The compared bytes take in the w of the vectors, which the flat side does not write.
        // They match only because main resets the records beforehand.
        if (std::memcmp(&x, &y, offsetof(sCameraUpdate, CutFlag)) != 0 || x.ProjectionType != y.ProjectionType) {
            return "camera " + std::to_string(c) + " differs";
        }
    }
    if (std::memcmp(a.bones.data(), b.bones.data(), a.bones.size() * sizeof(cMatrix)) != 0) {
        return "bone readers differ";
    }
    return {};
}

// The channel: one node per skeleton, the cameras under one node, every value written at two steps.
class Channel {
public:
    // The allocator and the module are set up on the heap before the first writer is created. For
    // each skeleton the array is defined and both steps are written before its readers are
    // created.
    explicit Channel(const Source& source) {
        BrisaSmallAlloc::Init(&mHeap, 0x10000, 0x1000);
        gVodezModule.PreInit(&mHeap);
        const cTime zero(0);
        // Sized once, before c_str is taken: growing the vector later could move the strings and
        // leave the pointers in names dangling. As a member it also outlives the constructor.
        mBoneNames.resize(kBones);
        std::vector<const char*> names;
        for (u32 b = 0; b < kBones; ++b) {
            mBoneNames[b] = "Bone" + std::to_string(b);
            names.push_back(mBoneNames[b].c_str());
        }
        for (u32 s = 0; s < kSkeletons; ++s) {
            char path[32];
            std::snprintf(path, sizeof(path), "Skin//%08x", s);
            cVodezWriter* w = VODEZ::WriterCreate(nullptr, path, "BONESTACK", "cSkinBones", zero, 0, 1, 1);
            VODEZ::WriterDefineArray(w, "BONES", kBones, "cMatrix", names.data());
            // Both steps are written, older first, so that a read between 3000 and 3100 has a
            // value on either side to blend.
            Write(w, &source.older[s], kOlderTime);
            Write(w, &source.newer[s], kNewerTime);
            mWriters.push_back(w);
            mPoses.push_back(VODEZ::ReaderCreate(nullptr, path, "BONESTACK", "cSkinBones", zero, 0));
            for (u32 k = 0; k < kBoneReadersPerSkeleton; ++k) {
                // Skeleton 3 with k = 1 is reader 7, bone 49, so the spec is
                // BONESTACK.BONES.Bone49. The reader lands at index 7 of mBones, the same index
                // Flat::Pass uses for its copy.
                const std::string spec = "BONESTACK.BONES." + mBoneNames[ReadBone(s * kBoneReadersPerSkeleton + k)];
                mBones.push_back(VODEZ::ReaderCreate(nullptr, path, spec.c_str(), "cMatrix", zero, 0));
            }
        }
        for (u32 c = 0; c < kCameras; ++c) {
            const std::string name = "Camera" + std::to_string(c);
            cVodezWriter* w = VODEZ::WriterCreate(nullptr, "RFW_Cameras", name.c_str(), "sCameraUpdate", zero, 96, 1, 0);
            VODEZ::WriterUpdate(w, &source.olderCameras[c], cTime(kOlderTime));
            VODEZ::WriterUpdate(w, &source.newerCameras[c], cTime(kNewerTime));
            mWriters.push_back(w);
            mCameras.push_back(VODEZ::ReaderCreate(nullptr, "RFW_Cameras", name.c_str(), "sCameraUpdate", zero, 96));
        }
    }

    // The writers of skeletons build their values in place.
    static void Write(cVodezWriter* writer, const cSkinBones* pose, s32 time) {
        void* target = nullptr;
        void* copy = nullptr;
        VODEZ::WriterUpdateGetPtrs(writer, target, copy, cTime(time));
        std::memcpy(target, pose, sizeof(cSkinBones));
        // The update can hand back a second destination, and then both must receive the pose. The
        // pointer starts as null, so nothing is written when there is none.
        if (copy != nullptr) {
            std::memcpy(copy, pose, sizeof(cSkinBones));
        }
    }

    // A failed read is remembered in ok while the remaining reads still run. On failure a pose
    // pointer may be null, so the outputs must not be passed to Compare.
    bool Pass(const cTime& renderTime, Outputs& out) {
        bool ok = true;
        for (u32 s = 0; s < kSkeletons; ++s) {
            out.poses[s] = static_cast<const cSkinBones*>(VODEZ::ReaderUpdateGetpIdata(mPoses[s], renderTime));
            ok &= out.poses[s] != nullptr;
        }
        for (u32 c = 0; c < kCameras; ++c) {
            ok &= VODEZ::ReaderUpdate(mCameras[c], &out.cameras[c], renderTime);
        }
        for (u32 r = 0; r < mBones.size(); ++r) {
            ok &= VODEZ::ReaderUpdate(mBones[r], &out.bones[r], renderTime);
        }
        return ok;
    }

private:
    Testing::BudgetAllocator mHeap;
    std::vector<std::string> mBoneNames;
    std::vector<cVodezWriter*> mWriters;
    std::vector<cVodezReader*> mPoses;
    std::vector<cVodezReader*> mBones;
    std::vector<cVodezReader*> mCameras;
};

// The same blends on flat arrays, without the channel.
class Flat {
public:
    // Keeps a reference to the source, which therefore has to outlive this object.
    explicit Flat(const Source& source) : mSource(source), mPoses(kSkeletons) {}

    // The form matters because results are compared bit for bit: (1 - t) * a + t * b can round
    // differently. For 60, 70 and t = 0.5 this gives 65.
    static float Blend(float a, float b, float t) { return a + t * (b - a); }
    // Leaves out.w as the caller had it.
    static void BlendXYZ(const cVector& a, const cVector& b, float t, cVector& out) {
        out.x = Blend(a.x, b.x, t);
        out.y = Blend(a.y, b.y, t);
        out.z = Blend(a.z, b.z, t);
    }

    void Pass(const cTime& renderTime, Outputs& out) {
        // The ticks are subtracted before the conversion to float, so 3002 gives 2 / 100 = 0.02.
        // Nothing clamps t; RenderTime keeps it inside the interval.
        const float t = static_cast<float>(renderTime.mTicks - kOlderTime) / static_cast<float>(kNewerTime - kOlderTime);
        for (u32 s = 0; s < kSkeletons; ++s) {
            const cSkinBones& pa = mSource.older[s];
            const cSkinBones& pb = mSource.newer[s];
            cSkinBones& po = mPoses[s];
            po.mCount = pa.mCount;
            po.mOrigin = pa.mOrigin;
            for (u32 i = 0; i < pa.mCount; ++i) {
                const cMatrix& A = pa.mBones[i];
                const cMatrix& B = pb.mBones[i];
                // Work on copies, because Normalise changes its matrix and the original axis
                // lengths are needed further down.
                cMatrix na = A;
                cMatrix nb = B;
                na.Normalise();
                nb.Normalise();
                cQuat qa;
                cQuat qb;
                qa.FromMatrix(na);
                qb.FromMatrix(nb);
                cQuat q;
                // The slerp carries rotation only. Scale and translation are blended separately
                // and put back afterwards.
                q.Slerp(qa, qb, t);
                cMatrix& m = po.mBones[i];
                q.ToMatrix(m);
                // Measured on the unnormalised matrices. With lengths 1.01 and 1.31 at t = 0.5 the
                // axis is scaled to 1.16. The scaling must follow ToMatrix, which writes the axes
                // it multiplies.
                const float sx = Blend(A.xa.Length(), B.xa.Length(), t);
                const float sy = Blend(A.ya.Length(), B.ya.Length(), t);
                const float sz = Blend(A.za.Length(), B.za.Length(), t);
                m.xa *= sx;
                m.ya *= sy;
                m.za *= sz;
                BlendXYZ(A.wa, B.wa, t, m.wa);
            }
            out.poses[s] = &po;
        }
        for (u32 c = 0; c < kCameras; ++c) {
            const sCameraUpdate& ca = mSource.olderCameras[c];
            const sCameraUpdate& cb = mSource.newerCameras[c];
            sCameraUpdate& co = out.cameras[c];
            BlendXYZ(ca.Pos, cb.Pos, t, co.Pos);
            BlendXYZ(ca.Up, cb.Up, t, co.Up);
            BlendXYZ(ca.Dir, cb.Dir, t, co.Dir);
            BlendXYZ(ca.Right, cb.Right, t, co.Right);
            co.FovV = Blend(ca.FovV, cb.FovV, t);
            co.Near = Blend(ca.Near, cb.Near, t);
            co.Far = Blend(ca.Far, cb.Far, t);
            co.FocusDistance = Blend(ca.FocusDistance, cb.FocusDistance, t);
            co.FocusRange = Blend(ca.FocusRange, cb.FocusRange, t);
            co.Index = ca.Index;
            co.ProjectionType = ca.ProjectionType;
        }
        // Runs after the pose loop because it copies the bones just blended. Reader 7 takes
        // skeleton 7 / 2 = 3, bone 49.
        for (u32 r = 0; r < out.bones.size(); ++r) {
            out.bones[r] = mPoses[r / kBoneReadersPerSkeleton].mBones[ReadBone(r)];
        }
    }

private:
    const Source& mSource;
    std::vector<cSkinBones> mPoses;
};

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    auto source = std::make_unique<Source>();
    Channel channel(*source);
    Flat flat(*source);
    Outputs ours;
    Outputs theirs;
    // Scratch for both checks. Each check has the opposite side refill it before comparing.
    Outputs reference;
    u64 ourPass = 0;
    u64 theirPass = 0;
    // Stays false once a pass has failed, so a failure early in a sample is still seen when only
    // the last outputs are compared.
    bool ourReadsOk = true;
    // The cameras' padding and cut flag are not blended: start both sides' records alike.
    const auto clear = [](Outputs& out) { std::fill(out.cameras.begin(), out.cameras.end(), sCameraUpdate{}); };
    clear(ours);
    clear(theirs);
    clear(reference);

    const Bench::Side channelSide{
        "render data channel",
        [&] {
            // Incremented before use, so after a sample ourPass still names the last pass and the
            // check can rebuild the same render time.
            ourReadsOk &= channel.Pass(cTime(RenderTime(++ourPass)), ours);
            Bench::KeepAlive(ours.bones.data());
        },
        [&] { ourReadsOk = true; },
        [&](u64) -> std::string {
            if (!ourReadsOk) return "a channel read failed";
            flat.Pass(cTime(RenderTime(ourPass)), reference);
            return Compare(ours, reference);
        }};
    const Bench::Side flatSide{
        "flat arrays",
        [&] {
            // The flat side counts its own passes, so both sides walk the same sequence of times
            // however many passes the other has run.
            flat.Pass(cTime(RenderTime(++theirPass)), theirs);
            Bench::KeepAlive(theirs.bones.data());
        },
        [] {},
        [&](u64) -> std::string {
            // The channel at the same render time (a new one for the channel, so it blends afresh).
            if (!channel.Pass(cTime(RenderTime(theirPass)), reference)) return "a channel read failed";
            return Compare(theirs, reference);
        }};
    const std::string title = std::to_string(kSkeletons) + " skeletons of " + std::to_string(kBones) + " bones, " +
                              std::to_string(kCameras + kSkeletons * kBoneReadersPerSkeleton) + " readers";
    return Bench::Compare(title, channelSide, flatSide, Bench::Ratio::kOurTime, options).ok ? 0 : 1;
}
