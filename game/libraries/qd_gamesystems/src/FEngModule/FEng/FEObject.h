#pragma once
// UI objects: a tree of typed objects, each with a data block of animated values (colour, pivot,
// position, rotation, size and type extras) that its current script writes, message responses and its
// identity (GUID, name hash). Handle and UserParam may hold host pointers.
#include <cstdint>

#include "FEngModule/FEng/FEMsgResponse.h"
#include "FEngModule/FEng/FEScript.h"
#include "FEngModule/FEng/FEWideString.h"

enum FEObjType : u32 {
    FE_None = 0,
    FE_Image = 1,
    FE_String = 2,
    FE_Model = 3,
    FE_List = 4,
    FE_Group = 5,
    FE_CodeList = 6,
    FE_Movie = 7,
    FE_Effect = 8,
    FE_ColoredImage = 9,
    FE_AnimImage = 10,
    FE_SimpleImage = 11,
    FE_MultiImage = 12,
    FE_NitroCell = 13,
    FE_Style = 14,
    FE_Instance = 15,
    FE_Control = 16,
    FE_UserMin = 256,
};

enum FEKeyTrack_Indices : u32 {
    FETrack_Color = 0,
    FETrack_Pivot = 1,
    FETrack_Position = 2,
    FETrack_Rotation = 3,
    FETrack_Size = 4,
    FETrack_UpperLeft = 5,
    FETrack_EffectColor = 5,
    FETrack_LowerRight = 6,
    FETrack_FrameNumber = 7,
    FETrack_Color1 = 7,
    FETrack_Gradient = 7,
    FETrack_Color2 = 8,
    FETrack_Offset = 8,
    FETrack_Color3 = 9,
    FETrack_Color4 = 10,
};

// Object flag bits.
constexpr u32 FEOBJ_InitialScriptMask = 0x00018000;
constexpr u32 FEOBJ_InitInvisible = 0x00008000;
constexpr u32 FEOBJ_InitDefault = 0x00010000;
constexpr u32 FEOBJ_InitWhite = 0x00018000;
constexpr u32 FEOBJ_MouseObject = 0x00020000;
constexpr u32 FEOBJ_NoAutoNavigate = 0x00080000;
constexpr u32 FEOBJ_LibraryObject = 0x00100000;
constexpr u32 FEOBJ_Changed = 0x00400000;
constexpr u32 FEOBJ_ColorEvaluated = 0x00800000;
constexpr u32 FEOBJ_TracksEvaluated = 0x01000000;
constexpr u32 FEOBJ_RenderDirty = 0x02000000;
constexpr u32 FEOBJ_ChangeBits = 0x03C00000;
constexpr u32 FEOBJ_SkipNavigation = 0x04000000;
constexpr u32 FEOBJ_TimeHeld = 0x08000000;
constexpr u32 FEOBJ_Button = 0x10000000;

// Data blocks (plain values, no pointers), addressed by tracks in 32-bit units.
struct FEObjData {
    FEColor Col;
    FEVector3 Pivot;
    FEVector3 Pos;
    FEQuaternion Rot;
    FEVector3 Size;
};
struct FEImageData : FEObjData {
    FEVector2 UpperLeft;
    FEVector2 LowerRight;
};
struct FEColoredImageData : FEImageData {
    FEColor VertexColors[4];
};
struct FEAnimImageData : FEImageData {
    s32 FrameNumber;
};
struct FEMultiImageData : FEImageData {
    FEVector2 TopLeftUV[3];
    FEVector2 BottomRightUV[3];
    FEVector3 PivotRot;
};
struct FEStyleData : FEObjData {
    FEColor EffectColor;
    FEColor Gradient;
};
struct FEStringData : FEStyleData {
    FEVector2 Offset;
};
static_assert(sizeof(FEObjData) == 68 && sizeof(FEImageData) == 84 && sizeof(FEAnimImageData) == 88);
static_assert(sizeof(FEStyleData) == 100 && sizeof(FEStringData) == 108);
static_assert(sizeof(FEMultiImageData) == 144 && sizeof(FEColoredImageData) == 148);
static_assert(offsetof(FEObjData, Pivot) == 16 && offsetof(FEObjData, Pos) == 28 && offsetof(FEObjData, Rot) == 40 &&
              offsetof(FEObjData, Size) == 56);

struct FEObject;
class FEPackage;

class FEObjectCallback {
public:
    virtual ~FEObjectCallback() = default;
    // False stops the walk.
    virtual bool Callback(FEObject* object) = 0;
};

// Optional global observer of object destruction and instance cloning.
class FEObjectDestructorCallback {
public:
    virtual ~FEObjectDestructorCallback() = default;
    virtual void ObjectDestroyed(FEObject* object) = 0;
    virtual void OnClone(FEObject* source, FEObject* clone);

