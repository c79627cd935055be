#pragma once
// The position-level constraint solver behind the simulation island: free functions over flat streams.
// Constraints are solved for displacements over the coming step; the integrator turns the solved
// displacements back into velocities.
//
// Rules every stream keeps:
// - Constraint data, impulses, schedulings, spies and body limits are pair-interleaved: field f of entry
//   i sits at block(i/2) + 8*f + 4*(i%2), so the same field of two entries is one 8-byte pair. Each
//   macro walks the entries two by two (an odd count takes one blank entry more), and the schedule never
//   puts two constraints of one dynamic body into the same pair, so the two lanes never write one body.
// - Per-body streams are plain records indexed by body iterator index; index 0 is the null body, all
//   zero, and every write that belongs to a non-dynamic body goes to it with zero mass, so it stays zero.
// - Impulses are position-level (mass x length). Body A receives +P, body B receives -P.
// - Reciprocals are exact. Every degenerate case has its zero chosen before any division: the root of a
//   value <= 0, a determinant too small to invert, a row with no effective mass, a zero displacement in
//   the speed clamp. No infinity or NaN arises from finite input.
//
// Joints and drives (this solver's own formulation):
// - Frames: frame A's world orientation is qBodyA * quatA and its anchor posA + rot(qBodyA) * posA; the
//   same for B. A joint's reference orientation on B is frame B turned by quatL (a zero quatL is the
//   identity); a drive's reference is frame B itself. Row axes are the reference's x, y and z axes in
//   the world.
// - Rows: three linear rows hold anchor B on anchor A, three angular rows hold the relative rotation phi
//   (the rotation vector turning frame A onto the reference, in the reference's axes). A row's
//   coordinate x is the anchor separation (b - a) or phi along its axis; the predicted coordinate after
//   the step without constraints is x + dt*(u + dt*a) from the relative velocity and acceleration along
//   the axis. Rows are solved one after another with effective mass 1 / (axis . K . axis); K is the
//   contact's K for linear rows and IA + IB for angular rows.
// - Joint row bounds [lo, hi] on the coordinate after the step; the accumulated impulse is
//   median(lambda_old + w*m*(e - hi), 0, lambda_old + w*m*(e - lo)), so a row pushes only when the
//   coordinate leaves its bounds. Linear rows: +-mPprism per axis (0 holds the anchors together). Twist
//   is the x row: TWIST_LOCKED 0, TWIST_ARC +-mTwistc, TWIST_FREE unbounded. Swing is the y and z rows:
//   SWING_LOCKED both 0; SWING_CONE one row along the current swing direction bounded above by mSwingc,
//   the row across it free (an alignment above the cosine 0.99999 counts as no swing: both free);
//   SWING_HINGE y 0 and z (the hinge axis) +-mSwingc; SWING_AXLE y 0 and z free; SWING_FREE both free.
//   Unbounded rows carry +-1.0e38 and never push. A velocity limit v > 0 (mVprism per linear row,
//   mVtwist, mVswing per swing row) narrows the bounds to [x - v*dt, x + v*dt] around the present
//   coordinate x; where that misses the bounds the row moves towards them at v. 0 means no limit.
// - Drive rows: each linear and angular row has its half's spring k (per second squared, per unit of
//   relative mass), damping c (per second) and strength S (a force). A soft row aims the coordinate at
//   the implicit-Euler step x' = x + dt*(v + dt*a - dt*k*x) / (1 + dt*c + dt^2*k) (with k = 0 this is a
//   damper with the factor 1/(1 + dt*c)); a hard row removes the fraction k (clamped to 0..1) of x in
//   the step. The accumulated impulse is clamped to +-S*dt^2. A half of type NO_DRIVE has strength 0.
#include <cstring>

#include "kv/math/fpu/Math.h"
#include "platform/types.h"

namespace Zeph::StasisSolver {

using kv::math::fpu::Vector3;

// The float nearest 10^38: the bound of a row that never pushes.
inline constexpr float kUnbounded = 1.0e38f;
// Above this cosine two axes count as aligned.
inline constexpr float kAlignedCosine = 0.99999f;

// A pair-interleaved stream of entries of N 32-bit fields.
template <u32 N>
struct PairStream {
    static constexpr u32 kFields = N;
    static constexpr u32 kBlockBytes = 8 * N;

