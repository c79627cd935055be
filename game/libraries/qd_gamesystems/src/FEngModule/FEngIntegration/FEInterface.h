#pragma once
// The game's side of the UI engine's interface: package data from the loaded stream assets, a handle
// per active package through which messages reach the package's screen code, the messages run when a
// package loads ("InitPackage", and "InitWide" on a wide screen), instance and reference packages,
// the remotes turned into pad bits and pointer records, and the render contexts of a pass: per group
// and instance its accumulated transform, matrix reference, colour, visibility, text styles and the
// perspective skew of local-camera instances, with which each visible object is handed to its drawing
// function. One instance, made by the UI manager module. Main thread only.
#include "FEngModule/FEngIntegration/FEngPackageCode.h"
#include "FEngModule/FEngIntegration/FEngText.h"
#include "FEngModule/Interfaces/FEInterfacePlatform.h"
#include "FEngModule/FEng/FEObject.h"
#include "Maths/cMatrix.h"

class FEngine;
struct FEStyle;

// The screen slopes of the vector from b to a: (d.x / d.z, d.y / d.z, 1, 0) with d = a - b.
cVector MakeSkew(const cVector& a, const cVector& b);
// How far a is shifted on the screen against b, as seen from the camera: MakeSkew(a, camera) - MakeSkew(b, camera).
cVector MakeViewSkew(const cVector& a, const cVector& b, const cVector& camera);

// The remotes' pointers as the UI reads them (the game's pointer service, installed at start-up).
// Without one no pointer is ever on the screen.
struct FEngPointerSource {
    // True when the controller's pointer is active and has been on the screen for `count` reads.
    bool (*IsPointerOnScreen)(s32 controller, s32 count) = nullptr;
    // The cursor in screen points, 800 by 450.
    void (*GetCursorPosition)(s32 controller, s32* x, s32* y) = nullptr;
};
void FEngSetPointerSource(const FEngPointerSource& source);
const FEngPointerSource& FEngGetPointerSource();

// The buttons one controller's pointer is over, in the order entered; the last is the topmost. Room for
// 8 before it allocates.
class FEngButtonOverlap {
public:
    FEngButtonOverlap() = default;
    FEngButtonOverlap(const FEngButtonOverlap&) = delete;
    FEngButtonOverlap& operator=(const FEngButtonOverlap&) = delete;
    ~FEngButtonOverlap() { Clear(); }

    void Enter(FEObject* object);
    void Exit(FEObject* object);
    void Clear();
    FEObject* Top() const { return mCount != 0 ? mpOverlaps[mCount - 1] : nullptr; }
    u32 Count() const { return mCount; }
    FEObject* At(u32 i) const { return i < mCount ? mpOverlaps[i] : nullptr; }

private:
    static constexpr u32 kInline = 8;
    FEObject* mInline[kInline] = {};
    FEObject** mpOverlaps = mInline;
    u32 mCount = 0;
    u32 mCapacity = kInline;
};

class FEInterface : public cFEInterfacePlatform {
public:
    static constexpr u32 kControllers = 4;
    static constexpr u32 kPackageStack = 256;

    FEInterface();
    ~FEInterface() override;
    FEInterface(const FEInterface&) = delete;
    FEInterface& operator=(const FEInterface&) = delete;

    unsigned char* GetPackageData(const char* name, unsigned char** data, bool& deleteData, u32& size) override;
    using FEGameInterface::GetPackageData;
    // The data itself is the load handle: loading is over by the time it is asked for.
    void* StartPackageDataLoad(const char* name) override;
    bool IsPackageDataReady(void*) override { return true; }
    void* DoPackageDataLoad(void* handle, u32& size) override;
    void FinishPackageDataLoad(void*, bool& deleteBlock) override { deleteBlock = false; }
    void ConstructObject(FEPackage* package, FEObject* object) override;
    void PackageWasLoaded(FEPackage* package) override;
    bool PackageWillUnload(FEPackage* package) override;
    void NotificationMessage(u32 msg, FEObject* obj, u32 param, std::uintptr_t package) override;
    void NotifySoundMessage(u32 msg, FEObject* obj, u32 param, std::uintptr_t package) override;
    // [Render contexts] The package drawn next becomes the current one; a root package starts context 0
    // afresh and an empty style table. Its top-level styles come into scope.
    void BeginPackageRendering(FEPackage* package) override;
    void EndPackageRendering(FEPackage* package) override;
    // Context n for a group or instance drawn in the context its RenderContext names; false when n or
    // the object cannot hold one.
    bool GenerateRenderContext(u16 n, FEObject* object) override;
    // The context's transform to UI space; false for a context outside the table.
    bool GetContextTransform(u16 context, FEMatrix4& out) override;
    // Hands one visible object to its drawing function in its context; instances and package images draw
    // their package in their place.
    void RenderObject(FEObject* object) override;
    // The UI plane lies where a 720-point-high view fills a 60-degree vertical field.
    void GetViewTransformation(FEMatrix4* out) override;
    // Draws a package inside the one being drawn, in the given context. Refused (not drawn) when it is
    // being drawn already, or when the nesting is full.
    void RenderInstance(FEPackage* package, u16 context);
    // The matrix reference of m followed by the current view's render matrix, for this frame.
    u64* AddTransform(const cMatrix& m);
    // Mirrors x and y and adds the context's perspective skew.
    cMatrix SkewMatrix(u16 context) const;
    u32 GetJoyPadMask(unsigned char pad) override;
    void GetMouseInfo(FEMouseInfo& info, unsigned char pointer) override;
    // Inside the object's rectangle (grown for buttons unless scaling is off), in the object's space.
    bool DoesPointTouchObject(float x, float y, FEObject* object, FEPackage* package) override;
    // Off while the pointer drives a screen with pointer objects.
    bool GetButtonEventsEnabled() override;
    bool SetCellData(FECodeListBox*, u32, u32) override { return true; }
    bool IsFEObjectVisible(FEObject* object) override;
    void OutputWarning(const char*, FEng_WarningLevel) override {}
    void Init() override;
    void SetInputReader(cFEInputReader* reader) override { mpInputReader = reader; }
    bool LoadFont(FEObject*, FEObject*) override { return true; }
    bool ResolveLabel(const char*, unsigned short*&) override { return false; }

