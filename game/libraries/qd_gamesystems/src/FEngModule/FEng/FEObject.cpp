/*
 * Implements the UI object base, its derived kinds and the factory that makes them. An object's
 * current values live in the pData block. Choosing a script primes its move-to tracks and restarts
 * time, and the update methods then evaluate its tracks at CurTime and write the results into
 * pData. Values set from code go into both the script base keys and pData, so that the next
 * evaluation works from them too. DataStatic remembers which constant tracks are already written.
 * Cloning gives every copy a new GUID, so responses that referred to the source are redirected.
 */
#include "FEngModule/FEng/FEObject.h"

#include <cstring>

#include "Common/PlatformTrace.h"
#include "FEngModule/FEng/FEListBox.h"
#include "FEngModule/FEng/FEPackage.h"

// Handed out by both constructors. Starting at 1 keeps these numbers apart from the default
// ResponseTarget of 0, short of a wrap.
u32 FEObject::sNextGUID = 1;
FECommonScripts* FEObject::pCommonScripts = nullptr;
FEObjectDestructorCallback* FEObjectDestructorCallback::pInstance = nullptr;
void (*FEString::pLabelCallback)(FEString*) = nullptr;

void FEObjectDestructorCallback::OnClone(FEObject*, FEObject*) {}

namespace {

// Byte offsets into pData by track index. Scripts carry their own LongOffset in 4-byte units, so
// both must lead to the same place for a setter and a track to act on the same value.
constexpr u32 kDataOffsets[11] = {0, 16, 28, 40, 56, 68, 76, 84, 100, 116, 132};

// Both bounds are inclusive. A NaN fails the test and so counts as different.
bool Close(float a, float b, float tolerance) { return b >= a - tolerance && b <= a + tolerance; }
bool Close(s32 a, s32 b, s32 tolerance) { return b >= a - tolerance && b <= a + tolerance; }

}  // namespace

// [SECTION] Construction, copying, destruction

FEObject::FEObject() : GUID(sNextGUID++) {}

FEObject::FEObject(const FEObject& src, bool reference)
    : GUID(sNextGUID++), Type(src.Type), Flags(src.Flags), RenderContext(src.RenderContext),
      ResourceIndex(src.ResourceIndex), Handle(src.Handle), CurTime(src.CurTime) {
    const u32 size = src.GetDataSize();
    // If the pool is exhausted the copy simply has no data; the methods that read or write pData
    // test for null.
    if (src.pData != nullptr) {
        pData = ObjDataPool.Alloc(size);
        if (pData != nullptr) {
            FEngMemCpy(pData, src.pData, size);
        }
    }
    for (FEMessageResponse* r = src.Responses.GetFirst(); r != nullptr; r = FEGenericList<FEMessageResponse>::Next(r)) {
        auto* copy = new FEMessageResponse;
        // Running out of records ends the copying but keeps the responses already added.
        if (copy == nullptr) {
            break;
        }
        *copy = *r;
        Responses.AddTail(copy);
    }
    // Commands the source aimed at itself must reach the copy: with source GUID 7 and copy GUID
    // 12, a target of 7 becomes 12. This has to follow the copying of the responses.
    RetargetResponses(src.GUID, GUID);
    for (FEScript* s = src.Scripts.GetFirst(); s != nullptr; s = FEGenericList<FEScript>::Next(s)) {
        auto* copy = new FEScript(*s, reference);
        if (copy == nullptr) {
            break;
        }
        Scripts.AddTail(copy);
        if (s == src.pCurrentScript) {
            pCurrentScript = copy;
        }
    }
    // Chains point at the copies with the same identifiers.
    FEScript* from = src.Scripts.GetFirst();
    // A second pass is needed because a chain may lead to a script later in the list, which had no
    // copy yet during the first. The two lists are walked in step, which works because copies were
    // appended in source order; the walk ends with the shorter list.
    for (FEScript* s = Scripts.GetFirst(); s != nullptr && from != nullptr;
         s = FEGenericList<FEScript>::Next(s), from = FEGenericList<FEScript>::Next(from)) {
        if (from->pChainTo != nullptr) {
            s->pChainTo = FindScript(from->pChainTo->ID);
        }
    }
    // The current script was not among the source's own scripts, as with a shared common script,
    // so it is looked up by identifier.
    if (src.pCurrentScript != nullptr && pCurrentScript == nullptr) {
        pCurrentScript = FindScript(src.pCurrentScript->ID);
    }
}

