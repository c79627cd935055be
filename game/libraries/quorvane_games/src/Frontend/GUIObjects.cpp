/*
 * Finds objects in a UI package and edits them, and the scripts they run on a message, in place.
 * FindGUIObject supplies the object a handle keeps, and the image and instance handles then work
 * through that object's Handle field. The colour, position and scroll edits start from a script
 * and change its track keys, so an edit stays until those keys are written again. A missing object
 * or script makes an edit do nothing, without an error.
 */
#include "Frontend/GUIObjects.h"

#include <cmath>

#include "FEngModule/FEng/FEKeyTrack.h"
#include "FEngModule/FEng/FEMsgResponse.h"
#include "FEngModule/FEng/FEScript.h"
#include "FEngModule/FEngIntegration/FEngManager.h"

namespace {

// Compared with a track's LongOffset, whereas the two track numbers below index FETrackOffsets and
// are passed to FindTrack; the two kinds are not interchangeable.
constexpr u8 kPositionOffset = 7;
constexpr u32 kColourTrack = 0;
constexpr u32 kGradientTrack = 7;
constexpr u32 kColourChangeable = 0x00040000;
constexpr u32 kGradientString = 0x20;

// ApplyColour leaves the keys of these scripts alone and at most recolours the object's own data.
bool IsCommonScript(const FEScript* script) {
    return script->ID == FEScriptID_White || script->ID == FEScriptID_Invisible || script->ID == FEScriptID_Default;
}

u32 ScriptCount(const FEObject* object) {
    u32 count = 0;
    for (FEScript* s = object->Scripts.GetFirst(); s != nullptr; s = FEGenericList<FEScript>::Next(s)) {
        ++count;
    }
    return count;
}

void ApplyColour(FEObject* object, FEScript* script, u32 trackIndex, const GUIColour& colour) {
    if ((object->Flags & kColourChangeable) == 0) {
        return;
    }
    const FEColor value(colour.b, colour.g, colour.r, colour.a);
    if (!IsCommonScript(script)) {
        if (FEKeyTrack* track = script->FindTrack(trackIndex)) {
            track->SetBaseValueAt(object->CurTime, value);
        }
    }
    // An object with one script takes the colour in its own data even if that script is not
    // current. With two or more, only the current script's colour is copied there.
    if (object->pCurrentScript == script || ScriptCount(object) <= 1) {
        // Table entries count four-byte units: an entry of 5 gives byte 20, and the write happens
        // only if a whole FEColor fits in the data from there.
        const u32 offset = FETrackOffsets[trackIndex] * 4u;
        if (object->pData != nullptr && offset + sizeof(FEColor) <= object->GetDataSize()) {
            *reinterpret_cast<FEColor*>(static_cast<unsigned char*>(object->pData) + offset) = value;
        }
    }
}
constexpr u8 kScrollOffset = 25;

FEKeyTrack* FindTrackByOffset(const FEScript* script, u8 longOffset) {
    for (u32 i = 0; i < script->TrackCount; ++i) {
        if (script->pTracks[i].LongOffset == longOffset) {
            return &script->pTracks[i];
        }
    }
    return nullptr;
}

// Walks the delta keys only and needs an exact time: asking for 100 does not find a key at 99.
FEKeyNode* FindKeyAt(const FEKeyTrack* track, s32 time) {
    for (FEKeyNode* key = static_cast<FEKeyNode*>(track->DeltaKeys.GetHead()); key != nullptr; key = key->Next()) {
        if (key->Data.tTime == time) {
            return key;
        }
    }
    return nullptr;
}

// The scroll track of the script run on the message, with its first and last keys; false when any is
// missing.
bool FindScrollKeys(FEObject* object, u32 message, FEScript*& script, FEKeyNode*& first, FEKeyNode*& last) {
    script = FindScriptRunOnMessage(object, message);
    // A script that no message runs (one chained to another) is named by its own id.
    if (script == nullptr && object != nullptr) {
        script = object->FindScript(message);
    }
    if (script == nullptr) {
        return false;
    }
    const FEKeyTrack* track = FindTrackByOffset(script, kScrollOffset);
    if (track == nullptr) {
        return false;
    }
    first = FindKeyAt(track, 0);
    last = FindKeyAt(track, script->Length);
    return first != nullptr && last != nullptr;
}

}  // namespace