    u8* Address(u32 i, u32 f) const { return mCurrent + (i / 2) * kBlockBytes + 8 * f + 4 * (i & 1); }
    float GetF(u32 i, u32 f) const {
        float v;
        std::memcpy(&v, Address(i, f), 4);
        return v;
    }
    void SetF(u32 i, u32 f, float v) const { std::memcpy(Address(i, f), &v, 4); }
    u32 GetU(u32 i, u32 f) const {
        u32 v;
        std::memcpy(&v, Address(i, f), 4);
        return v;
    }
    void SetU(u32 i, u32 f, u32 v) const { std::memcpy(Address(i, f), &v, 4); }
    Vector3 GetV(u32 i, u32 f) const { return {GetF(i, f), GetF(i, f + 1), GetF(i, f + 2)}; }
    void SetV(u32 i, u32 f, const Vector3& v) const {
        SetF(i, f, v.x);
        SetF(i, f + 1, v.y);
        SetF(i, f + 2, v.z);
    }
    // Bytes taken by `entries` entries.
    static constexpr u32 Bytes(u32 entries) { return (entries + 1) / 2 * kBlockBytes; }

    u8* mCurrent = nullptr;
};

// A plain record stream indexed by entry.
template <typename Record>
struct RecordStream {
    Record& operator[](u32 i) const { return mCurrent[i]; }
    static constexpr u32 Bytes(u32 entries) { return entries * u32{sizeof(Record)}; }
    Record* mCurrent = nullptr;
};

// Symmetric 3x3 matrix as its six distinct entries xx, xy, xz, yy, yz, zz.
struct Sym33 {
    float xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
    Vector3 operator*(const Vector3& v) const {
        return {xx * v.x + xy * v.y + xz * v.z, xy * v.x + yy * v.y + yz * v.z, xz * v.x + yz * v.y + zz * v.z};
    }
};

// [Per-body records]
struct MainMemoryBodyPosition {
    void SetLinear(const Vector3& p) { mPosition = p; }
    void SetAngular(float w, float x, float y, float z) { mW = w, mX = x, mY = y, mZ = z; }
    Vector3 GetLinear() const { return mPosition; }
    Vector3 mPosition;
    float mW = 1, mX = 0, mY = 0, mZ = 0;  // orientation, w first
    float mSpare = 0;
};
struct MainMemoryBodyVelocity {  // also accelerations, displacements and corrections: angular first
    void SetAngular(const Vector3& v) { mAngular = v; }
    void SetLinear(const Vector3& v) { mLinear = v; }
    Vector3 GetAngular() const { return mAngular; }
    Vector3 GetLinear() const { return mLinear; }
    Vector3 mAngular;
    Vector3 mLinear;
};
struct MainMemoryBodyInertia {
    Sym33 mInverseInertia;  // world frame
    float mInverseMass = 0;
    float mSpare = 0;
};
struct MainMemoryBodyLinearCorrection {
    Vector3 mLinear;
    float mSpare = 0;
};
static_assert(sizeof(MainMemoryBodyPosition) == 32 && sizeof(MainMemoryBodyVelocity) == 24 &&
              sizeof(MainMemoryBodyInertia) == 32 && sizeof(MainMemoryBodyLinearCorrection) == 16);

using MainMemoryBodyPositions = RecordStream<MainMemoryBodyPosition>;
using MainMemoryBodyVelocities = RecordStream<MainMemoryBodyVelocity>;
using MainMemoryBodyAccelerations = RecordStream<MainMemoryBodyVelocity>;
using MainMemoryBodyDisplacements = RecordStream<MainMemoryBodyVelocity>;
using MainMemoryBodyCorrections = RecordStream<MainMemoryBodyVelocity>;
using MainMemoryBodyInertias = RecordStream<MainMemoryBodyInertia>;
using MainMemoryBodyLinearCorrections = RecordStream<MainMemoryBodyLinearCorrection>;
// Fields: maximum angular speed, maximum linear speed, angular drag, linear drag.
using MainMemoryBodyLimits = PairStream<4>;
enum LimitField : u32 { kMaxOmega, kMaxVelocity, kAngularDrag, kLinearDrag };

// [Constraint inputs]
struct MainMemoryContact {
    float mInverseMassA = 0, mInverseMassB = 0;
    Vector3 mDirection;  // the normal, from B towards A
    Vector3 mPointOnA, mPointOnB;
    Sym33 mInverseInertiaA, mInverseInertiaB;
    u32 mPairIndex = 0;
};
struct MainMemoryContactCoefficients {
    float mStaticFriction = 0, mDynamicFriction = 0, mRestitution = 0, mSpare = 0;
};
static_assert(sizeof(MainMemoryContact) == 96 && sizeof(MainMemoryContactCoefficients) == 16);
using MainMemoryContacts = RecordStream<MainMemoryContact>;
using MainMemoryContactsCoefficients = RecordStream<MainMemoryContactCoefficients>;

struct MainMemoryJoint {
    float mSwingc = 0, mTwistc = 0;
    Vector3 mPprism;
    float mVtwist = 0, mVswing[2] = {0, 0};
    Vector3 mVprism;
    Vector3 mPosA, mPosB;
    float mQuatA[4] = {1, 0, 0, 0}, mQuatB[4] = {1, 0, 0, 0}, mQuatL[4] = {1, 0, 0, 0};  // w first
    u32 mSwingType = 0, mTwistType = 0;
    u32 mSpare = 0;
};
static_assert(sizeof(MainMemoryJoint) == 128);
using MainMemoryJoints = RecordStream<MainMemoryJoint>;

// Each pair of values: the angular half, then the linear half.
struct MainMemoryDrive {
    float mSoftSpring[2] = {0, 0}, mDamping[2] = {0, 0}, mStrength[2] = {0, 0}, mHardSpring[2] = {0, 0};
    Vector3 mPosA, mPosB;
    float mQuatA[4] = {1, 0, 0, 0}, mQuatB[4] = {1, 0, 0, 0};  // w first
    float mHardFlag[2] = {-2, -2};                            // 0 for a hard half, -2 otherwise
};
static_assert(sizeof(MainMemoryDrive) == 96);
using MainMemoryDrives = RecordStream<MainMemoryDrive>;

// [Schedules] constraint index, body iterator index of A, of B; both 0 is a blank entry.
using Schedulings = PairStream<3>;
enum SchedulingField : u32 { kSchedConstraint, kSchedBodyA, kSchedBodyB };

// Scheduler records, linked by byte offsets (index * 16) into their own arrays.
struct ScheduleBody {
    u32 mPrev = 0, mNext = 0, mInList = 0, mCount = 0;
};
struct SchedulePair {
    u32 mUsageA = 0, mUsageB = 0;  // 0 for a non-dynamic side
    u32 mBodyA = 0, mBodyB = 0;    // iterator index * 16
};
struct ScheduleUsage {
    u32 mPrev = 0, mNext = 0, mConstraint = 0, mOther = 0;  // constraint and other body as offsets
};
static_assert(sizeof(ScheduleBody) == 16 && sizeof(SchedulePair) == 16 && sizeof(ScheduleUsage) == 16);

// The scheduler's input area: one body record per iterator index 0..dynamic count (0 heads the list),
// one pair per constraint, usage heads per body then the usages.
struct SchedulerInputs {
    ScheduleBody* mBodies = nullptr;
    SchedulePair* mPairs = nullptr;
    ScheduleUsage* mUsages = nullptr;
    u32 mDynamicCount = 0;
    u32 mPairCount = 0;
    u32 mUsageCount = 0;