FEObject::~FEObject() {
    // An instance is announced by its own destructor, while its package link still exists.
    if (FEObjectDestructorCallback::pInstance != nullptr && Type != FE_Instance) {
        // Derived destructors have already finished at this point, so the callback may use only
        // the base part of the object.
        FEObjectDestructorCallback::pInstance->ObjectDestroyed(this);
    }
    // Data read from a file is a pooled copy here too, so every block goes back.
    ObjDataPool.Free(pData);
    pData = nullptr;
}

bool FEObject::AllocateData(u32 size) {
    // The old block goes first, so its contents are lost even when the new allocation fails and
    // pData ends up null.
    ObjDataPool.Free(pData);
    // The new block is zeroed, so tracks marked as already written have to be evaluated again.
    DataStatic = 0;
    // Never smaller than GetDataSize(), because the bounds checks in the setters and track
    // evaluation compare against that size and not the one requested.
    const u32 need = size > GetDataSize() ? size : GetDataSize();
    pData = ObjDataPool.Alloc(need);
    if (pData == nullptr) {
        return false;
    }
    FEngMemSet(pData, 0, need);
    return true;
}

void FEObject::RetargetResponses(u32 from, u32 to) {
    for (FEMessageResponse* r = Responses.GetFirst(); r != nullptr; r = FEGenericList<FEMessageResponse>::Next(r)) {
        for (u32 i = 0; i < r->Count; ++i) {
            FEResponse& c = r->pResponseList[i];
            if (c.ResponseTarget == from) {
                c.ResponseTarget = to;
            }
            // A number parameter may hold the GUID too. For a name command the parameter is a
            // pointer, which must stay untouched even if its value happened to match.
            if (!FEResponseTakesName(c.ResponseID) && c.ResponseParam == from) {
                c.ResponseParam = to;
            }
        }
    }
}

// T is the static type at the call, so each class needs its own Clone; an inherited one would copy
// only the parent's part.
template <typename T, typename... Args>
static FEObject* CloneAs(const T& src, Args... args) {
    return new T(src, args...);
}

FEObject* FEObject::Clone(bool reference) { return CloneAs(*this, reference); }
FEObject* FEImage::Clone(bool reference) { return CloneAs(*this, reference); }
FEObject* FEColoredImage::Clone(bool reference) { return CloneAs(*this, reference); }
FEObject* FEAnimImage::Clone(bool reference) { return CloneAs(*this, reference); }
FEObject* FENitroCell::Clone(bool reference) { return CloneAs(*this, reference); }
FEObject* FEMultiImage::Clone(bool reference) { return CloneAs(*this, reference); }
FEObject* FESimpleImage::Clone(bool reference) { return CloneAs(*this, reference); }
FEObject* FEModel::Clone(bool reference) { return CloneAs(*this, reference); }
FEObject* FEControl::Clone(bool reference) { return CloneAs(*this, reference); }
FEObject* FEStyle::Clone(bool reference) { return CloneAs(*this, reference); }
FEObject* FEMovie::Clone(bool reference) { return CloneAs(*this, reference); }
FEObject* FEString::Clone(bool reference) { return CloneAs(*this, reference); }
// The extra true asks the constructor to copy the children as well.
FEObject* FEGroup::Clone(bool reference) { return CloneAs(*this, true, reference); }

FEObject* FEInstance::Clone(bool reference) {
    FEObject* clone = CloneAs(*this, reference);
    // Only an instance with a package is reported, and only after the clone is fully constructed.
    if (clone != nullptr && pPackage != nullptr && FEObjectDestructorCallback::pInstance != nullptr) {
        FEObjectDestructorCallback::pInstance->OnClone(this, clone);
    }
    return clone;
}

