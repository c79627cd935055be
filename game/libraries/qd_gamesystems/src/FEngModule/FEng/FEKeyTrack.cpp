/*
 * Stores, edits and evaluates key tracks. FERefList keeps the delta keys and resolves references
 * to the owning list before touching nodes, so tracks can share keys. The editing methods keep
 * keys in ascending time, which the lookup in GetDeltaKeyAt depends on, and the value setters
 * store changes relative to the base key. Evaluation goes from FEKeyInterpFast or FEKeyInterp to
 * the step or linear routine, which picks the keys around the time and writes ParamSize bytes. The
 * finished bit in InterpAction links the two halves: evaluation sets it on constant tracks, and
 * the value setters clear it.
 */
#include "FEngModule/FEng/FEKeyTrack.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Constant initialisation makes the pool ready before any dynamic initialiser runs.
constinit ObjectPool<FEKeyNode, 256> FEKeyNode::NodePool;

// Being noexcept, a null from the pool makes the new expression yield null without running the
// constructor, which is why callers test the result.
void* FEKeyNode::operator new(std::size_t) noexcept { return NodePool.Alloc(); }
void FEKeyNode::operator delete(void* record) noexcept { NodePool.Free(record); }

// [SECTION] Key-node lists

const FERefList& FERefList::Owner() const {
    // Follows references until a list that holds nodes itself; the chain must not form a cycle, or
    // this loop would not end.
    const FERefList* list = this;
    while (list->IsReference()) {
        list = static_cast<const FERefList*>(list->mFirst);
    }
    return *list;
}

void FERefList::ReferenceList(FERefList* other) {
    Purge();
    if (other != nullptr && other != this) {
        // From here mFirst holds a list, not a node, and mTail == this is the only mark of that.
        // Nothing counts references, so the referenced list must outlive this one.
        mFirst = other;
        mTail = this;
    }
}

void FERefList::AddNode(FEKeyNode* after, FEKeyNode* node) {
    if (node == nullptr) {
        return;
    }
    // Links change in the owning list, so every track sharing it sees the new node; `after` must
    // belong to that list.
    FERefList& own = Owner();
    auto* head = static_cast<FEKeyNode*>(own.mFirst);
    if (after == nullptr) {
        node->prev = nullptr;
        node->next = head;
        if (head != nullptr) {
            head->prev = node;
        } else {
            own.mTail = node;
        }
        own.mFirst = node;
        return;
    }
    node->prev = after;
    node->next = after->next;
    if (after->next != nullptr) {
        after->next->prev = node;
    }
    after->next = node;
    if (own.mTail == after) {
        own.mTail = node;
    }
}

FEKeyNode* FERefList::RemHead() {
    FERefList& own = Owner();
    auto* node = static_cast<FEKeyNode*>(own.mFirst);
    if (node == nullptr) {
        return nullptr;
    }
    own.mFirst = node->next;
    if (node->next != nullptr) {
        node->next->prev = nullptr;
    } else {
        own.mTail = nullptr;
    }
    node->next = FENoLink();
    node->prev = FENoLink();
    return node;
}

void FERefList::Purge() {
    // RemHead works on the owner, so without this test purging a reference would delete another
    // track's keys.
    if (!IsReference()) {
        while (FEKeyNode* node = RemHead()) {
            delete node;
        }
    }
    mFirst = nullptr;
    mTail = nullptr;
}

u32 FERefList::GetNumElements() const {
    u32 count = 0;
    for (const FEMinNode* n = GetHead(); n != nullptr; n = n->next) {
        ++count;
    }
    return count;
}

// [SECTION] Track editing

