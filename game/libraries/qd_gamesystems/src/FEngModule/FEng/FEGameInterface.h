#pragma once
// Everything the UI engine needs of the game (package data, resources, object construction,
// visibility, input, drawing, notifications) goes through this interface; the engine never calls the
// game directly. The slots keep their order; the non-abstract ones carry the base behaviour.
#include "FEngModule/FEng/FEMath.h"

struct FEObject;
class FEPackage;
struct FEResourceRequest;
struct FEImage;
struct FEAnimImage;
class FECodeListBox;
struct FEMouse;
struct FEMouseInfo;
struct FEObjectListEntry;
class cFEInputReader;

enum FEng_WarningLevel : s32 {
    FEng_Warning_Low = 0,
    FEng_Warning_Medium = 1,
    FEng_Warning_High = 2,
};

class FEGameInterface {
public:
    // size: the bytes of the data (so that every read of it can be checked).
    virtual unsigned char* GetPackageData(const char* name, unsigned char** data, bool& deleteData, u32& size) = 0;
    virtual unsigned char* GetPackageData(u32 data) { return reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(data)); }
    virtual void* StartPackageDataLoad(const char*) { return nullptr; }
    virtual bool IsPackageDataReady(void*) { return true; }
    // size: the bytes of the block returned (so that every read of it can be checked).
    virtual void* DoPackageDataLoad(void*, u32& size) {
        size = 0;
        return nullptr;
    }
    virtual void FinishPackageDataLoad(void*, bool&) {}
    virtual bool LoadResources(FEPackage* package, s32 count, FEResourceRequest* requests) = 0;
    virtual bool UnloadResources(FEPackage* package, s32 count, FEResourceRequest* requests) = 0;
    virtual void ConstructObject(FEPackage*, FEObject*) {}
    virtual void PackageWasLoaded(FEPackage* package) = 0;
    virtual bool PackageWillUnload(FEPackage* package) = 0;
    virtual bool UnloadUnreferencedLibrary(FEPackage*) { return false; }
    virtual void NotificationMessage(u32 msg, FEObject* obj, u32 param, std::uintptr_t package) = 0;
    virtual void NotifySoundMessage(u32 msg, FEObject* obj, u32 param, std::uintptr_t package) = 0;
    virtual void BeginPackageRendering(FEPackage* package) = 0;
    virtual void EndPackageRendering(FEPackage* package) = 0;
    virtual bool GenerateRenderContext(u16 context, FEObject* object) = 0;
    virtual bool GetContextTransform(u16 context, FEMatrix4& out) = 0;
    // Calls RenderObject with the object of each entry, from the last entry to the first.
    virtual void RenderObjectList(FEObjectListEntry* entries, u32 count);
    virtual void RenderObject(FEObject* object) = 0;
    virtual void DrawMousePointer(FEMouse&) {}
    virtual void GetViewTransformation(FEMatrix4* out) = 0;
    virtual u32 GetJoyPadMask(unsigned char pad) = 0;
    virtual void GetMouseInfo(FEMouseInfo& info, unsigned char pointer) = 0;
    virtual bool DoesPointTouchObject(float, float, FEObject*, FEPackage*) { return false; }
    virtual bool GetButtonEventsEnabled() { return true; }
    virtual bool ObjectTransparencyCheck(float, float, FEObject*) { return true; }
    virtual bool IsTouchScreenPressed() { return false; }
    virtual bool IsTouchScreenReleased() { return false; }
    virtual bool SetCellData(FECodeListBox*, u32, u32) { return false; }
    virtual bool IsFEObjectVisible(FEObject*) { return true; }
    virtual bool IsFEPackageVisible(FEPackage*) { return true; }
    virtual void OutputWarning(const char*, FEng_WarningLevel) {}
    virtual void Update() {}
    virtual void Init() {}
    virtual void DeInit() {}
    virtual void SetInputReader(cFEInputReader*) {}
    virtual bool LoadImage(FEImage*, FEObject*) { return false; }
    virtual void UnLoadImage(FEImage*) {}
    virtual bool LoadAnimImage(FEAnimImage*, FEObject*) { return false; }
    virtual bool LoadFont(FEObject*, FEObject*) { return false; }
    virtual bool ResolveLabel(const char*, unsigned short*&) { return false; }
    virtual ~FEGameInterface() = default;
    virtual void DebugMessageQueued(u32, FEObject*, FEPackage*, FEObject*, u32) {}
    virtual void DebugMessageProcessed(u32, FEObject*, FEObject*, FEPackage*, u32) {}
    virtual void DebugMessageBeginUpdate() {}
    virtual void DebugMessageEndUpdate() {}
};

// One entry of a sorted draw list.
struct FEObjectListEntry {
    FEObject* pObject;
    u32 Key;
};