FEInstance::~FEInstance() {
    // Runs ahead of the base destructor, whose Type test then keeps the same instance from being
    // announced twice.
    if (FEObjectDestructorCallback::pInstance != nullptr) {
        FEObjectDestructorCallback::pInstance->ObjectDestroyed(this);
    }
}

// Only a reference clone shares the package; a full clone starts without one.
FEInstance::FEInstance(const FEInstance& src, bool reference)
    : FEObject(src, reference), pPackage(reference ? src.pPackage : nullptr),
      InstanceRenderContext(src.InstanceRenderContext), LocalCamera(src.LocalCamera) {}

FEMultiImage::FEMultiImage(const FEMultiImage& src, bool reference) : FEImage(src, reference) {
    for (int i = 0; i < 3; ++i) {
        hTexture[i] = src.hTexture[i];
        TextureFlags[i] = src.TextureFlags[i];
    }
}

// The label text is duplicated because each string frees its own in the destructor.
FEString::FEString(const FEString& src, bool reference)
    : FEObject(src, reference), pLabelName(FEngStrDup(src.pLabelName)), LabelHash(src.LabelHash), string(src.string),
      Format(src.Format), Leading(src.Leading), MaxWidth(src.MaxWidth), MaxHeight(src.MaxHeight) {}

FEString::~FEString() { FEngFree(pLabelName); }

void FEString::SetLabel(const char* label) {
    // Pointers are compared, not texts. Passing the string's own label back skips the free, which
    // would destroy the text before it could be copied. The change flag and the callback below
    // still happen in that case.
    if (label != pLabelName) {
        FEngFree(pLabelName);
        pLabelName = FEngStrDup(label);
        LabelHash = FEHashUpper(pLabelName);
    }
    Flags |= FEOBJ_Changed;
    if (pLabelCallback != nullptr) {
        pLabelCallback(this);
    }
}

// [SECTION] Multi-image textures

void FEMultiImage::SetTexture(u32 i, std::uintptr_t handle) {
    if (i < 3) {
        hTexture[i] = handle;
    }
}

void FEMultiImage::SetTextureFlag(u32 i, u32 bits, bool on) {
    if (i < 3) {
        // Only the given bits change; the slot's other flags are kept.
        TextureFlags[i] = on ? (TextureFlags[i] | bits) : (TextureFlags[i] & ~bits);
    }
}

void FEMultiImage::SetUVs(u32 index, const FEVector2& upperLeft, const FEVector2& lowerRight) {
    if (index > 2 || pData == nullptr) {
        return;
    }
    auto* data = static_cast<FEMultiImageData*>(pData);
    data->TopLeftUV[index] = upperLeft;
    data->BottomRightUV[index] = lowerRight;
}

bool FEMultiImage::GetUVs(u32 index, FEVector2& upperLeft, FEVector2& lowerRight) const {
    // On false the output vectors keep whatever the caller put in them.
    if (index > 2 || pData == nullptr) {
        return false;
    }
    const auto* data = static_cast<const FEMultiImageData*>(pData);
    upperLeft = data->TopLeftUV[index];
    lowerRight = data->BottomRightUV[index];
    return true;
}

// [SECTION] Values set from code

u32 FEObject::GetDataOffset(u32 index) { return index < 11 ? kDataOffsets[index] : 0; }

void FEObject::GetTrackValue(u32 index, FEVector3& out) const {
    const u32 offset = GetDataOffset(index);
    // When the value cannot be read, out is left alone, so callers give it a default first, as
    // SetVectorValue does with zeros.
    if (pData != nullptr && offset + sizeof(FEVector3) <= GetDataSize()) {
        std::memcpy(&out, static_cast<const char*>(pData) + offset, sizeof(FEVector3));
    }
}