FEKeyTrack& FEKeyTrack::operator=(const FEKeyTrack& src) {
    // Assigning a track to itself must stop here, since the purge below would destroy the keys
    // about to be copied.
    if (this == &src) {
        return *this;
    }
    DeltaKeys.Purge();
    ParamType = src.ParamType;
    ParamSize = src.ParamSize;
    InterpType = src.InterpType;
    InterpAction = src.InterpAction;
    Length = src.Length;
    BaseKey = src.BaseKey;
    if (src.DeltaKeys.IsReference()) {
        // The reference goes to the source's own list object, even when that is itself a
        // reference, so the source must stay alive while this track uses it.
        DeltaKeys.ReferenceList(const_cast<FERefList*>(&src.DeltaKeys));
        return *this;
    }
    FEKeyNode* last = nullptr;
    for (FEKeyNode* n = src.DeltaKeys.GetHead(); n != nullptr; n = n->Next()) {
        auto* copy = new FEKeyNode;
        // When the pool gives no node, the copy ends with the keys made so far, still in time
        // order.
        if (copy == nullptr) {
            break;
        }
        copy->Data = n->Data;
        DeltaKeys.AddNode(last, copy);
        last = copy;
    }
    return *this;
}

// Returns the first key at or after t, or the last key when all are earlier. With keys at 0, 100
// and 200, t = 50 gives 100 and t = 300 gives 200, so callers must compare the key's time with t
// themselves.
FEKeyNode* FEKeyTrack::GetDeltaKeyAt(s32 t) const {
    FEKeyNode* node = DeltaKeys.GetHead();
    if (node == nullptr) {
        return nullptr;
    }
    for (; node->Next() != nullptr; node = node->Next()) {
        if (node->Data.tTime >= t) {
            return node;
        }
    }
    return node;
}

// A negative time, or a track without delta keys, gives the base key.
FEKeyData* FEKeyTrack::GetKeyAt(s32 t) {
    if (t >= 0) {
        if (FEKeyNode* node = GetDeltaKeyAt(t)) {
            return &node->Data;
        }
    }
    return &BaseKey;
}

void FEKeyTrack::InsertKey(FEKeyNode* node) {
    if (node == nullptr) {
        return;
    }
    FEKeyNode* after = nullptr;
    // Passing over equal times puts a new key behind existing ones of the same time; with no
    // earlier or equal key, `after` stays null and the node becomes the head.
    for (FEKeyNode* n = DeltaKeys.GetHead(); n != nullptr && n->Data.tTime <= node->Data.tTime; n = n->Next()) {
        after = n;
    }
    DeltaKeys.AddNode(after, node);
}

// Reuses a key already at t, so no second one is made for that time. A new key starts with a zero
// value, and null means the pool gave no node.
FEKeyNode* FEKeyTrack::CreateKeyAt(s32 t) {
    for (FEKeyNode* n = DeltaKeys.GetHead(); n != nullptr; n = n->Next()) {
        if (n->Data.tTime == t) {
            return n;
        }
    }
    auto* node = new FEKeyNode;
    if (node != nullptr) {
        node->Data.tTime = t;
        InsertKey(node);
    }
    return node;
}

// Time -1 addresses the base key and stores the colour as it is; other times store the difference
// from the base, so a channel of 130 over a base of 100 is kept as 30. False covers a base write,
// an update of a key found at t and a failed allocation.
bool FEKeyTrack::SetKeyValueAt(s32 t, const FEColor& color) {
    ClearFinished();
    if (t == -1) {
        BaseKey.Val.c = color;
        return false;
    }
    FEKeyData* key = GetKeyAt(t);
    bool created = false;
    // The base key's time may equal t by chance, for example 0 on a track without delta keys.
    // Without the second test the delta would overwrite the base.
    if (key->tTime != t || key == &BaseKey) {
        FEKeyNode* node = CreateKeyAt(t);
        if (node == nullptr) {
            return false;
        }
        key = &node->Data;
        created = true;
    }
    key->Val.c = color - BaseKey.Val.c;
    return created;
}

// Moves the base by the gap between the wanted and the current value at t, leaving the delta keys
// alone. On a linear track with base 10 and delta 5 at t, asking for 20 finds 15 and raises the
// base to 15.
void FEKeyTrack::SetBaseValueAt(s32 t, const FEVector3& value) {
    FEGenericVal e{};
    FEKeyInterp(this, t, &e);
    BaseKey.Val.v3.x += value.x - e.v3.x;
    BaseKey.Val.v3.y += value.y - e.v3.y;
    BaseKey.Val.v3.z += value.z - e.v3.z;
    ClearFinished();
}