    // The handle and screen code of an active package (null when it has none).
    static FEngPackageHandle* GetPackageHandle(const FEPackage* package);
    static FEngPackageCode* GetScreen(const FEPackage* package);

    // Unloads the instance package of an instance object whose Handle holds package data (the object
    // class calls it for every destroyed object).
    void DestroyObject(FEObject* object);

    // A package drawn inside parent from its package data (the name is not used), and its unloading.
    FEPackage* LoadFEngPackageReference(const void* data, const char* name, FEPackage* parent);
    void UnloadFEngPackageReference(FEPackage* package);

    bool SetButtonScaling(bool disable);
    s32 GetActiveWiiPointer() const;
    // The button the active controller points at (its topmost overlapped button while its pointer is on the
    // screen, else the current screen's current button).
    FEObject* GetCurrentButton() const;
    FEObject* GetCurrentButton(FEPackage*) const { return GetCurrentButton(); }
    // Moves the highlight of the controller of mask's lowest bit; true when it changed.
    bool CurrentButtonChanged(FEPackage* package, FEObject* button, u32 mask);
    static constexpr float cButtonSizeIncreaseSelected = 1.75f;
    static constexpr float cButtonSizeIncreaseUnSelected = 1.1f;
    FEPackage* GetCurrentScreen() const { return mCurrentScreen; }

    static constexpr u32 kRenderContexts = 512;
    static constexpr u32 kStyles = 64;

    // The perspective correction of a context: where its origin lies and the screen slope it adds.
    struct ViewSkew {
        cVector origin;
        cVector skew;
    };

    FEngine* mpEngine = nullptr;  // the engine this interface serves
    FEngStringLabelCallback mStringLabelCallback;
    cMatrix mScreenTransform;
    cFEInputReader* mpInputReader = nullptr;
    FEngPackageHandle* mPackageStack[kPackageStack] = {};
    FEngPackageHandle** mPackageStackPosition = mPackageStack;
    FEngPackageHandle* mCurrPackage = nullptr;
    cMatrix mRenderContexts[kRenderContexts];
    u64* mRenderContextMatRef[kRenderContexts] = {};
    ViewSkew mRenderContextSkew[kRenderContexts];
    FEngRGBA mRenderContextColours[kRenderContexts];
    bool mRenderContextVisible[kRenderContexts] = {};
    FEngStyleNode mRenderContextStyles[kRenderContexts];
    FEStyle* mStyles[kStyles] = {};
    FEStyle** mStylesEnd = mStyles;
    bool mbDisableButtonScaling = false;
    bool mbDisableRender = false;
    FEPackage* mCurrentScreen = nullptr;
    FEObject* mCurrentButton[kControllers] = {};
    FEngButtonOverlap mButtonOverlap[kControllers];
    s32 mActiveWiiPointer = 0;
    bool mCustomActiveWiiPointer = false;
    bool mActivePointerOnScreen = false;

private:
    void BuildRootContext();
    // The style goes at the end of the table; refused with the pass's diagnostic when it is full.
    void CollectStyle(FEObject* object);
    // The scope a context's or package's styles open in: the parent context's, or the package's own for
    // objects in the package's context; empty scopes are skipped.
    FEngStyleNode* ParentStyles(u32 context);
    // The context's own scope, or the nearest non-empty one above it; null for context 0.
    FEngStyleNode* ContextStyles(u32 context);
    // The pointer side of a special event: overlap lists, highlights, pointer clicks and rumble.
    void TrackPointer(u32 msg, FEObject* obj, u32 mask, FEPackage* package);
    static void ResolveStringLabel(FEString* string);
    static FEInterface* spLabelOwner;

    struct DestroyObjectCallback : FEObjectDestructorCallback {
        void ObjectDestroyed(FEObject* object) override { owner->DestroyObject(object); }
        FEInterface* owner = nullptr;
    } mDestroyObject;
};

// Finds the first object of a type and name hash; the walk stops there.
struct FEngFindObjectCallback : FEObjectCallback {
    FEngFindObjectCallback(u32 type, u32 hash) : objectType(type), nameHash(hash) {}
    bool Callback(FEObject* object) override {
        if (object->Type == objectType && object->NameHash == nameHash) {
            result = object;
            return false;
        }
        return true;
    }
    u32 objectType;
    u32 nameHash;
    FEObject* result = nullptr;
};

// The package file a screen class T is drawn from.
template <typename T>
struct PackageIdentifier {
    explicit constexpr PackageIdentifier(const char* fileName) : name(fileName) {}
    const char* name;
};

// The screen code's message ids the engine sends when a package loads.
u32 FEngInitPackageMessage();  // FEHashUpper("InitPackage")
u32 FEngInitWideMessage();     // FEHashUpper("InitWide")
constexpr u32 FEMSG_PlayEffect = 0xB8A69542;  // "PLAYEFFECT"
constexpr u32 FEMSG_StopEffect = 0x9F775232;  // "STOPEFFECT"