namespace {

void AddTo(FEVector3& a, const FEVector3& b) { a = {a.x + b.x, a.y + b.y, a.z + b.z}; }
void AddTo(FEVector2& a, const FEVector2& b) { a = {a.x + b.x, a.y + b.y}; }
void AddTo(FEColor& a, const FEColor& b) { a += b; }
// Relative rotation is a product, not a sum: the new turn is applied first, then the existing one.
void AddTo(FEQuaternion& a, const FEQuaternion& b) { a = a * b; }

}  // namespace

template <typename T>
bool FEObject::SetTrackValueOf(u32 index, const T& value, bool relative) {
    // Base keys are changed in all of the object's own scripts, not just the current one;
    // otherwise the next evaluation would write the old value back. Common scripts are not in this
    // list and stay as they are.
    for (FEScript* s = Scripts.GetFirst(); s != nullptr; s = FEGenericList<FEScript>::Next(s)) {
        if (FEKeyTrack* track = s->FindTrack(index)) {
            T base;
            std::memcpy(&base, &track->BaseKey.Val, sizeof(T));
            if (relative) {
                // Each base moves from its own value, and the live data is moved separately below:
                // adding 5 turns a base of 10 into 15 while a current value of 12 becomes 17.
                AddTo(base, value);
            } else {
                base = value;
            }
            std::memcpy(&track->BaseKey.Val, &base, sizeof(T));
            track->ClearFinished();
        }
    }
    const u32 offset = GetDataOffset(index);
    // GetDataOffset returns 0 for an unknown index, which is also a real offset, so the index is
    // tested as well. False means only that the live data was not written; base keys may have
    // changed already.
    if (pData == nullptr || index > 10 || offset + sizeof(T) > GetDataSize()) {
        return false;
    }
    T current;
    char* at = static_cast<char*>(pData) + offset;
    std::memcpy(&current, at, sizeof(T));
    if (relative) {
        AddTo(current, value);
    } else {
        current = value;
    }
    std::memcpy(at, &current, sizeof(T));
    return true;
}

void FEObject::SetTrackValue(u32 index, const FEVector3& v, bool relative) { SetTrackValueOf(index, v, relative); }
void FEObject::SetTrackValue(u32 index, const FEVector2& v, bool relative) { SetTrackValueOf(index, v, relative); }
void FEObject::SetTrackValue(u32 index, const FEColor& c, bool relative) { SetTrackValueOf(index, c, relative); }
void FEObject::SetTrackValue(u32 index, const FEQuaternion& q, bool relative) { SetTrackValueOf(index, q, relative); }