void FEKeyTrack::SetBaseValueAt(s32 t, const FEColor& value) {
    // Zeroed first because FEKeyInterp writes just ParamSize bytes, and nothing for interpolation
    // types it does not handle.
    FEGenericVal e{};
    FEKeyInterp(this, t, &e);
    BaseKey.Val.c += value - e.c;
    ClearFinished();
}

void FEKeyTrack::SetBaseValueAt(s32 t, const FEQuaternion& value) {
    FEGenericVal e{};
    FEKeyInterp(this, t, &e);
    BaseKey.Val.q = (value * e.q.Conjugate() * BaseKey.Val.q).Normalised();
    ClearFinished();
}

// [SECTION] Interpolation

FEGenericVal FECombine(u8 type, const FEGenericVal& key, const FEGenericVal& base) {
    FEGenericVal out = key;
    switch (type) {
    // Integers go through FEWrapAdd because plain signed overflow is undefined in C++.
    case FEKeyType_Integer:
        out.i = FEWrapAdd(key.i, base.i);
        break;
    case FEKeyType_Float:
        out.f = key.f + base.f;
        break;
    case FEKeyType_Vector2:
        out.v2 = {base.v2.x + key.v2.x, base.v2.y + key.v2.y};
        break;
    case FEKeyType_Vector3:
        out.v3 = {base.v3.x + key.v3.x, base.v3.y + key.v3.y, base.v3.z + key.v3.z};
        break;
    case FEKeyType_Quaternion:
        out.q = key.q * base.q;
        break;
    case FEKeyType_Color:
        out.c = base.c + key.c;
        break;
    default:
        break;
    }
    return out;
}

// Inverse of FECombine: combining the result with the same base gives cur back, up to rounding.
// For quaternions this needs a unit base, whose conjugate is its inverse.
FEGenericVal FEDifference(u8 type, const FEGenericVal& cur, const FEGenericVal& base) {
    FEGenericVal out = cur;
    switch (type) {
    case FEKeyType_Integer:
        out.i = FEWrapSub(cur.i, base.i);
        break;
    case FEKeyType_Float:
        out.f = cur.f - base.f;
        break;
    case FEKeyType_Vector2:
        out.v2 = {cur.v2.x - base.v2.x, cur.v2.y - base.v2.y};
        break;
    case FEKeyType_Vector3:
        out.v3 = {cur.v3.x - base.v3.x, cur.v3.y - base.v3.y, cur.v3.z - base.v3.z};
        break;
    case FEKeyType_Quaternion:
        out.q = cur.q * base.q.Conjugate();
        break;
    case FEKeyType_Color:
        out.c = cur.c - base.c;
        break;
    default:
        break;
    }
    return out;
}