    static FEObjectDestructorCallback* pInstance;
};

struct FEObject : FEMinNode {
    FEObject();
    // A copy with the next GUID, name hash and user parameter 0, its own data block, deep-copied
    // responses retargeted from src to the copy, and copied scripts (sharing src's delta keys with
    // reference).
    FEObject(const FEObject& src, bool reference);
    FEObject(const FEObject&) = delete;
    FEObject& operator=(const FEObject&) = delete;
    virtual ~FEObject();
    virtual FEObject* Clone(bool reference);
    virtual u32 GetDataSize() const { return sizeof(FEObjData); }

    // Allocates a zeroed data block of at least size bytes (never smaller than GetDataSize()).
    bool AllocateData(u32 size);

    static u32 GetDataOffset(u32 index);
    void GetTrackValue(u32 index, FEVector3& out) const;

    void SetPosition(const FEVector3& v, bool relative);
    void SetPivot(const FEVector3& v, bool relative);
    void SetSize(const FEVector3& v, bool relative);
    void SetRotation(const FEQuaternion& q, bool relative);
    void SetColor(const FEColor& c, bool relative);
    void SetTrackValue(u32 index, const FEVector3& v, bool relative);
    void SetTrackValue(u32 index, const FEVector2& v, bool relative);
    void SetTrackValue(u32 index, const FEColor& c, bool relative);
    void SetTrackValue(u32 index, const FEQuaternion& q, bool relative);

    FEScript* FindScript(u32 id) const;
    static FEScript* FindCommonScript(u32 id);
    FEMessageResponse* FindResponse(u32 messageId) const;
    void SetCurrentScript(FEScript* script);
    void SetScript(u32 id, bool force);
    void SetScript(FEScript* script, bool force);
    // Evaluates every track of script (the colour first; nothing more while alpha is 0).
    void UpdateObjectTracks(FEScript* script);
    void UpdateObjectTracksFast(FEScript* script, u32 holdMask);
    void SetupMoveToTracks();
    // Evaluates one track into the data block at the object's time; false (diagnostic) when the track
    // does not fit the block.
    bool EvaluateTrack(FEKeyTrack* track, bool fast);

    FEObjData* GetObjData() const { return static_cast<FEObjData*>(pData); }
    // The script chosen by the initial-script flag bits.
    u32 GetInitialScriptID() const;

    static u32 sNextGUID;
    static void ResetGUIDCounter() { sNextGUID = 1; }
    // The engine's shared scripts; set by the engine.
    static class FECommonScripts* pCommonScripts;

    u32 GUID = 0;
    u32 NameHash = 0;
    u32 Type = FE_None;
    u32 Flags = 0;
    u16 RenderContext = 0;
    u16 ResourceIndex = 0;
    std::uintptr_t Handle = 0;
    std::uintptr_t UserParam = 0;
    s32 CurTime = 0;
    void* pData = nullptr;
    u32 DataStatic = 0;  // 0xFFFFFFFF: data from the file, all constant; else constant-track mask
    FEGenericRefList<FEMessageResponse> Responses;
    FEGenericRefList<FEScript> Scripts;
    FEScript* pCurrentScript = nullptr;

protected:
    // Replaces every command target and parameter equal to from by to.
    void RetargetResponses(u32 from, u32 to);
    template <typename T>
    bool SetTrackValueOf(u32 index, const T& value, bool relative);
    // The position, pivot and size setters: marks a change past 1e-6, then sets the track value.
    void SetVectorValue(u32 index, const FEVector3& v, bool relative);
};

enum FEImageDisplayMode : u32 {
    FEImageDisplay_Sprite = 2,
};

struct FEImage : FEObject {
    FEImage() { Type = FE_Image; }
    FEImage(const FEImage& src, bool reference)
        : FEObject(src, reference), ImageFlags(src.ImageFlags), DisplayMode(src.DisplayMode) {}
    FEObject* Clone(bool reference) override;
    u32 GetDataSize() const override { return sizeof(FEImageData); }

    u32 ImageFlags = 0;
    u32 DisplayMode = FEImageDisplay_Sprite;
};

struct FEColoredImage : FEImage {
    FEColoredImage() { Type = FE_ColoredImage; }
    FEColoredImage(const FEColoredImage& src, bool reference) : FEImage(src, reference) {}
    FEObject* Clone(bool reference) override;
    u32 GetDataSize() const override { return sizeof(FEColoredImageData); }
};

struct FEAnimImage : FEImage {
    FEAnimImage() { Type = FE_AnimImage; }
    FEAnimImage(const FEAnimImage& src, bool reference) : FEImage(src, reference) {}
    FEObject* Clone(bool reference) override;
    u32 GetDataSize() const override { return sizeof(FEAnimImageData); }
};