namespace {

constexpr float kFloatTolerance = 1e-6f;

bool Changed(const float* value, const float* current, int n, bool relative) {
    for (int i = 0; i < n; ++i) {
        // A relative value is a step, so it is compared with zero and the current value does not
        // matter. A step of 1e-7 is not counted as a change.
        if (!Close(relative ? 0.0f : current[i], value[i], kFloatTolerance)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void FEObject::SetVectorValue(u32 index, const FEVector3& v, bool relative) {
    if (Type >= FE_UserMin) {
        return;
    }
    FEVector3 cur{0, 0, 0};
    GetTrackValue(index, cur);
    // Compared before the write, while cur still differs from the new value. The value is stored
    // below even when the flag is not raised.
    if (Changed(&v.x, &cur.x, 3, relative)) {
        Flags |= FEOBJ_Changed;
    }
    SetTrackValue(index, v, relative);
}

void FEObject::SetPosition(const FEVector3& v, bool relative) { SetVectorValue(FETrack_Position, v, relative); }
void FEObject::SetPivot(const FEVector3& v, bool relative) { SetVectorValue(FETrack_Pivot, v, relative); }
void FEObject::SetSize(const FEVector3& v, bool relative) { SetVectorValue(FETrack_Size, v, relative); }

void FEObject::SetRotation(const FEQuaternion& q, bool relative) {
    if (Type >= FE_UserMin) {
        return;
    }
    // Without data the identity rotation stands in as the current value.
    const FEQuaternion cur = pData != nullptr ? GetObjData()->Rot : FEQuaternion{0, 0, 0, 1};
    if (Changed(&q.x, &cur.x, 4, relative)) {
        Flags |= FEOBJ_Changed;
    }
    SetTrackValue(FETrack_Rotation, q, relative);
}

void FEObject::SetColor(const FEColor& c, bool relative) {
    if (Type >= FE_UserMin) {
        return;
    }
    const FEColor cur = pData != nullptr ? GetObjData()->Col : FEColor{};
    const s32 value[4] = {c.b, c.g, c.r, c.a};
    const s32 now[4] = {cur.b, cur.g, cur.r, cur.a};
    for (int i = 0; i < 4; ++i) {
        // One unit of difference is tolerated: going from 100 to 101 raises no flag, going to 102
        // does. The colour is stored either way.
        if (!Close(relative ? 0 : now[i], value[i], 1)) {
            Flags |= FEOBJ_Changed;
            break;
        }
    }
    SetTrackValue(FETrack_Color, c, relative);
}

// [SECTION] Scripts and responses

FEScript* FEObject::FindScript(u32 id) const {
    // The object's own scripts are searched first, so one of them hides a common script with the
    // same identifier.
    for (FEScript* s = Scripts.GetFirst(); s != nullptr; s = FEGenericList<FEScript>::Next(s)) {
        if (s->ID == id) {
            return s;
        }
    }
    return FindCommonScript(id);
}

FEScript* FEObject::FindCommonScript(u32 id) { return pCommonScripts != nullptr ? pCommonScripts->Find(id) : nullptr; }

FEMessageResponse* FEObject::FindResponse(u32 messageId) const {
    for (FEMessageResponse* r = Responses.GetFirst(); r != nullptr; r = FEGenericList<FEMessageResponse>::Next(r)) {
        if (r->MsgID == messageId) {
            return r;
        }
    }
    return nullptr;
}

void FEObject::SetCurrentScript(FEScript* script) {
    pCurrentScript = script;
    // All bits set means that no track is evaluated at all, and this state survives a script
    // change. Any other value is cleared, since its bits refer to the tracks of the previous
    // script.
    if (DataStatic != 0xFFFFFFFFu) {
        DataStatic = 0;
    }
    // Reads pCurrentScript, so it must follow the assignment above, and must run while pData still
    // shows where the previous script left the object.
    SetupMoveToTracks();
}

void FEObject::SetScript(u32 id, bool force) {
    // An unknown identifier leaves the current script running.
    if (FEScript* script = FindScript(id)) {
        SetScript(script, force);
    }
}

void FEObject::SetScript(FEScript* script, bool force) {
    if (script == nullptr) {
        return;
    }
    // Setting the script that is already current does not restart it unless forced.
    if (force || script != pCurrentScript) {
        SetCurrentScript(script);
        CurTime = 0;
    }
}

u32 FEObject::GetInitialScriptID() const {
    switch (Flags & FEOBJ_InitialScriptMask) {
    case FEOBJ_InitInvisible:
        return FEScriptID_Invisible;
    case FEOBJ_InitDefault:
        return FEScriptID_Default;
    case FEOBJ_InitWhite:
        return FEScriptID_White;
    default:
        return FEScriptID_Init;
    }
}

// [SECTION] Track evaluation

bool FEObject::EvaluateTrack(FEKeyTrack* track, bool fast) {
    if (pData == nullptr) {
        return false;
    }
    // LongOffset counts 4-byte units: offset 4 with a 12-byte parameter ends at byte 28. The track
    // must fit both the data block and the temporary value, as both are filled by memcpy.
    const u32 end = static_cast<u32>(track->LongOffset) * 4 + track->ParamSize;
    if (track->ParamSize > sizeof(FEGenericVal) || end > GetDataSize()) {
        PlatformTrace("FEObject::EvaluateTrack - WARNING track at long offset %u (%u bytes) outside the %u-byte "
                      "data of object %u",
                      track->LongOffset, track->ParamSize, GetDataSize(), GUID);
        return false;
    }
    FEGenericVal value;
    char* at = static_cast<char*>(pData) + track->LongOffset * 4;
    // The interpolation is handed the object's present value as the initial content of its output.
    std::memcpy(&value, at, track->ParamSize);
    if (fast) {
        FEKeyInterpFast(track, CurTime, &value);
    } else {
        FEKeyInterp(track, CurTime, &value);
    }
    std::memcpy(at, &value, track->ParamSize);
    return true;
}

namespace {

s32 ObjectAlpha(const FEObject* o) { return o->pData != nullptr ? o->GetObjData()->Col.a : 0; }

}  // namespace

void FEObject::UpdateObjectTracks(FEScript* script) {
    if (script == nullptr || script->TrackCount == 0) {
        return;
    }
    // The track at offset 0 holds the colour. It is evaluated ahead of the rest so that a fully
    // transparent object can skip them. Only the first entry is checked, so the shortcut depends
    // on the colour track being first.
    if (script->pTracks[0].LongOffset == 0) {
        EvaluateTrack(&script->pTracks[0], false);
        if (ObjectAlpha(this) == 0) {
            return;
        }
    }
    for (u32 i = 0; i < script->TrackCount; ++i) {
        EvaluateTrack(&script->pTracks[i], false);
    }
}

void FEObject::UpdateObjectTracksFast(FEScript* script, u32 holdMask) {
    // Flags named in holdMask may be raised here but not lowered, so a caller can keep a result
    // from an earlier call.
    const u32 clearable = ~holdMask;
    if (script == nullptr || script->TrackCount == 0 || DataStatic == 0xFFFFFFFFu) {
        Flags &= ~((FEOBJ_ColorEvaluated | FEOBJ_TracksEvaluated) & clearable);
        return;
    }
    FEKeyTrack* first = &script->pTracks[0];
    if (first->LongOffset == 0 && (DataStatic & 1u) == 0) {
        EvaluateTrack(first, true);
        Flags |= FEOBJ_ColorEvaluated;
        // A track without delta keys is constant, so one evaluation is enough and its bit in
        // DataStatic skips it from then on.
        if (!first->HasDeltaKeys()) {
            DataStatic |= 1u;
        }
    } else {
        Flags &= ~(FEOBJ_ColorEvaluated & clearable);
    }
    if (ObjectAlpha(this) == 0) {
        return;
    }
    bool any = false;
    for (u32 i = 0; i < script->TrackCount; ++i) {
        // DataStatic has 32 bits, and shifting by 32 or more would be undefined, so later tracks
        // get no bit and are evaluated on every call.
        const u32 bit = i < 32 ? (1u << i) : 0u;
        if (bit != 0 && (DataStatic & bit) != 0) {
            continue;
        }
        FEKeyTrack* track = &script->pTracks[i];
        EvaluateTrack(track, true);
        any = true;
        // With tracks 0 and 2 constant and track 1 animated, DataStatic becomes 5 after the first
        // full pass, and later passes evaluate track 1 alone.
        if (!track->HasDeltaKeys()) {
            DataStatic |= bit;
        }
    }
    if (any) {
        Flags |= FEOBJ_TracksEvaluated;
    } else {
        Flags &= ~(FEOBJ_TracksEvaluated & clearable);
    }
}

void FEObject::SetupMoveToTracks() {
    FEScript* script = pCurrentScript;
    if (script == nullptr) {
        return;
    }
    for (u32 i = 0; i < script->TrackCount; ++i) {
        FEKeyTrack& track = script->pTracks[i];
        // Done for every track, including those the tests below pass over.
        track.ClearFinished();
        if ((track.InterpType != FEInterp_LinearMoveTo && track.InterpType != FEInterp_MoveTo) ||
            !track.HasDeltaKeys() || pData == nullptr) {
            continue;
        }
        const u32 end = static_cast<u32>(track.LongOffset) * 4 + track.ParamSize;
        if (track.ParamSize > sizeof(FEGenericVal) || end > GetDataSize()) {
            continue;
        }
        FEGenericVal current{};
        // The rest of the value stays zero when the parameter is smaller than the generic storage.
        std::memcpy(&current, static_cast<const char*>(pData) + track.LongOffset * 4, track.ParamSize);
        // Rewrites the first delta key from the object's current value and the base key, so a
        // move-to animation begins where the object is now and not at a fixed authored start.
        track.DeltaKeys.GetHead()->Data.Val = FEDifference(track.ParamType, current, track.BaseKey.Val);
    }
}

// [SECTION] Groups

FEGroup::FEGroup(const FEGroup& src, bool copyChildren, bool reference) : FEObject(src, reference) {
    if (!copyChildren) {
        return;
    }
    for (FEObject* child = src.Children.GetFirst(); child != nullptr; child = FENextObject(child)) {
        FEObject* copy = child->Clone(reference);
        if (copy == nullptr) {
            // A child that could not be cloned is left out, and the remaining ones are still
            // copied.
            continue;
        }
        Children.AddTail(copy);
        // The base constructor redirected only commands aimed at the group itself. Here the
        // group's commands aimed at a child follow its copy: with child GUID 8 and copy GUID 21, a
        // target of 8 becomes 21.
        RetargetResponses(child->GUID, copy->GUID);
    }
}

FEObject* FEGroup::FindChild(u32 hash) const {
    // Looks at direct children only; the first match wins when hashes repeat.
    for (FEObject* child = Children.GetFirst(); child != nullptr; child = FENextObject(child)) {
        if (child->NameHash == hash) {
            return child;
        }
    }
    return nullptr;
}

FEObject* FEGroup::FindChildRecursive(u32 hash) const {
    for (FEObject* child = Children.GetFirst(); child != nullptr; child = FENextObject(child)) {
        if (child->NameHash == hash) {
            return child;
        }
        // A nested group is searched completely before the next sibling, so a match inside it wins
        // over a later direct child. The Type test is what makes the cast valid.
        if (child->Type == FE_Group) {
            if (FEObject* found = static_cast<FEGroup*>(child)->FindChildRecursive(hash)) {
                return found;
            }
        }
    }
    return nullptr;
}

bool FEGroup::ForAllChildren(FEObjectCallback& callback) const {
    for (FEObject* child = Children.GetFirst(); child != nullptr; child = FENextObject(child)) {
        // A parent is visited before its children, and false ends the whole walk at every level.
        // The child is read again afterwards for its type and its successor, so the callback must
        // not delete it or unlink it.
        if (!callback.Callback(child)) {
            return false;
        }
        if (child->Type == FE_Group && !static_cast<FEGroup*>(child)->ForAllChildren(callback)) {
            return false;
        }
    }
    return true;
}

// [SECTION] Factory

FEObject* FECreateObjectOfType(u32 type) {
    FEObject* object = nullptr;
    switch (type) {
    case FE_Image:
        object = new FEImage;
        break;
    case FE_String:
        object = new FEString;
        break;
    case FE_Model:
        object = new FEModel;
        break;
    case FE_List:
        object = new FEListBox;
        break;
    case FE_Group:
        object = new FEGroup;
        break;
    case FE_CodeList:
        object = new FECodeListBox;
        break;
    case FE_Movie:
        object = new FEMovie;
        break;
    case FE_ColoredImage:
        object = new FEColoredImage;
        break;
    case FE_AnimImage:
        object = new FEAnimImage;
        break;
    case FE_SimpleImage:
        object = new FESimpleImage;
        break;
    case FE_MultiImage:
        object = new FEMultiImage;
        break;
    case FE_NitroCell:
        object = new FENitroCell;
        break;
    case FE_Style:
        object = new FEStyle;
        break;
    case FE_Instance:
        object = new FEInstance;
        break;
    case FE_Control:
        object = new FEControl;
        break;
    default:
        // An unknown type still yields a plain object, which keeps the code it was asked for.
        object = new FEObject;
        break;
    }
    if (object != nullptr) {
        // Casts elsewhere, such as the one in FindChildRecursive, rely on Type matching the class
        // created here.
        object->Type = type;
    }
    return object;
}
