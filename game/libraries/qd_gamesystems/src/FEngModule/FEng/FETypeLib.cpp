/*
 * Describes the data layout of UI object types as ordered field lists with default values, and
 * creates objects and scripts from those descriptions. Startup fills the list and has to run
 * before lookups by type ID can succeed. Fields are packed in the order they were added, so that
 * order fixes the byte offsets that script tracks refer to. Creating an object finds its type,
 * allocates a data block of the summed field sizes and, when asked, adds scripts with one track
 * per field, whose base keys carry the defaults.
 */
#include "FEngModule/FEng/FETypeLib.h"

#include <initializer_list>

#include "FEngModule/FEng/FEList.h"

// [SECTION] Fields

void FEFieldNode::SetDefault(const void* value) {
    // Size has to be set beforehand: it decides how many bytes are read from value. A null value
    // just clears the old default.
    FEngFree(pDefault);
    pDefault = nullptr;
    if (Size == 0 || value == nullptr) {
        return;
    }
    pDefault = FEngMalloc(Size);
    if (pDefault != nullptr) {
        FEngMemCpy(pDefault, value, Size);
    }
}

bool FEFieldNode::GetDefault(void* out) const {
    // Without a default, out is left untouched. Otherwise it needs room for Size bytes.
    if (pDefault == nullptr) {
        return false;
    }
    FEngMemCpy(out, pDefault, Size);
    return true;
}

u32 FETypeNode::AddField(const char* name, u32 type) {
    auto* field = new FEFieldNode;
    if (field == nullptr) {
        return GetTypeSize();
    }
    field->SetName(name);
    field->Type = type;
    // An unknown type gets size 0, so it takes no room in the layout and can hold no default.
    field->Size = type < FEKeyType_Count ? FEKeyTypeSize[type] : 0;
    Fields.AddTail(field);
    return UpdateOffsets();
}

FEFieldNode* FETypeNode::AddField(const char* name, u32 type, const void* value) {
    AddField(name, type);
    FEFieldNode* field = Fields.GetLast();
    if (field != nullptr) {
        field->SetDefault(value);
    }
    return field;
}

// Lays the fields end to end with no padding. With 16 bytes for a colour or quaternion and 12 for
// a three-float vector, the five base fields start at 0, 16, 28, 40 and 56 and take 68 bytes.
u32 FETypeNode::UpdateOffsets() {
    u32 offset = 0;
    for (FEFieldNode* f = Fields.GetFirst(); f != nullptr; f = FEGenericList<FEFieldNode>::Next(f)) {
        f->Offset = offset;
        offset += f->Size;
    }
    return offset;
}

u32 FETypeNode::GetTypeSize() const {
    u32 size = 0;
    for (FEFieldNode* f = Fields.GetFirst(); f != nullptr; f = FEGenericList<FEFieldNode>::Next(f)) {
        size += f->Size;
    }
    return size;
}

FEFieldNode* FETypeNode::GetField(const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    for (FEFieldNode* f = Fields.GetFirst(); f != nullptr; f = FEGenericList<FEFieldNode>::Next(f)) {
        if (f->name != nullptr && FEngStrICmp(f->name, name) == 0) {
            return f;
        }
    }
    return nullptr;
}

// [SECTION] Types

namespace {

// AddField copies a field's full size from the address it is given, so each constant must have the
// type that its key type stands for.
const FEColor kWhite(255, 255, 255, 255);
const FEColor kOpaqueBlack(0, 0, 0, 255);
const FEVector2 kZero2{0.0f, 0.0f};
const FEVector2 kOne2{1.0f, 1.0f};
const FEVector3 kZero3{0.0f, 0.0f, 0.0f};
const FEVector3 kOne3{1.0f, 1.0f, 1.0f};
const FEQuaternion kIdentity{0.0f, 0.0f, 0.0f, 1.0f};
const s32 kZeroInt = 0;

}  // namespace

FETypeNode* FETypeLib::CreateBaseObjectType(const char* name, u32 typeId) {
    auto* node = new FETypeNode;
    if (node == nullptr) {
        return nullptr;
    }
    node->SetName(name);
    node->TypeID = typeId;
    // These five come first in the types built here, so their offsets are the same from type to
    // type; further fields may only be appended.
    node->AddField("Color", FEKeyType_Color, &kWhite);
    node->AddField("Pivot", FEKeyType_Vector3, &kZero3);
    node->AddField("Position", FEKeyType_Vector3, &kZero3);
    node->AddField("Rotation", FEKeyType_Quaternion, &kIdentity);
    node->AddField("Size", FEKeyType_Vector3, &kOne3);
    List.AddTail(node);
    return node;
}

FETypeNode* FETypeLib::CreateImageObjectType(const char* name, u32 typeId) {
    FETypeNode* node = CreateBaseObjectType(name, typeId);
    if (node != nullptr) {
        node->AddField("Upper Left", FEKeyType_Vector2, &kZero2);
        node->AddField("Lower Right", FEKeyType_Vector2, &kOne2);
    }
    return node;
}

FETypeNode* FETypeLib::CreateMultiImageObjectType(const char* name, u32 typeId) {
    FETypeNode* node = CreateImageObjectType(name, typeId);
    if (node == nullptr) {
        return nullptr;
    }
    static constexpr const char* kUpperLeft[3] = {"Upper Left 1", "Upper Left 2", "Upper Left 3"};
    static constexpr const char* kLowerRight[3] = {"Lower Right 1", "Lower Right 2", "Lower Right 3"};
    // Upper corners come before lower ones, not in pairs. With 8-byte corners and 84 bytes of
    // image fields, the upper ones start at 84, 92 and 100, the lower ones at 108, 116 and 124,
    // and the pivot rotation at 132.
    for (const char* field : kUpperLeft) {
        node->AddField(field, FEKeyType_Vector2, &kZero2);
    }
    for (const char* field : kLowerRight) {
        node->AddField(field, FEKeyType_Vector2, &kOne2);
    }
    node->AddField("Pivot Rotation", FEKeyType_Vector3, &kZero3);
    return node;
}