struct FENitroCell : FEImage {
    FENitroCell() { Type = FE_NitroCell; }
    FENitroCell(const FENitroCell& src, bool reference) : FEImage(src, reference) {}
    FEObject* Clone(bool reference) override;
};

struct FEMultiImage : FEImage {
    FEMultiImage() { Type = FE_MultiImage; }
    FEMultiImage(const FEMultiImage& src, bool reference);
    FEObject* Clone(bool reference) override;
    u32 GetDataSize() const override { return sizeof(FEMultiImageData); }

    // Texture i from 0 to 2: getters give 0xFFFFFFFF and setters do nothing for other indices.
    std::uintptr_t GetTexture(u32 i) const { return i < 3 ? hTexture[i] : 0xFFFFFFFFu; }
    void SetTexture(u32 i, std::uintptr_t handle);
    u32 GetTextureFlags(u32 i) const { return i < 3 ? TextureFlags[i] : 0xFFFFFFFFu; }
    void SetTextureFlag(u32 i, u32 bits, bool on);
    void SetUVs(u32 index, const FEVector2& upperLeft, const FEVector2& lowerRight);
    bool GetUVs(u32 index, FEVector2& upperLeft, FEVector2& lowerRight) const;

    std::uintptr_t hTexture[3] = {0, 0, 0};
    u32 TextureFlags[3] = {1, 1, 1};
};

struct FESimpleImage : FEObject {
    FESimpleImage() { Type = FE_SimpleImage; }
    FESimpleImage(const FESimpleImage& src, bool reference) : FEObject(src, reference) {}
    FEObject* Clone(bool reference) override;
};

struct FEModel : FEObject {
    FEModel() { Type = FE_Model; }
    FEModel(const FEModel& src, bool reference) : FEObject(src, reference) {}
    FEObject* Clone(bool reference) override;
};

struct FEControl : FEObject {
    FEControl() { Type = FE_Control; }
    FEControl(const FEControl& src, bool reference) : FEObject(src, reference) {}
    FEObject* Clone(bool reference) override;
};

struct FEStyle : FEObject {
    FEStyle() { Type = FE_Style; }
    FEStyle(const FEStyle& src, bool reference) : FEObject(src, reference) {}
    FEObject* Clone(bool reference) override;
    u32 GetDataSize() const override { return sizeof(FEStyleData); }
    FEStyleData* GetStyleData() const { return static_cast<FEStyleData*>(pData); }
};

struct FEMovie : FEObject {
    FEMovie() { Type = FE_Movie; }
    FEMovie(const FEMovie& src, bool reference) : FEObject(src, reference), CurTime(src.CurTime) {}
    FEObject* Clone(bool reference) override;

    u32 CurTime = 0;  // movie time
};

struct FEString : FEObject {
    FEString() { Type = FE_String; }
    FEString(const FEString& src, bool reference);
    ~FEString() override;
    FEObject* Clone(bool reference) override;
    u32 GetDataSize() const override { return sizeof(FEStringData); }

    // A new text pointer replaces the label (copied); every call marks the object changed and hands
    // it to the label resolver.
    void SetLabel(const char* label);

    // The game's label resolver.
    static void (*pLabelCallback)(FEString* string);

    char* pLabelName = nullptr;
    u32 LabelHash = 0xFFFFFFFFu;
    FEWideString string;
    u32 Format = 0;
    s32 Leading = 0;
    u32 MaxWidth = 0;
    u32 MaxHeight = 0;
};

struct FEInstance : FEObject {
    FEInstance() { Type = FE_Instance; }
    FEInstance(const FEInstance& src, bool reference);
    ~FEInstance() override;
    FEObject* Clone(bool reference) override;

    FEPackage* pPackage = nullptr;
    u16 InstanceRenderContext = 0;
    u32 LocalCamera = 0;
};

struct FEGroup : FEObject {
    FEGroup() { Type = FE_Group; }
    FEGroup(const FEGroup& src, bool copyChildren, bool reference);
    FEObject* Clone(bool reference) override;

    FEObject* FindChild(u32 hash) const;
    FEObject* FindChild(const char* name) const { return FindChild(FEHashUpper(name)); }
    FEObject* FindChildRecursive(u32 hash) const;
    FEObject* FindChildRecursive(const char* name) const { return FindChildRecursive(FEHashUpper(name)); }
    // Depth-first pre-order over every descendant; false as soon as a callback says stop.
    bool ForAllChildren(FEObjectCallback& callback) const;
    FEObject* GetFirstChild() const { return Children.GetFirst(); }

    FEGenericList<FEObject> Children;
};

// Object list walking.
inline FEObject* FENextObject(const FEObject* o) { return FEGenericList<FEObject>::Next(o); }

// The class the factory makes for a type number (plain FEObject for the classless and unknown ones).
FEObject* FECreateObjectOfType(u32 type);
