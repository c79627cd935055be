#pragma once
// Message responses: small command programs an object or package runs when a message reaches it, the
// per-package message target lists and the list of packages a package may spawn.
#include <cstdint>

#include "FEngModule/FEng/FEPools.h"

enum FEResponseCode : u32 {
    FERESP_RunScript = 0,
    FERESP_SendMessage = 1,
    FERESP_MessageToGame = 2,
    FERESP_SpecialEvent = 3,
    FERESP_MessageToInstance = 4,
    FERESP_SetCurrentButton = 256,
    FERESP_EnableInput = 257,
    FERESP_RecordButton = 258,
    FERESP_RecallButton = 259,
    FERESP_NoAutoNavigate = 260,
    FERESP_GiveControlToChild = 261,
    FERESP_GiveAllControlToChild = 262,
    FERESP_GiveControlToParent = 263,
    FERESP_GiveAllControlToParent = 264,
    FERESP_SwitchPackage = 512,
    FERESP_PushPackage = 513,
    FERESP_PushPackagePerController = 514,
    FERESP_PopPackage = 515,
    FERESP_PushPackageInherit = 516,
    FERESP_RecordMarker = 704,
    FERESP_RecallMarker = 705,
    FERESP_ClearMarkers = 706,
    FERESP_If = 768,
    FERESP_IfNot = 769,
    FERESP_Else = 1280,
    FERESP_EndIf = 1281,
};

// Commands whose parameter is an owned package name.
inline bool FEResponseTakesName(u32 code) { return code >= 512 && code <= 516 && code != 515; }

struct FEResponse {
    FEResponse() = default;
    FEResponse(const FEResponse&) = delete;
    FEResponse& operator=(const FEResponse& src);
    ~FEResponse() { ReleaseParam(); }

    void SetParam(const char* text);
    void ReleaseParam();
    const char* GetName() const { return reinterpret_cast<const char*>(ResponseParam); }

    u32 ResponseID = 0;
    std::uintptr_t ResponseParam = 0;  // a number, or for name commands an owned text
    u32 ResponseTarget = 0;
};

struct FEMessageResponse : FEMinNode {
    FEMessageResponse() = default;
    FEMessageResponse(const FEMessageResponse&) = delete;
    FEMessageResponse& operator=(const FEMessageResponse& src);
    ~FEMessageResponse() { PurgeResponses(); }

    bool SetCount(u32 n);
    s32 AddResponse(u32 code, std::uintptr_t number);
    s32 AddResponse(u32 code, const char* name);
    void DeleteResponse(u32 index);
    s32 FindResponse(u32 code) const;
    // Index of the matching else or end-if after the condition at index (Count when none).
    u32 FindConditionBranchTarget(u32 index) const;
    void PurgeResponses();

    static void* operator new(std::size_t) noexcept;
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* record) noexcept;
    static ObjectPool<FEMessageResponse, 64> NodePool;

    u32 MsgID = 0;
    u32 Count = 0;
    FEResponse* pResponseList = nullptr;
};

struct FEObject;

// Objects that answer one message. Targets are not owned; before ConnectTargetLists they hold GUIDs.
struct FEMsgTargetList {
    FEMsgTargetList() = default;
    FEMsgTargetList(const FEMsgTargetList&) = delete;
    FEMsgTargetList& operator=(const FEMsgTargetList&) = delete;
    ~FEMsgTargetList() { Allocate(0); }

    bool Allocate(u32 n);
    bool AppendTarget(FEObject* object);

    u32 MsgID = 0;
    u32 Alloc = 0;
    u32 Count = 0;
    FEObject** pTargets = nullptr;
};

// Replaces array (count entries) by a copy with room for extra more; count unchanged.
bool GrowArrayBy(u32*& array, u32 count, u32 extra);
s32 MsgIndex(const u32* array, u32 count, u32 value);

struct FELoadPackageDesc {
    const char* pPackageName;
    u32 Type;  // 512, 513, 514 or 516
};

// One block: the count, the descriptors, then the names.
struct FELoadPackageDescArray {
    u32 Num;
    FELoadPackageDesc Desc[1];
};