namespace {

// Float to integer as the console converts: saturating, NaN as 0.
s32 ToInt(float v) {
    if (!(v == v)) {
        return 0;
    }
    // As a float this limit rounds to 2147483648, so the test catches exactly the values too large
    // for s32, whose cast would be undefined.
    if (v >= 2147483647.0f) {
        return 0x7FFFFFFF;
    }
    if (v <= -2147483648.0f) {
        return static_cast<s32>(0x80000000u);
    }
    return static_cast<s32>(v);
}

void WriteValue(const FEKeyTrack* track, const FEGenericVal& v, void* out) {
    // The cap keeps a ParamSize above 16 from reading past the union; out must have room for the
    // bytes copied.
    std::memcpy(out, &v, track->ParamSize <= sizeof(FEGenericVal) ? track->ParamSize : sizeof(FEGenericVal));
}

FEQuaternion Slerp(FEQuaternion p, FEQuaternion n, float blend) {
    float dot = p.x * n.x + p.y * n.y + p.z * n.z + p.w * n.w;
    // q and -q are the same rotation, so flipping one end makes the blend take the shorter arc.
    if (dot < 0.0f) {
        n = {-n.x, -n.y, -n.z, -n.w};
        dot = -dot;
    }
    // Near-equal rotations have a sine close to 0, which is a poor divisor; a normalised straight
    // blend is used instead.
    if (dot >= 0.999f) {
        const FEQuaternion lerp{p.x + (n.x - p.x) * blend, p.y + (n.y - p.y) * blend, p.z + (n.z - p.z) * blend,
                                p.w + (n.w - p.w) * blend};
        return lerp.Normalised();
    }
    const float angle = FEngACos(dot);
    const float s = FEngSin(angle);
    const float a = FEngSin((1.0f - blend) * angle) / s;
    const float b = FEngSin(blend * angle) / s;
    return {p.x * a + n.x * b, p.y * a + n.y * b, p.z * a + n.z * b, p.w * a + n.w * b};
}

// base combined with the blend from p to n.
FEGenericVal Blend(u8 type, const FEGenericVal& base, const FEGenericVal& p, const FEGenericVal& n, float blend) {
    // The two ends return a key's exact value, free of blending round-off and of the sign flip in
    // Slerp.
    if (blend == 0.0f) {
        return FECombine(type, p, base);
    }
    if (blend == 1.0f) {
        return FECombine(type, n, base);
    }
    FEGenericVal out = n;
    switch (type) {
    case FEKeyType_Integer:
        // Only the step between the keys passes through float, so a large base keeps its
        // precision. With base 10, keys 0 and 5 and blend 0.5, the step is 0.5 + 2.5 = 3 and the
        // result 13.
        out.i = FEWrapAdd(FEWrapAdd(base.i, p.i),
                          ToInt(0.5f + (static_cast<float>(n.i) - static_cast<float>(p.i)) * blend));
        break;
    case FEKeyType_Float:
        out.f = base.f + p.f + (n.f - p.f) * blend;
        break;
    case FEKeyType_Vector2:
        out.v2.x = base.v2.x + p.v2.x + (n.v2.x - p.v2.x) * blend;
        out.v2.y = base.v2.y + p.v2.y + (n.v2.y - p.v2.y) * blend;
        break;
    case FEKeyType_Vector3:
        out.v3.x = base.v3.x + p.v3.x + (n.v3.x - p.v3.x) * blend;
        out.v3.y = base.v3.y + p.v3.y + (n.v3.y - p.v3.y) * blend;
        out.v3.z = base.v3.z + p.v3.z + (n.v3.z - p.v3.z) * blend;
        break;
    case FEKeyType_Quaternion:
        out.q = Slerp(p.q, n.q, blend) * base.q;
        break;
    case FEKeyType_Color: {
        auto channel = [blend](s32 b, s32 pc, s32 nc) {
            // Rounds the whole sum, so base 100 with keys 0 and 50 at 0.5 gives 125.5, cut to 125.
            // Results are not limited to a colour range here.
            return ToInt(0.5f + static_cast<float>(b) + static_cast<float>(pc) +
                         (static_cast<float>(nc) - static_cast<float>(pc)) * blend);
        };
        out.c.b = channel(base.c.b, p.c.b, n.c.b);
        out.c.g = channel(base.c.g, p.c.g, n.c.g);
        out.c.r = channel(base.c.r, p.c.r, n.c.r);
        out.c.a = channel(base.c.a, p.c.a, n.c.a);
        break;
    }
    default:
        break;
    }
    return out;
}

// Keys at the same time, or a negative span, give 0, which selects the earlier key instead of
// dividing by nothing.
float SpanBlend(float numerator, float span) { return span > 1e-5f ? numerator / span : 0.0f; }

}  // namespace