    // Bytes for `bodies` body records (capacity) and `constraints` constraints.
    static u32 Bytes(u32 bodies, u32 constraints) { return 16 * (bodies + 1) + 16 * constraints + 16 * (bodies + 1 + 2 * constraints); }
    // Lays the three arrays out from `memory` for the given capacities.
    void Place(u8* memory, u32 bodies, u32 constraints);
    // One circular list through bodies 0..dynamicCount (flag 1, count 0) and an empty usage list each.
    void Initialize(u32 dynamicCount);
    // Adds the next constraint between two iterator indices; a side above the dynamic count or 0 is
    // non-dynamic. Returns its pair index.
    u32 AddPair(u32 bodyA, u32 bodyB);
    // AddPair for each of `count` pairs, iterator indices a then b at pairs[2 k], pairs[2 k + 1]: the
    // same records, with the counts and array bases held across the pairs instead of reloaded a call.
    void AddPairs(const u32* pairs, u32 count);
};

inline constexpr u32 kLinearSchedulerConstraints = 8192;

// 0 for none, otherwise max(16, 1.2 n) + 2.
u32 CalculateMaxScheduledConstraints(u32 n);

// Each writes entries of even length, at most `maximum` (rounded down to even), and returns the count.
u32 ScheduleNormal(SchedulerInputs& inputs, Schedulings out, u32 maximum);
u32 ScheduleLinear(const SchedulerInputs& inputs, Schedulings out, u32 maximum);
u32 ScheduleWorst(const SchedulerInputs& inputs, Schedulings out, u32 maximum);

// Pairs the constraints of the bodies in the list, front first, until the list is empty and no body
// waits, or the maximum is reached; the normal scheduler orders the list and calls it.
u32 ScheduleTwoBody(SchedulerInputs& inputs, Schedulings out, u32 maximum);

// A stable merge sort of a body chain by descending count; returns the new first body offset. The
// chain is linked by mNext and ends at offset 0.
struct ScheduleBodyList {
    static u32 MergeSort(ScheduleBody* bodies, u32 first);
};

// [Contact constraint] 41 fields, in this order.
enum ContactField : u32 {
    kCMnDn = 0,      // normal effective mass x current separation
    kCMuS2 = 1,      // mus^2 / (1 + mus^2)
    kCMuD = 2,       // dynamic friction
    kCMassA = 3,     // inverse mass of A (0 for a non-dynamic A)
    kCMassB = 4,
    kCTarget = 5,    // X' (3)
    kCKinvN = 8,     // K^-1 n (3)
    kCNormal = 11,   // n (3)
    kCRA = 14,       // lever arm on A (3)
    kCRB = 17,       // lever arm on B (3)
    kCKinv = 20,     // K^-1 (6)
    kCIA = 26,       // world inverse inertia of A (6)
    kCIB = 32,       // of B (6)
    kCIndex = 38,    // contact index
    kCDynA = 39,     // dynamic index of A
    kCDynB = 40,
    kContactFields = 41
};
using ContactAndPenetrationTwoBodyConstraints = PairStream<kContactFields>;
// Penetration impulse, then the impulse vector.
using ContactAndPenetrationImpulses = PairStream<4>;
// One compiled contact entry and its impulses as whole 16-byte vectors, for the solver's passes: the
// stream's interleaved fields are gathered once a step instead of once a pass. The w lane of each
// vector carries a scalar of the entry.
struct alignas(16) ContactRow {
    float mRA[4];       // lever arm on A; w: inverse mass of A
    float mRB[4];       // on B; w: inverse mass of B
    float mNormal[4];   // w: normal effective mass x current separation
    float mTarget[4];   // w: mus^2 / (1 + mus^2)
    float mKinvN[4];    // w: dynamic friction
    float mKinv[6];
    u32 mDynA, mDynB;
    float mIA[6], mIB[6];
    float mImpulse[4];  // the impulse vector; w: the penetration impulse
};
static_assert(sizeof(ContactRow) == 176);
// An order of entries [0, Lanes(count)) for the passes that gives the same bits as schedule order:
// every dynamic body still meets its entries in schedule order, and entries that share no dynamic body
// are taken in waves, so that one entry's work need not wait for the one before it. `levels` holds
// Lanes(count) words of scratch; `table` (tableSize words) holds a word per dynamic index, then a
// count per wave. Returns false, leaving schedule order in `order`, when the table is too small.
// On success the table's first waves + 1 words hold where each wave ends in `order` (wave 0 is empty).
bool OrderContactRows(u32* order, u32* levels, u32* table, u32 tableSize, ContactAndPenetrationTwoBodyConstraints constraints,
                      u32 dynamicCount, u32 count, u32* waves = nullptr);
// Eight entries of one wave side by side, field by field, so that a pass solves them at once with the
// arithmetic of one row in each lane: in one 256-bit vector where the processor has them, else as two
// halves of four lanes. A lane of no entry (entry ~0u) is all zero on the null body and changes nothing;
// a wave's entries fill its blocks' lanes in order, so a block whose lane 4 is empty has one half.
enum ContactBlockField : u32 {
    kBRA = 0,        // lever arm on A (3)
    kBMassA = 3,
    kBRB = 4,        // on B (3)
    kBMassB = 7,
    kBNormal = 8,    // (3)
    kBMnDn = 11,
    kBTarget = 12,   // (3)
    kBMuS2 = 15,
    kBKinvN = 16,    // (3)
    kBMuD = 19,
    kBKinv = 20,     // (6)
    kBIA = 26,       // (6)
    kBIB = 32,       // (6)
    kBImpulse = 38,  // (3)
    kBPen = 41,
    kContactBlockFields = 42
};
inline constexpr u32 kBlockLanes = 8;
// A body's displacement or correction as the blocks' passes keep it, in a copy of the island's records
// made for the passes: each half 16 bytes, so that a lane's record loads and stores as one vector (a
// whole 32-byte one in the eight-lane solve). The spares are never read.
struct alignas(32) BlockBodyMotion {
    Vector3 mAngular;
    float mSpareAngular = 0;
    Vector3 mLinear;
    float mSpareLinear = 0;
};
static_assert(sizeof(BlockBodyMotion) == 32);
using BlockBodyMotions = RecordStream<BlockBodyMotion>;
// Records 0..count - 1 copied into the passes' form and back.
void ToBlockBodies(BlockBodyMotions to, RecordStream<MainMemoryBodyVelocity> from, u32 count);
void FromBlockBodies(RecordStream<MainMemoryBodyVelocity> to, BlockBodyMotions from, u32 count);
// A lane's bodies are named by the byte offsets of their records (dynamic index times the record's 32
// bytes), which the passes add to the record streams without scaling.
inline constexpr u32 kBodyRecordBytes = sizeof(BlockBodyMotion);
// Each half of a block ends in 16 spare bytes, so that a unit is a whole number of 32-byte lines and
// every eight-lane block lies on 32 bytes, also after a wave's block of four. The spares are kept zero.
struct alignas(32) ContactRowBlock {
    float mField[kContactBlockFields][kBlockLanes];
    u32 mOffsetA[kBlockLanes], mOffsetB[kBlockLanes], mEntry[kBlockLanes];
    u32 mSpare[kBlockLanes];
};
static_assert(sizeof(ContactRowBlock) == 1472);
// The blocks lie one after another in units of half a block: a block of more than four entries takes
// two (a whole ContactRowBlock), one of four or fewer (only ever a wave's last) one, holding its four
// lanes alone, as below. Where a wave's blocks end is counted in these units, so a wave whose units
// are odd ends with a block of four lanes.
inline constexpr u32 kBlockUnitBytes = sizeof(ContactRowBlock) / 2;
struct alignas(32) ContactRowHalfBlock {
    float mField[kContactBlockFields][4];
    u32 mOffsetA[4], mOffsetB[4], mEntry[4];
    u32 mSpare[4];
};
static_assert(sizeof(ContactRowHalfBlock) == kBlockUnitBytes && kBlockUnitBytes % 32 == 0);
// A block at unit `unit` of `blocks`, whole (8 lanes) or of four; both keep field f of lane l at
// 4 (lanes f + l), then the lanes' offsets on A, on B, their entries and the spares.
struct ContactBlockAt {
    u8* at;
    u32 lanes;
    ContactBlockAt(ContactRowBlock* blocks, u32 unit, u32 laneCount)
        : at(reinterpret_cast<u8*>(blocks) + unit * kBlockUnitBytes), lanes(laneCount) {}
    float* Field(u32 f) const { return reinterpret_cast<float*>(at + 4 * lanes * f); }
    u32* OffsetA() const { return reinterpret_cast<u32*>(at + 4 * lanes * kContactBlockFields); }
    u32* OffsetB() const { return OffsetA() + lanes; }
    u32* Entry() const { return OffsetA() + 2 * lanes; }
    u32* Spare() const { return OffsetA() + 3 * lanes; }
};
// The units a wave of `entries` entries takes.
constexpr u32 ContactBlockUnits(u32 entries) {
    const u32 rest = entries % kBlockLanes;
    return 2 * (entries / kBlockLanes) + (rest == 0 ? 0 : (rest <= 4 ? 1 : 2));
}
// Gathers the waves of `order` (ends as OrderContactRows leaves them) eight entries to a block, and
// leaves in `waveEnds` where each wave's blocks end (in units); returns the units written, or 0 when
// more than `capacity` units are needed (the ends then untouched).
u32 GatherContactBlocks(ContactRowBlock* blocks, u32 capacity, ContactAndPenetrationTwoBodyConstraints constraints,
                        ContactAndPenetrationImpulses impulses, const u32* order, u32* waveEnds, u32 waves);
// One pass over the blocks, wave by wave, on the bodies' records in the passes' form (ToBlockBodies);
// the same bits as SolveContactRows over the entries in `order` on the island's records.
void SolveContactBlocks(ContactRowBlock* blocks, const u32* waveBlockEnds, u32 waves, BlockBodyMotions displacements,
                        BlockBodyMotions corrections, const float* relaxations);
void ScatterContactBlocks(const ContactRowBlock* blocks, const u32* waveBlockEnds, u32 waves,
                          ContactAndPenetrationImpulses impulses);
// Calls f(ContactBlockAt) for each block of the waves, in order.
template <typename F>
void ForEachContactBlock(ContactRowBlock* blocks, const u32* waveBlockEnds, u32 waves, F f) {
    for (u32 w = 1; w <= waves; ++w) {
        const u32 end = waveBlockEnds[w];
        for (u32 u = waveBlockEnds[w - 1]; u < end;) {
            const u32 lanes = end - u >= 2 ? kBlockLanes : 4;
            f(ContactBlockAt(blocks, u, lanes));
            u += lanes == kBlockLanes ? 2 : 1;
        }
    }
}
// The blocks GatherContactBlocks would gather from CompileContactAndPenetrationTwoBodyMacro's stream and
// impulses, compiled in the waves of OrderContactRows (`order` of 2 x Lanes(count) words, its levels
// after it; `table` as it takes it) straight into the blocks, the same bits without the stream (which
// is left as it was) or the gather. `entryLanes` (Lanes(count) words) gets each entry's lane among the
// blocks (EntryLane). Returns the units written, with `table` holding where each
// wave's blocks end and `waves` the waves; 0 when the table or the capacity is too small, nothing then
// compiled. The waves' entry ends are left after the order. `orderKept`: `order`, `waves`,
// `entryLanes` and the blocks' bodies and entries are as the last call that wrote blocks left them, for
// the same schedulings' bodies, dynamic count and count, so they are taken as they are and only the
// blocks' numbers are written.
// An entry's lane: its block's unit times kBlockLanes plus the lane, the top bit set for a block of four.
inline constexpr u32 kFourLaneBlock = 1u << 31;
inline u32 EntryLane(u32 unit, u32 lane, u32 lanes) { return (unit * kBlockLanes + lane) | (lanes == 4 ? kFourLaneBlock : 0u); }
// The block and lane an entry's lane names.
inline ContactBlockAt BlockOfLane(const ContactRowBlock* blocks, u32 entryLane, u32& lane) {
    const u32 code = entryLane & ~kFourLaneBlock;
    lane = code % kBlockLanes;
    return ContactBlockAt(const_cast<ContactRowBlock*>(blocks), code / kBlockLanes,
                          (entryLane & kFourLaneBlock) != 0 ? 4 : kBlockLanes);
}
u32 CompileContactBlocks(ContactRowBlock* blocks, u32 capacity, u32* order, u32* table, u32 tableSize, u32* waves,
                         u32* entryLanes, MainMemoryContacts contacts, MainMemoryContactsCoefficients coefficients,
                         MainMemoryBodyPositions positions, MainMemoryBodyVelocities velocities,
                         MainMemoryBodyAccelerations accelerations, Schedulings schedulings, const float* timeSteps,
                         const u32* bodyCounts, u32 count, bool orderKept = false);
// The contacts as their generator leaves them, read where they lie instead of copied into contact and
// coefficient records first: contact index k >= 1 is the record at first + (k - 1) stride; index 0, the
// null pair's, is the records' first (all zero, its normal (1, 0, 0)). Each record holds its floats at
// these byte offsets, the inertias packed (xx, xy, xz) then (zz, yy, yz), A's then B's.
struct ContactsInPlace {
    static constexpr u32 kPointOnA = 0, kPointOnB = 12, kNormal = 24, kRestitution = 64, kStaticFriction = 68,
                         kDynamicFriction = 72, kInertiaA = 88, kInertiaB = 112, kMassA = 136, kMassB = 140,
                         kRecordBytes = 144;
    const u8* first = nullptr;
    u32 stride = kRecordBytes;
};
// The same blocks as from the records a contact makes (its inverse masses, normal, points and inertias,
// its static and dynamic friction and restitution as the coefficients).
u32 CompileContactBlocks(ContactRowBlock* blocks, u32 capacity, u32* order, u32* table, u32 tableSize, u32* waves,
                         u32* entryLanes, ContactsInPlace contacts, MainMemoryBodyPositions positions,
                         MainMemoryBodyVelocities velocities, MainMemoryBodyAccelerations accelerations,
                         Schedulings schedulings, const float* timeSteps, const u32* bodyCounts, u32 count,
                         bool orderKept = false);
// Whether the contact compile and SolveContactBlocks may take a block's eight lanes at once in 256-bit
// vectors where the processor has them (the default; the same bits either way). Returns the previous
// setting; tests compare both.
bool AllowWideContactSolve(bool allow);
// Whether those forms may take the build for the 512-bit extensions' 32 vector registers where the
// processor has them (the default; the same bits either way). Returns the previous setting.
bool AllowWideContactRegisters(bool allow);
// Gathers entries [0, Lanes(count)) of the compiled stream and their impulses into rows, row j from
// entry order[j] (entry j without an order).
void GatherContactRows(ContactRow* rows, ContactAndPenetrationTwoBodyConstraints constraints,
                       ContactAndPenetrationImpulses impulses, u32 count, const u32* order = nullptr);
// One pass over gathered rows; the same arithmetic, in the same order, as the stream macro.
void SolveContactRows(ContactRow* rows, MainMemoryBodyDisplacements displacements,
                      MainMemoryBodyCorrections corrections, const float* relaxations, u32 count);
// Writes the rows' impulses back into the impulse stream, row j to entry order[j].
void ScatterContactImpulses(const ContactRow* rows, ContactAndPenetrationImpulses impulses, u32 count,
                            const u32* order = nullptr);
// Normal (3), normal force (3), friction force (3), rA (3), rB (3), contact index.
using ContactSpies = PairStream<16>;
enum ContactSpyField : u32 { kSNormal = 0, kSNormalForce = 3, kSFriction = 6, kSRA = 9, kSRB = 12, kSIndex = 15 };
// Streams the separated pipeline would use; laid out, not used.
using ContactTwoBodyConstraints = PairStream<37>;
using PenetrationTwoBodyConstraints = PairStream<8>;
using ContactImpulses = PairStream<3>;
using PenetrationImpulses = PairStream<1>;

// [Joint and drive constraints] shared fields, then six rows of seven fields (axis, effective mass,
// predicted coordinate, two row values: bounds lo and hi for joints, target and impulse limit for
// drives). Rows 0..2 are linear, 3..5 angular.
enum RowConstraintField : u32 {
    kRRA = 0,      // lever arm on A (3)
    kRRB = 3,      // on B (3)
    kRIA = 6,      // inverse inertia of A (6)
    kRIB = 12,     // of B (6)
    kRMassA = 18,
    kRMassB = 19,
    kRDynA = 20,
    kRDynB = 21,
    kRRows = 22,
    kRowFields = 7,
    kRowConstraintFields = kRRows + 6 * kRowFields
};
enum RowField : u32 { kRowAxis = 0, kRowMass = 3, kRowPredicted = 4, kRowValue0 = 5, kRowValue1 = 6 };
using JointTwoBodyConstraints = PairStream<kRowConstraintFields>;
using DriveTwoBodyConstraints = PairStream<kRowConstraintFields>;
// One accumulated impulse per row: linear rows, then angular rows.
using JointImpulses = PairStream<6>;
using DriveImpulses = PairStream<6>;
// Linear force (3), then angular (3), in the world.
using JointSpies = PairStream<6>;
using DriveSpies = PairStream<6>;

// [Macros] every count is of scheduled entries.
void CompileContactAndPenetrationTwoBodyMacro(ContactAndPenetrationTwoBodyConstraints constraints,
                                              ContactAndPenetrationImpulses impulses, MainMemoryContacts contacts,
                                              MainMemoryContactsCoefficients coefficients,
                                              MainMemoryBodyPositions positions, MainMemoryBodyVelocities velocities,
                                              MainMemoryBodyAccelerations accelerations, Schedulings schedulings,
                                              const float* timeSteps, const u32* bodyCounts, u32 count);
void CompileJointTwoBodyMacro(JointTwoBodyConstraints constraints, JointImpulses impulses, MainMemoryJoints joints,
                              MainMemoryBodyPositions positions, MainMemoryBodyVelocities velocities,
                              MainMemoryBodyAccelerations accelerations, MainMemoryBodyInertias inertias,
                              Schedulings schedulings, const float* timeSteps, const u32* bodyCounts, u32 count);
void CompileDriveTwoBodyMacro(DriveTwoBodyConstraints constraints, DriveImpulses impulses, MainMemoryDrives drives,
                              MainMemoryBodyPositions positions, MainMemoryBodyVelocities velocities,
                              MainMemoryBodyAccelerations accelerations, MainMemoryBodyInertias inertias,
                              Schedulings schedulings, const float* timeSteps, const u32* bodyCounts, u32 count);

void SolveContactAndPenetrationTwoBodyMacro(ContactAndPenetrationTwoBodyConstraints constraints,
                                            ContactAndPenetrationImpulses impulses,
                                            MainMemoryBodyDisplacements displacements,
                                            MainMemoryBodyCorrections corrections, const float* relaxations, u32 count);
void SolveJointTwoBodyMacro(JointTwoBodyConstraints constraints, JointImpulses impulses,
                            MainMemoryBodyDisplacements displacements, const float* relaxations, u32 count);
void SolveDriveTwoBodyMacro(DriveTwoBodyConstraints constraints, DriveImpulses impulses,
                            MainMemoryBodyDisplacements displacements, const float* relaxations, u32 count);

// Returns the number of spy entries written (densely, the last copied into the free lane when odd).
u32 SpyContactAndPenetrationTwoBody(ContactSpies spies, ContactAndPenetrationTwoBodyConstraints constraints,
                                    ContactAndPenetrationImpulses impulses, const float* timeSteps, u32 count);
// SpyContactAndPenetrationTwoBody over blocks that CompileContactBlocks wrote and the passes solved:
// the same spies, in the same order, as over the stream the blocks stand for once its impulses are
// scattered back.
u32 SpyContactBlocks(ContactSpies spies, const ContactRowBlock* blocks, const u32* entryLanes, Schedulings schedulings,
                     const float* timeSteps, u32 count);
void SpyJointTwoBody(JointSpies spies, JointTwoBodyConstraints constraints, JointImpulses impulses,
                     const float* timeSteps, u32 count);
void SpyDriveTwoBody(DriveSpies spies, DriveTwoBodyConstraints constraints, DriveImpulses impulses,
                     const float* timeSteps, u32 count);

// Integrates iterator indices 0..bodyCounts[2].
void DynamicUpdateFullCorrection(MainMemoryBodyPositions positions, MainMemoryBodyVelocities velocities,
                                 MainMemoryBodyAccelerations accelerations, MainMemoryBodyLimits limits,
                                 MainMemoryBodyDisplacements displacements, MainMemoryBodyCorrections corrections,
                                 const float* timeSteps, const u32* bodyCounts);

}  // namespace Zeph::StasisSolver