FEObject* FindGUIObject(const FEPackage* package, u32 type, u32 nameHash) {
    if (package == nullptr) {
        return nullptr;
    }
    FEngFindObjectCallback find(type, nameHash);
    package->ForAllObjects(find);
    return find.result;
}

FEScript* FindScriptRunOnMessage(const FEObject* object, u32 message) {
    if (object == nullptr) {
        return nullptr;
    }
    const FEMessageResponse* response = object->FindResponse(message);
    // Count is tested before the first entry is read, so an empty response list is never indexed.
    if (response == nullptr || response->Count != 1 || response->pResponseList[0].ResponseID != FERESP_RunScript) {
        return nullptr;
    }
    // The command's parameter is the script's id, which need not equal the message.
    return object->FindScript(static_cast<u32>(response->pResponseList[0].ResponseParam));
}

void GUIString::SetStringId(GUIStringId id) const {
    if (IsChangeable()) {
        SetFEStringLabel(GetFEString(), id.value);
    }
}

GUIImageReplace::GUIImageReplace(FEPackage* package, u32 nameHash) : GUIImage(package, nameHash) {
    // Registered even when no object was found, because the destructor unregisters
    // unconditionally.
    m_ImageHandle.handle = RegisterGUIImage("");
    if (object != nullptr) {
        object->Handle = reinterpret_cast<std::uintptr_t>(&m_ImageHandle);
    }
}

// Handle is cleared only while it still holds this member's address, so a value stored there since
// is kept. Unregistering comes last, once the object no longer points here.
GUIImageReplace::~GUIImageReplace() {
    // The object may outlive this handle (an instance package stays loaded): it then draws no image
    // rather than reading this one after it has gone.
    if (object != nullptr && object->Handle == reinterpret_cast<std::uintptr_t>(&m_ImageHandle)) {
        object->Handle = 0;
    }
    UnregisterGUIImage(m_ImageHandle.handle);
}

// The instance's pPackage has two meanings: the package shown while Handle is non-zero, and the
// owning package while Handle is zero. Every path that rebinds must leave the two fields agreeing,
// since the getters below tell the cases apart by Handle.
GUIInstance::GUIInstance(FEPackage* parent, u32 nameHash, const char* packageName)
    : GUIObject(parent, FE_Instance, nameHash) {
    if (object == nullptr || packageName == nullptr) {
        return;
    }
    auto* instance = static_cast<FEInstance*>(object);
    FEPackage* owner = instance->pPackage;
    if (instance->Handle != 0 && instance->pPackage != nullptr) {
        // The owner must be read before the unload, as it is reached through the package being
        // unloaded.
        owner = instance->pPackage->pParentPackage;
        gFEngManager.UnloadInstancePackage(instance->pPackage);
    }
    // Back to the owner before loading, so that both early returns below leave the state of an
    // instance that shows nothing.
    instance->pPackage = owner;
    const unsigned char* data = gFEngManager.GetPackageData(packageName);
    instance->Handle = reinterpret_cast<std::uintptr_t>(data);
    if (data == nullptr) {
        return;
    }
    FEPackage* loaded = gFEngManager.LoadInstancePackage(data, owner);
    if (loaded == nullptr) {
        // Refused data: the instance shows nothing rather than data no package was built from.
        instance->Handle = 0;
        return;
    }
    instance->pPackage = loaded;
}

// Testing Handle matters because pPackage may be non-null with nothing shown; it then names the
// owner.
FEPackage* GUIInstance::GetFEPackage() const {
    if (object == nullptr || object->Handle == 0) {
        return nullptr;
    }
    return static_cast<FEInstance*>(object)->pPackage;
}

FEPackage* GUIInstance::GetParentPackage() const {
    if (object == nullptr) {
        return nullptr;
    }
    FEPackage* shown = static_cast<FEInstance*>(object)->pPackage;
    // Showing a package, the instance holds it; showing none, its own package.
    return object->Handle != 0 && shown != nullptr ? shown->pParentPackage : shown;
}