void FEInterpLinear(FEKeyTrack* track, s32 t, void* out) {
    const FEGenericVal& base = track->BaseKey.Val;
    FEKeyNode* n = track->GetDeltaKeyAt(t);
    if (n == nullptr) {
        WriteValue(track, base, out);
        return;
    }
    // The mask drops the finished bit, which would otherwise hide the time mapping.
    const u8 action = track->InterpAction & FEInterpAction_Mask;
    if (action == FEInterpAction_Loop) {
        const s32 length = track->Length;
        FEKeyNode* p = nullptr;
        float blend = 1.0f;
        // Times come from files: differences are taken in 64 bits.
        const s64 tt = t;
        const s64 len = length;
        // After the last key the blend runs across the end to the first. With length 100 and keys
        // at 20 and 80, t = 90 gives 10 / (20 + 20) = 0.25. Nothing here wraps t into the length.
        if (n->Data.tTime < t) {
            p = n;
            n = track->DeltaKeys.GetHead();
            blend = SpanBlend(static_cast<float>(tt - p->Data.tTime),
                              static_cast<float>((len - p->Data.tTime) + n->Data.tTime));
        } else if (n->Data.tTime == t) {
            p = n;
        } else if (n->Prev() == nullptr) {
            // Before the first key the same gap is entered from the other side: in that example t
            // = 10 gives (10 + 100 - 80) / 40 = 0.75.
            p = track->DeltaKeys.GetTail();
            blend = SpanBlend(static_cast<float>(tt + len - p->Data.tTime),
                              static_cast<float>((len - p->Data.tTime) + n->Data.tTime));
        } else {
            p = n->Prev();
            blend = SpanBlend(static_cast<float>(tt - p->Data.tTime),
                              static_cast<float>(static_cast<s64>(n->Data.tTime) - p->Data.tTime));
        }
        WriteValue(track, Blend(track->ParamType, base, p->Data.Val, n->Data.Val, blend), out);
        return;
    }
    if (action == FEInterpAction_PingPong && t > track->Length) {
        // The second half plays the first backwards: the clamp rule at the mirrored time.
        const s64 mirrored = 2 * static_cast<s64>(track->Length) - t;
        // With length 100, t = 130 becomes 70. As t is above Length the mirror is below it, so
        // only the lower limit needs a clamp. The key is then looked up again because n was found
        // for the old time.
        t = mirrored < INT32_MIN ? INT32_MIN : static_cast<s32>(mirrored);
        n = track->GetDeltaKeyAt(t);
    }
    FEKeyNode* p = n->Prev();
    float blend = 1.0f;
    // Otherwise blend stays 1 and n's value holds: the first key's before it, the last key's after
    // it.
    if (p != nullptr && t < n->Data.tTime) {
        blend = SpanBlend(static_cast<float>(static_cast<s64>(t) - p->Data.tTime),
                          static_cast<float>(static_cast<s64>(n->Data.tTime) - p->Data.tTime));
    }
    WriteValue(track, Blend(track->ParamType, base, p != nullptr ? p->Data.Val : n->Data.Val, n->Data.Val, blend), out);
}

// Holds the latest key at or before t, and gives the base past Length. A key's value is written
// alone, not added to the base as in the linear path.
void FEInterpNone(FEKeyTrack* track, s32 t, void* out) {
    if (t > track->Length) {
        WriteValue(track, track->BaseKey.Val, out);
        return;
    }
    FEKeyData* key = track->GetKeyAt(t);
    // GetKeyAt returns the next key when none sits at t: with keys at 0 and 100, t = 50 gives 100
    // and must step back to 0. Before the first key there is nothing to step back to, so that key
    // stays.
    if (key != &track->BaseKey && key->tTime > t) {
        FEKeyNode* node = track->GetDeltaKeyAt(t);
        if (node != nullptr && node->Prev() != nullptr) {
            key = &node->Prev()->Data;
        }
    }
    WriteValue(track, key->Val, out);
}

void FEKeyInterp(FEKeyTrack* track, s32 t, void* out) {
    switch (track->InterpType) {
    case FEInterp_Step:
        FEInterpNone(track, t, out);
        break;
    case FEInterp_Linear:
    case FEInterp_LinearMoveTo:
        FEInterpLinear(track, t, out);
        break;
    default:
        break;
    }
}

void FEKeyInterpFast(FEKeyTrack* track, s32 t, void* out) {
    // Skipping relies on out still holding the value written earlier, so a track needs the same
    // destination on each call. Code that changes a track without the value setters must call
    // ClearFinished itself.
    if ((track->InterpAction & FEInterpAction_Finished) != 0) {
        return;
    }
    FEKeyInterp(track, t, out);
    if (!track->HasDeltaKeys()) {
        track->InterpAction = static_cast<u8>(track->InterpAction | FEInterpAction_Finished);
    }
}
