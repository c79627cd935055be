#pragma once
// A loaded UI package: a tree of objects in drawing order, package-level responses, resource requests,
// message target lists, library references, the button map and pointer states. Packages are built by
// the reader, updated and messaged by the engine. Main thread only.
#include <cstdint>

#include "FEngModule/FEng/FEButtonMap.h"
#include "FEngModule/FEng/FEObject.h"

class FEngine;
class FEGameInterface;

struct FEObjectMouseState {
    u32 Flags = 0;
    FEPoint Offset;
    FEObject* pObject = nullptr;
    u32 ControlMask = 0;
};

struct FELibraryRef {
    u32 ObjGUID = 0;
    u32 PackNameHash = 0xFFFFFFFFu;
    u32 LibGUID = 0;
};

struct FEResourceRequest {
    u32 ID = 0;
    char* pFilename = nullptr;
    u32 Type = 0;
    u32 Flags = 0;
    std::uintptr_t Handle = 0;
    std::uintptr_t UserParam = 0;
};

struct FEObjectComment : FEMinNode {
    ~FEObjectComment() { FEngFree(pText); }
    u32 GUID = 0;
    char* pText = nullptr;
    u32 BufferLength = 0;
};

class FEPackage : public FENode {
public:
    FEPackage() = default;
    ~FEPackage() override;

    // [Lookups]
    bool ForAllObjects(FEObjectCallback& callback) const;
    FEObject* FindObjectByHash(u32 hash) const;
    FEObject* FindObjectByGUID(u32 guid) const;
    FEObject* FindObjectByName(const char* name) const { return FindObjectByHash(FEHashUpper(name)); }
    FEGroup* FindParentGroup(const FEObject* object) const;
    FEMessageResponse* FindResponse(u32 messageId) const;
    FEObject* GetFirstObject() const { return Objects.GetFirst(); }

    // [Buttons] Queues the button-change messages (mask 0) when sendMessages.
    void SetCurrentButton(FEObject* object, bool sendMessages, bool highlight);
    FEObject* GetCurrentButton() const { return pCurrentButton; }
    void BuildButtonMap();
    void ConnectButtonMap();

    // [Life]
    bool Startup(FEGameInterface* iface);
    void Shutdown(FEGameInterface* iface);
    void ConnectObjectResources();
    void InitializePackage();
    // The object's script by its initial-script flags, time 0, evaluated unless this is a library.
    void SetInitialScript(FEObject* object);

    // [Message targets]
    void BuildMessageTargetLists();
    FEMsgTargetList* GetMessageTargets(u32 messageId) const;
    void ConnectTargetLists();
    FELoadPackageDescArray* GetLoadPackageDescArray() const;
    static void FreeLoadPackageDescArray(FELoadPackageDescArray* array) { FEngFree(array); }

    // [Pointer states]
    void BuildMouseObjectStateList();
    void AddMouseObjectState(FEObject* object);
    FEObjectMouseState* GetMouseObjectState(const FEObject* object) const;
    void UpdateMouseObjectOffsets(FEObject* object);
    FEPoint OffsetCalculatron(const FEObject* object) const;

    // [Comments]
    void SetComment(u32 guid, const char* text);
    const char* FindComment(u32 guid) const;

    // [Library references]
    bool SetNumLibraryRefs(u32 n);
    bool AddLibraryReference(u32 objGuid, u32 libGuid, const FEPackage* library);
    FELibraryRef* FindLibraryReference(u32 objGuid) const;
    bool RemoveLibraryReference(u32 objGuid);
    void PurgeUnusedPackageLibraries();

    // [Update]
    void Update(FEngine* engine, s32 ticks);
    void UpdateObject(FEObject* object, s32 ticks);
    void UpdateGroup(FEGroup* group, s32 ticks);
    void UpdateObjectTracks(FEObject* object, FEScript* script);
    void IssueScriptMessages(FEngine* engine, FEObject* object, FEScript* script, s32 from, s32 to);

    // Change bits set in it survive clearing (the engine holds them until a frame is drawn).
    static u32 uHoldDirtyFlags;

    bool bExecuting = false;
    bool bUseIdleList = false;
    bool bIsLibrary = false;
    bool bStartEqualsAccept = false;
    bool bInputEnabled = false;
    bool bErrorScreen = false;
    bool bIsRoot = true;
    bool bMemoryReady = false;
    s32 Priority = 0;
    u32 Controllers = 255;
    u32 OldControllers = 255;
    u32 VersionNumber = 0;
    FEngine* pEnginePtr = nullptr;
    s32 iTickIncrement = 0;
    char* pFilename = nullptr;
    FEPackage* pParentPackage = nullptr;
    std::uintptr_t UserParam = 0;
    FEGenericList<FEObject> Objects;
    FEGenericRefList<FEMessageResponse> Responses;
    u32 NumRequests = 0;
    FEResourceRequest* pRequests = nullptr;
    u32 NumMsgTargets = 0;
    FEMsgTargetList* pMsgTargets = nullptr;
    FEList LibrariesUsed;
    u32 NumLibRefs = 0;
    FELibraryRef* pLibRefs = nullptr;
    FEObject* pCurrentButton = nullptr;
    FEButtonMap ButtonMap;
    char* pResourceNames = nullptr;
    FEGenericList<FEObjectComment> Comments;
    FEObjectMouseState* MouseObjectStates = nullptr;
    s32 NumMouseObjects = 0;
    u32 mePlatform = 0;
    bool mbRenderInWorld = false;

private:
    void FreeMessageTargetLists();
};

// Message identifiers the object model sends.
constexpr u32 FEMSG_SetCurrentButton = 0x1B3909AA;
constexpr u32 FEMSG_ButtonUnhighlight = 0x55D1E635;
constexpr u32 FEMSG_ButtonHighlight = 0xABC08912;

// Special message targets.
constexpr s32 FETARGET_AllPackages = 0;
constexpr s32 FETARGET_Game = -1;
constexpr s32 FETARGET_AllPackageResponses = -2;
constexpr s32 FETARGET_PackageResponses = -3;
constexpr s32 FETARGET_Package = -4;
constexpr s32 FETARGET_SpecialEvent = -5;
constexpr s32 FETARGET_InputSwitch = -6;
constexpr s32 FETARGET_Instance = -7;
inline FEObject* FETargetCode(s32 code) { return reinterpret_cast<FEObject*>(static_cast<std::intptr_t>(code)); }