// The image's Handle is read once, here; a package put into the image later is not picked up.
GUIPackageRef::GUIPackageRef(FEPackage* parent, u32 nameHash) {
    // Only an image that draws a package (it names the package that asked for it) holds one: a plain
    // picture's handle is its texture's.
    FEObject* image = FindGUIObject(parent, FE_Image, nameHash);
    if (image != nullptr && image->UserParam != 0) {
        package = reinterpret_cast<FEPackage*>(image->Handle);
    }
}

bool FEngSetScriptTimeCallback::Callback(FEObject* object) {
    if (FEScript* script = FindScriptRunOnMessage(object, identifier)) {
        object->Flags |= FEOBJ_TimeHeld;
        object->SetCurrentScript(script);
        // Set after the script switch, so the requested time stands whatever SetCurrentScript does
        // to CurTime.
        object->CurTime = time;
    }
    return true;
}

// The colours are read through a reference taken at construction, so the caller's GUIStringColour
// must outlive the walk.
bool FEngSetScriptColourCallback::Callback(FEObject* object) {
    FEScript* script = FindScriptRunOnMessage(object, identifier);
    if (script == nullptr) {
        return true;
    }
    if (object->Type == FE_String && (object->Flags & kGradientString) != 0) {
        ApplyColour(object, script, kColourTrack, colour.gradientTop);
        ApplyColour(object, script, kGradientTrack, colour.gradientBottom);
    } else {
        ApplyColour(object, script, kColourTrack, colour.colour);
    }
    return true;
}

void SetFEngScriptEndPosition(FEObject* object, u32 message, const FEVector3& position) {
    FEScript* script = FindScriptRunOnMessage(object, message);
    // In a script of zero length the end key would be the one at time 0, so such a script is left
    // alone.
    if (script == nullptr || script->Length == 0) {
        return;
    }
    if (const FEKeyTrack* track = FindTrackByOffset(script, kPositionOffset)) {
        if (FEKeyNode* key = FindKeyAt(track, script->Length)) {
            key->Data.Val.v3 = position;
        }
    }
}

f32 SetFEngScriptScrollWidth(FEObject* object, u32 message, f32 width) {
    FEScript* script = nullptr;
    FEKeyNode* first = nullptr;
    FEKeyNode* last = nullptr;
    // A zero length is refused before it becomes the divisor of the speed below.
    if (!FindScrollKeys(object, message, script, first, last) || script->Length == 0) {
        return 0.0f;
    }
    // Units per tick. Keys at 0 and 200 over 100 ticks give 2; a width of 301 then needs 150.5
    // ticks, rounded to 151, and the end value becomes 302 rather than 301.
    const f32 speed = (last->Data.Val.v2.x - first->Data.Val.v2.x) / static_cast<f32>(script->Length);
    if (speed == 0.0f) {
        return 0.0f;
    }
    // Whole ticks of the new distance, kept to what the script's time can hold.
    const f32 whole = std::fabs(std::trunc(0.5f + width / speed));
    // The range is tested before the cast, since converting an out-of-range float to an integer is
    // undefined. A NaN fails the test too and takes the upper limit.
    const s32 ticks = whole >= 0.0f && whole < 8388608.0f ? static_cast<s32>(whole) : 8388607;
    // The key's time and the script's Length change together: FindScrollKeys recognises the last
    // key by its time equalling Length, and would miss it on the next call otherwise.
    last->Data.tTime = ticks;
    script->Length = ticks;
    last->Data.Val.v2.x = first->Data.Val.v2.x + speed * static_cast<f32>(ticks);
    return last->Data.Val.v2.x;
}

void SetFEngScriptScrollInitialOffset(FEObject* object, u32 message, f32 x) {
    FEScript* script = nullptr;
    FEKeyNode* first = nullptr;
    FEKeyNode* last = nullptr;
    if (!FindScrollKeys(object, message, script, first, last)) {
        return;
    }
    // Taken before the first key is overwritten. With separate keys at 10 and 110, an x of 30
    // gives a move of 20 and an end of 130.
    const f32 move = x - first->Data.Val.v2.x;
    first->Data.Val.v2.x = x;
    last->Data.Val.v2.x += move;
}