void FETypeLib::Startup() {
    // A second call rebuilds the list, so type pointers obtained earlier must not be kept across
    // it.
    List.Purge();
    CreateImageObjectType("Image", FE_Image);
    if (FETypeNode* cbv = CreateImageObjectType("CBV Image", FE_ColoredImage)) {
        for (const char* corner : {"Top Left", "Top Right", "Bottom Right", "Bottom Left"}) {
            cbv->AddField(corner, FEKeyType_Color, &kWhite);
        }
    }
    if (FETypeNode* anim = CreateImageObjectType("Anim Image", FE_AnimImage)) {
        anim->AddField("Frame Number", FEKeyType_Integer, &kZeroInt);
    }
    CreateBaseObjectType("Simple Image", FE_SimpleImage);
    CreateMultiImageObjectType("MultiImage", FE_MultiImage);
    if (FETypeNode* str = CreateBaseObjectType("String", FE_String)) {
        str->AddField("Effect Color", FEKeyType_Color, &kOpaqueBlack);
        str->AddField("Gradient", FEKeyType_Color, &kWhite);
        str->AddField("Offset", FEKeyType_Vector2, &kZero2);
    }
    CreateBaseObjectType("Model", FE_Model);
    CreateBaseObjectType("Movie", FE_Movie);
    CreateBaseObjectType("Effect", FE_Effect);
    CreateBaseObjectType("List", FE_List);
    CreateBaseObjectType("Group", FE_Group);
    CreateBaseObjectType("Code List", FE_CodeList);
    CreateBaseObjectType("Nitro Cell", FE_NitroCell);
    if (FETypeNode* style = CreateBaseObjectType("Style", FE_Style)) {
        style->AddField("Effect Color", FEKeyType_Color, &kOpaqueBlack);
        style->AddField("Gradient", FEKeyType_Color, &kWhite);
    }
    CreateBaseObjectType("Instance", FE_Instance);
    CreateBaseObjectType("Control", FE_Control);
}

FETypeNode* FETypeLib::FindType(u32 typeId) const {
    for (FENode* n = List.GetFirst(); n != nullptr; n = FEList::Next(n)) {
        if (static_cast<FETypeNode*>(n)->TypeID == typeId) {
            return static_cast<FETypeNode*>(n);
        }
    }
    return nullptr;
}

FEScript* FETypeLib::CreateObjectScript(u32 typeId) const { return CreateObjectScript(FindType(typeId)); }

// The caller owns the returned script, which has no name and an ID of 0 until SetName is called.
FEScript* FETypeLib::CreateObjectScript(const FETypeNode* node) const {
    if (node == nullptr) {
        return nullptr;
    }
    auto* script = new FEScript;
    if (script == nullptr) {
        return nullptr;
    }
    if (!script->SetTrackCount(node->Fields.GetNumElements())) {
        delete script;
        return nullptr;
    }
    u32 i = 0;
    u32 offset = 0;
    for (FEFieldNode* f = node->Fields.GetFirst(); f != nullptr; f = FEGenericList<FEFieldNode>::Next(f), ++i) {
        FEKeyTrack& track = script->pTracks[i];
        track.ParamType = static_cast<u8>(f->Type);
        track.ParamSize = static_cast<u8>(f->Size);
        track.InterpType = f->Type < FEKeyType_Count ? FEKeyInterpDefault[f->Type] : 0;
        track.InterpAction = static_cast<u8>(script->GetEndMode());
        track.Length = 0;
        // Offsets are stored in 4-byte words to fit a u8: byte 28 becomes 7. FindTrack relies on
        // this value.
        track.LongOffset = static_cast<u8>(offset / 4);
        track.BaseKey.tTime = -1;
        f->GetDefault(&track.BaseKey.Val);
        offset += f->Size;
    }
    return script;
}

FEObject* FETypeLib::CreateFEObject(u32 typeId, bool withScripts) const {
    return CreateFEObject(FindType(typeId), withScripts);
}

FEObject* FETypeLib::CreateFEObject(const FETypeNode* node, bool withScripts) const {
    if (node == nullptr) {
        return nullptr;
    }
    FEObject* object = FECreateObjectOfType(node->TypeID);
    if (object == nullptr) {
        return nullptr;
    }
    if (!object->AllocateData(node->GetTypeSize())) {
        delete object;
        return nullptr;
    }
    if (withScripts) {
        // Init is added first and made current; if it cannot be created, the object is still
        // returned without it.
        if (FEScript* init = CreateObjectScript(node)) {
            init->SetName("Init");
            object->Scripts.AddTail(init);
            object->SetCurrentScript(init);
        }
        if (bAutoCreateHideScripts) {
            if (FEScript* hide = CreateObjectScript(node)) {
                hide->SetName("Hide");
                if (FEKeyTrack* colour = hide->FindTrack(FETrack_Color)) {
                    // Time -1 is the time CreateObjectScript gives the base key, so Hide gets a
                    // zero colour there in place of the white default.
                    colour->SetKeyValueAt(-1, FEColor(0u));
                }
                object->Scripts.AddTail(hide);
            }
        }
    }
    return object;
}
