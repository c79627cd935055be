/*
 * Connects the UI engine to the game: it feeds the engine package bytes and input, passes its
 * messages to screen code or nested packages, and draws its objects. Loading hangs a handle on the
 * package, and rendering, messages and hit tests all find their state through that handle. In a
 * render pass the engine begins a package, generates contexts parent first, then renders objects,
 * which may start a nested pass through RenderInstance. GetMouseInfo records whether the active
 * pointer is on the screen, and the highlight code relies on that. The object destructor and
 * string label hooks are global and belong to the instance constructed last.
 */
#include "FEngModule/FEngIntegration/FEInterface.h"

#include <algorithm>
#include <cmath>

#include "FEngModule/FEng/FEPackage.h"
#include "FEngModule/FEng/FEngine.h"
#include "NGC/Scene.h"
#include "cRenderFrameWork.h"
#include "input/InputManager.h"

namespace {

FEngPointerSource gPointerSource;

// Images whose UserParam is set draw another package: their Handle holds its data until it is loaded,
// then the instance package.
bool IsPackageReference(const FEObject* object) { return object != nullptr && object->Type == FE_Image && object->UserParam != 0; }

// Adapts a callable to the engine's callback interface. Callback returns true each time so that
// the walk is not cut short; the visitor is held by reference and is valid only during this call.
template <typename Visit>
void ForEachObject(FEPackage* package, Visit visit) {
    struct Walk : FEObjectCallback {
        explicit Walk(Visit& v) : visit(v) {}
        bool Callback(FEObject* o) override {
            visit(o);
            return true;
        }
        Visit& visit;
    } walk(visit);
    package->ForAllObjects(walk);
}

bool Held(const sQuorvaneGameInput& input, eQuorvaneInputs button) { return input.aButtons[button].State(); }

}  // namespace

void FEngSetPointerSource(const FEngPointerSource& source) { gPointerSource = source; }
const FEngPointerSource& FEngGetPointerSource() { return gPointerSource; }

u32 FEngInitPackageMessage() { return FEHashUpper("InitPackage"); }
u32 FEngInitWideMessage() { return FEHashUpper("InitWide"); }

// [SECTION] Life

FEInterface* FEInterface::spLabelOwner = nullptr;

FEInterface::FEInterface() {
    mScreenTransform.BuildIdentity();
    // Contexts read before a pass has built them (the hit test, screen positions) are the root's.
    for (u32 c = 0; c < kRenderContexts; ++c) {
        mRenderContexts[c].BuildIdentity();
        mRenderContextSkew[c] = ViewSkew{cVector(0.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, 0.0f, 0.0f, 0.0f)};
    }
    // Slot 0 is built after the loop because the loop resets it too, and it needs its matrix
    // reference, white colour and visibility as well as the identity.
    BuildRootContext();
    mDestroyObject.owner = this;
    FEObjectDestructorCallback::pInstance = &mDestroyObject;
    spLabelOwner = this;
    FEString::pLabelCallback = &FEInterface::ResolveStringLabel;
}

FEInterface::~FEInterface() {
    // Each hook is cleared only while it still points at this object, so destroying an older
    // instance leaves a newer one's registration in place.
    if (FEObjectDestructorCallback::pInstance == &mDestroyObject) {
        FEObjectDestructorCallback::pInstance = nullptr;
    }
    if (spLabelOwner == this) {
        spLabelOwner = nullptr;
        FEString::pLabelCallback = nullptr;
    }
}

// Static so that it fits the plain function pointer in FEString; the instance is reached through
// spLabelOwner, and a label resolved with no owner is left as it is.
void FEInterface::ResolveStringLabel(FEString* string) {
    if (spLabelOwner != nullptr && string != nullptr) {
        spLabelOwner->mStringLabelCallback.Callback(*string);
    }
}

void FEInterface::Init() {
    cFEInterfacePlatform::Init();
    const float aspect = cRenderFrameWork::GetMe()->GetRenderAspect();
    // Maps -1..1 to UI units with the centre at 0: half the height is 360, half the width 360
    // times the aspect, so 640 at 16:9. Until this runs the transform is the identity, and
    // GetMouseInfo would truncate cursor positions to about 0.
    mScreenTransform = cMatrix(cVector(0.5f * 720.0f * aspect, 0.0f, 0.0f, 0.0f), cVector(0.0f, 360.0f, 0.0f, 0.0f),
                               cVector(0.0f, 0.0f, 1000.0f, 0.0f), cVector(0.0f, 0.0f, 1000.0f, 1.0f));
    mCurrentScreen = nullptr;
    mActivePointerOnScreen = false;
}

// [SECTION] Package data

unsigned char* FEInterface::GetPackageData(const char* name, unsigned char** data, bool& deleteData, u32& size) {
    // The bytes stay owned by the loaded assets, so the caller is told not to free them. The
    // const_cast only satisfies the engine's signature.
    deleteData = false;
    auto* found = const_cast<unsigned char*>(FindPackageData(name, &size));
    if (data != nullptr) {
        *data = found;
    }
    return found;
}

void* FEInterface::StartPackageDataLoad(const char* name) {
    unsigned char* data = nullptr;
    bool deleteData = false;
    u32 size = 0;
    return GetPackageData(name, &data, deleteData, size);
}

void* FEInterface::DoPackageDataLoad(void* handle, u32& size) {
    // The handle is the data pointer from StartPackageDataLoad, so the size is worked out again
    // from the pointer alone and no load record is kept.
    size = PackageDataSize(handle);
    return handle;
}

// [SECTION] Packages

FEngPackageHandle* FEInterface::GetPackageHandle(const FEPackage* package) {
    // A package's UserParam holds its handle from PackageWasLoaded to PackageWillUnload. Zero
    // outside that span comes out as null, and GetScreen passes the null on.
    return package != nullptr ? reinterpret_cast<FEngPackageHandle*>(package->UserParam) : nullptr;
}

FEngPackageCode* FEInterface::GetScreen(const FEPackage* package) {
    const FEngPackageHandle* handle = GetPackageHandle(package);
    return handle != nullptr ? handle->screen : nullptr;
}

void FEInterface::ConstructObject(FEPackage* package, FEObject* object) {
    if (object == nullptr || object->Type != FE_Instance) {
        return;
    }
    auto* instance = static_cast<FEInstance*>(object);
    // A zero Handle means the instance has no data of its own, and pPackage then names the owning
    // package. DestroyObject and RenderObject therefore test Handle before using pPackage; without
    // that test they would unload the owner or try to draw it inside itself.
    if (instance->Handle == 0) {
        instance->pPackage = package;
        return;
    }
    const void* data = reinterpret_cast<const void*>(instance->Handle);
    instance->pPackage = mpEngine != nullptr ? mpEngine->LoadInstancePackage(data, PackageDataSize(data), package) : nullptr;
}

void FEInterface::DestroyObject(FEObject* object) {
    if (object == nullptr || object->Type != FE_Instance || object->Handle == 0 || mpEngine == nullptr) {
        return;
    }
    // The instance package may have gone already: the engine unloads only a package still active.
    mpEngine->UnloadPackage(static_cast<FEInstance*>(object)->pPackage);
}

// Order matters here: references are loaded first, then the handle is attached, then the init
// messages run, and only then are the package's objects constructed and the pointer state switched
// to it.
void FEInterface::PackageWasLoaded(FEPackage* package) {
    if (package == nullptr) {
        return;
    }
    FEngine* engine = package->pEnginePtr != nullptr ? package->pEnginePtr : mpEngine;
    if (engine != nullptr) {
        ForEachObject(package, [&](FEObject* o) {
            // For a reference, UserParam is both the mark and the parent package's address. Handle
            // changes meaning in this step, from package data to the loaded package, so it must
            // run once per load; PackageWillUnload turns it back.
            if (IsPackageReference(o) && o->Handle != 0) {
                const void* data = reinterpret_cast<const void*>(o->Handle);
                auto* parent = reinterpret_cast<FEPackage*>(o->UserParam);
                // A package that does not load leaves no handle: its bytes are no package to draw or drive.
                FEPackage* loaded = engine->LoadInstancePackage(data, PackageDataSize(data), parent);
                o->Handle = reinterpret_cast<std::uintptr_t>(loaded);
            }
        });
    }
    // Allocated from the engine's heap and owned by the package through UserParam;
    // PackageWillUnload releases it.
    auto* handle = new (FEngMalloc(sizeof(FEngPackageHandle))) FEngPackageHandle;
    package->UserParam = reinterpret_cast<std::uintptr_t>(handle);
    if (engine != nullptr) {
        package->Update(engine, 0);
        // The queue is processed right after each message, so the InitPackage responses have run
        // before InitWide is queued and wide-screen responses can build on their results.
        engine->QueueMessage(FEngInitPackageMessage(), nullptr, package, FETargetCode(FETARGET_PackageResponses), 0);
        engine->ProcessMessageQueue();
        // The limit lies between the common shapes: 4:3 gives 1.33 and gets no InitWide, 16:9
        // gives 1.78 and does.
        if (cRenderFrameWork::GetMe()->GetRenderAspect() > 1.5f) {
            engine->QueueMessage(FEngInitWideMessage(), nullptr, package, FETargetCode(FETARGET_Package), 0);
            engine->ProcessMessageQueue();
        }
    }
    ConstructPackageObjects(package);
    // The last loaded package with pointer objects becomes the pointer's screen. Highlights and
    // overlap lists hold plain object pointers from the previous screen, so they are emptied for
    // every controller.
    if (package->NumMouseObjects != 0) {
        mCurrentScreen = package;
        for (u32 c = 0; c < kControllers; ++c) {
            mCurrentButton[c] = nullptr;
            mButtonOverlap[c].Clear();
        }
    }
}

bool FEInterface::PackageWillUnload(FEPackage* package) {
    if (package == nullptr) {
        return true;
    }
    // Done before anything is destroyed, since the highlights and overlap lists point at objects
    // of this package.
    if (mCurrentScreen == package) {
        mCurrentScreen = nullptr;
        for (u32 c = 0; c < kControllers; ++c) {
            mCurrentButton[c] = nullptr;
            mButtonOverlap[c].Clear();
        }
    }
    FEngine* engine = package->pEnginePtr != nullptr ? package->pEnginePtr : mpEngine;
    ForEachObject(package, [&](FEObject* o) {
        if (!IsPackageReference(o) || o->Handle == 0 || engine == nullptr) {
            return;
        }
        auto* loaded = reinterpret_cast<FEPackage*>(o->Handle);
        // The handle may hold raw data or a package that has already gone, so it is looked up in
        // the active list before being used as a package. After unloading, a ResourceIndex beyond
        // the requests leaves 0, which PackageWasLoaded skips.
        if (engine->PackList.Contains(loaded)) {
            engine->UnloadPackage(loaded);
            // The data again, so that the package can load its reference when it comes back from idle.
            o->Handle = o->ResourceIndex < package->NumRequests ? package->pRequests[o->ResourceIndex].Handle : 0;
        }
    });
    DestroyPackageObjects(package);
    // UserParam is zeroed right after the handle is freed, so that later lookups get null and not
    // a dangling handle.
    FEngDelete(GetPackageHandle(package));
    package->UserParam = 0;
    return true;
}

// [SECTION] Messages to the game

void FEInterface::NotificationMessage(u32 msg, FEObject* obj, u32 param, std::uintptr_t package) {
    // A message sent to a reference image goes to the whole package it shows, without sender or
    // parameter, and never reaches this package's own screen code. It is dropped when the
    // referenced package is not active.
    if (IsPackageReference(obj)) {
        auto* referenced = reinterpret_cast<FEPackage*>(obj->Handle);
        if (mpEngine != nullptr && mpEngine->PackList.Contains(referenced)) {
            mpEngine->QueueMessage(msg, nullptr, referenced, FETargetCode(FETARGET_Package), 0);
        }
        return;
    }
    // Play and stop are handled here and end here; other messages to an effect go on to the screen
    // code.
    if (obj != nullptr && obj->Type == FE_Effect && (msg == FEMSG_PlayEffect || msg == FEMSG_StopEffect)) {
        SetEffectOn(obj, msg == FEMSG_PlayEffect);
        return;
    }
    if (FEngPackageCode* screen = GetScreen(reinterpret_cast<FEPackage*>(package))) {
        screen->HandleEvent(msg, obj, param);
    }
}

void FEInterface::NotifySoundMessage(u32 msg, FEObject* obj, u32 param, std::uintptr_t package) {
    // Runs before the screen code so that a handler asking for the current button already sees the
    // overlap lists this event has changed.
    TrackPointer(msg, obj, param, reinterpret_cast<FEPackage*>(package));
    if (FEngPackageCode* screen = GetScreen(reinterpret_cast<FEPackage*>(package))) {
        screen->HandleSpecialEvent(msg, obj, param);
    }
}

// [SECTION] Render contexts

static_assert(FEInterface::kRenderContexts == FEngine::kRenderContexts, "the engine hands out the interface's contexts");

// The points must differ in z, because the difference is divided by it. For a = (2, 1, 10) and b
// at the origin the result is (0.2, 0.1, 1).
cVector MakeSkew(const cVector& a, const cVector& b) {
    const cVector d(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
    return cVector(d.x / d.z, d.y / d.z, d.z / d.z, 0.0f);
}

// Both slopes have z = 1, so only x and y carry a shift. With the camera at the origin, a = (10,
// 0, 100) and b = (0, 0, 100) give x = 0.1.
cVector MakeViewSkew(const cVector& a, const cVector& b, const cVector& camera) {
    const cVector sa = MakeSkew(a, camera);
    const cVector sb = MakeSkew(b, camera);
    return cVector(sa.x - sb.x, sa.y - sb.y, sa.z - sb.z, 0.0f);
}

// The skew has to be zeroed before SkewMatrix(0) reads it, which leaves a matrix that only mirrors
// x and y. White and visible are the neutral values that child contexts multiply into.
void FEInterface::BuildRootContext() {
    mRenderContexts[0].BuildIdentity();
    mRenderContextSkew[0] = ViewSkew{cVector(0.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, 0.0f, 0.0f, 0.0f)};
    mRenderContextMatRef[0] = AddTransform(SkewMatrix(0));
    mRenderContextVisible[0] = true;
    mRenderContextColours[0] = FEngRGBA{255, 255, 255, 255};
    mRenderContextStyles[0] = FEngStyleNode{};
}

// With skew s, x becomes -x - (z + s.z) * s.x, and y likewise. Local-camera instances set s.z to
// minus their origin's z, so nothing shifts at the origin's depth: for origin z 100 and s.x 0.1, a
// point at z 100 maps to -x and one at z 110 to -x - 1. A context outside the table uses the
// root's skew.
cMatrix FEInterface::SkewMatrix(u16 context) const {
    const cVector& s = mRenderContextSkew[context < kRenderContexts ? context : 0].skew;
    return cMatrix(cVector(-1.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, -1.0f, 0.0f, 0.0f), cVector(-s.x, -s.y, 1.0f, 0.0f),
                   cVector(-s.z * s.x, -s.z * s.y, 0.0f, 1.0f));
}

u64* FEInterface::AddTransform(const cMatrix& m) { return Scene::Add_Matrix(mpView != nullptr ? m * mpView->mRenderMat : m); }

void FEInterface::GetViewTransformation(FEMatrix4* out) {
    if (out != nullptr) {
        out->Identify();
        // Half the view height over the tangent of half the field: 360 / tan(30 degrees), about
        // 623.5 units. The last factor converts degrees to radians.
        out->m43 = (0.5f * 720.0f) / std::tan(0.5f * 60.0f * 0.017453292f);
    }
}

bool FEInterface::GetContextTransform(u16 context, FEMatrix4& out) {
    // The output is left untouched on failure; DoesPointTouchObject then falls back to the
    // identity.
    if (context >= kRenderContexts) {
        return false;
    }
    ConvertMatrixToFEMatrix4(mRenderContexts[context], &out);
    return true;
}

void FEInterface::CollectStyle(FEObject* object) {
    // When the table is full the style is dropped and the end stays put, so the slices already
    // handed to scopes remain valid and drawing goes on without that style.
    if (mStylesEnd == mStyles + kStyles) {
        if (mpEngine != nullptr) {
            mpEngine->ReportRenderLimit(FEngine::kLimitStyles, "text styles in scope exceed their table");
        }
        return;
    }
    *mStylesEnd++ = static_cast<FEStyle*>(object);
}

namespace {

// Skipping scopes without styles when a parent link is stored lets a lookup go straight to the
// next scope that holds some; null means there is none above.
FEngStyleNode* SkipEmptyScopes(FEngStyleNode* node) {
    while (node != nullptr && node->first == node->last) {
        node = node->parent;
    }
    return node;
}

}  // namespace

// In the context the package is drawn in, the package's own styles are the innermost scope; they
// live in its handle and not in the context table, so they are checked for first.
FEngStyleNode* FEInterface::ParentStyles(u32 context) {
    if (mCurrPackage != nullptr && context == mCurrPackage->RenderContext) {
        return SkipEmptyScopes(&mCurrPackage->styles);
    }
    return ContextStyles(context);
}

FEngStyleNode* FEInterface::ContextStyles(u32 context) {
    return SkipEmptyScopes(context != 0 && context < kRenderContexts ? &mRenderContextStyles[context] : nullptr);
}

void FEInterface::BeginPackageRendering(FEPackage* package) {
    // The engine draws no deeper than the stack (RenderInstance refuses first); a root package finds it empty.
    const bool root = mPackageStackPosition == mPackageStack;
    if (mPackageStackPosition != mPackageStack + kPackageStack) {
        *mPackageStackPosition++ = mCurrPackage;
    }
    mCurrPackage = GetPackageHandle(package);
    // Matrix references last one frame: context 0 is made afresh for each root package drawn.
    if (root) {
        BuildRootContext();
    }
    // Context 0 restarts the style table. A package drawn in another context appends behind the
    // styles already in scope, which its parent scopes still point into.
    const u32 context = mCurrPackage != nullptr ? mCurrPackage->RenderContext : 0;
    if (context == 0) {
        mStylesEnd = mStyles;
    }
    // The package's styles become the slice from here to the new end. Only top-level objects are
    // walked; styles inside a group are collected when the group's context is generated.
    FEStyle** first = mStylesEnd;
    for (FEObject* o = package != nullptr ? package->GetFirstObject() : nullptr; o != nullptr; o = FENextObject(o)) {
        if (o->Type == FE_Style) {
            CollectStyle(o);
        }
    }
    if (mCurrPackage != nullptr) {
        // The package's own scope opens in the context it is drawn in.
        mCurrPackage->styles = FEngStyleNode{ContextStyles(context), first, mStylesEnd};
    }
}

void FEInterface::EndPackageRendering(FEPackage*) {
    // Restores the handle of the enclosing package, or null after a root package, so each call
    // must pair with a BeginPackageRendering.
    if (mPackageStackPosition != mPackageStack) {
        mCurrPackage = *--mPackageStackPosition;
    }
}

bool FEInterface::GenerateRenderContext(u16 n, FEObject* object) {
    // Slot 0 is reserved for the root, so it is refused like a slot outside the table.
    if (object == nullptr || object->GetObjData() == nullptr || n == 0 || n >= kRenderContexts) {
        return false;
    }
    // The parent context must already have been generated in this pass, since transform, skew,
    // colour, visibility and styles are all derived from it. An index outside the table falls back
    // to the root.
    const u16 q = object->RenderContext < kRenderContexts ? object->RenderContext : 0;
    mRenderContexts[n] = MakeFEngTransform(object) * mRenderContexts[q];
    // A group keeps its parent's origin and skew unchanged, so its content shifts together with
    // the instance around it.
    mRenderContextSkew[n] = mRenderContextSkew[q];
    if (object->Type == FE_Instance) {
        ViewSkew& own = mRenderContextSkew[n];
        const ViewSkew& parent = mRenderContextSkew[q];
        // Recorded for every instance, local camera or not, because nested instances measure their
        // own shift against this origin.
        own.origin = mRenderContexts[n].GetAxisW();
        // With the local camera bit, the instance adds the slope between its origin and its
        // parent's as seen from the camera, on top of the parent's skew. Minus the origin's z
        // makes SkewMatrix pivot at the instance's own depth.
        if ((static_cast<FEInstance*>(object)->LocalCamera & 1u) != 0) {
            const cVector camera = mpView != nullptr ? mpView->mCam.mPos : cVector(0.0f, 0.0f, 0.0f, 0.0f);
            const cVector shift = MakeViewSkew(own.origin, parent.origin, camera);
            own.skew = cVector(parent.skew.x + shift.x, parent.skew.y + shift.y, -own.origin.z, 0.0f);
        }
    }
    // The skew goes only into the matrix reference. mRenderContexts stays without it, because
    // children multiply with that matrix and the hit test inverts it; storing it there would
    // mirror and skew nested content again at each level.
    mRenderContextMatRef[n] = AddTransform(mRenderContexts[n] * SkewMatrix(n));
    // Flag bit 0 hides an object, and a hidden parent hides everything below it whatever the
    // child's own flag says.
    mRenderContextVisible[n] = (object->Flags & 1u) == 0 && mRenderContextVisible[q];
    // Not clamped: a context brighter than white brightens what it holds.
    const FEColor& c = object->GetObjData()->Col;
    const FEngRGBA& p = mRenderContextColours[q];
    // Integer product with 255 as one, rounded down: 128 under 128 gives 128 * 128 / 255 = 64,
    // while 510 under white stays 510.
    mRenderContextColours[n] = FEngRGBA{static_cast<u32>(c.r) * p.r / 255u, static_cast<u32>(c.g) * p.g / 255u,
                                        static_cast<u32>(c.b) * p.b / 255u, static_cast<u32>(c.a) * p.a / 255u};
    // An instance adds nothing here and gets an empty slice, which scope lookups skip; its package
    // collects its own styles when its rendering begins.
    FEStyle** first = mStylesEnd;
    if (object->Type == FE_Group) {
        for (FEObject* child = static_cast<FEGroup*>(object)->GetFirstChild(); child != nullptr; child = FENextObject(child)) {
            if (child->Type == FE_Style) {
                CollectStyle(child);
            }
        }
    }
    mRenderContextStyles[n] = FEngStyleNode{ParentStyles(q), first, mStylesEnd};
    return true;
}

void FEInterface::RenderInstance(FEPackage* package, u16 context) {
    FEngine* engine = package != nullptr && package->pEnginePtr != nullptr ? package->pEnginePtr : mpEngine;
    if (engine == nullptr || package == nullptr) {
        return;
    }
    // Checked before the engine is called, because BeginPackageRendering skips its push on a full
    // stack while EndPackageRendering still pops, which would restore the wrong package.
    if (mPackageStackPosition == mPackageStack + kPackageStack) {
        engine->ReportRenderLimit(FEngine::kLimitNestedPackages, "packages drawn inside packages exceed their stack");
        return;
    }
    FEngPackageHandle* handle = GetPackageHandle(package);
    // The stack holds the enclosing packages but not the current one, so both are compared. The
    // null test comes first because a root package pushes a null entry, which a package without a
    // handle would match.
    if (handle != nullptr && (handle == mCurrPackage || std::find(mPackageStack, mPackageStackPosition, handle) != mPackageStackPosition)) {
        engine->ReportRenderLimit(FEngine::kLimitSelfDrawing, "a package draws itself through its instances");
        return;
    }
    // Set for each draw, since the same package can appear in several places. It has to be in
    // place before RenderPackage, because BeginPackageRendering and RenderObject read the context
    // from the handle.
    if (handle != nullptr) {
        handle->RenderContext = context;
    }
    FEMatrix4 view;
    GetViewTransformation(&view);
    engine->RenderPackage(package, view, context);
}

void FEInterface::RenderObject(FEObject* object) {
    if (object == nullptr) {
        return;
    }
    u32 c = object->RenderContext;
    // Context 0 on an object means the level of its package, which for a nested package is the
    // context the package was drawn in.
    if (c == 0 && mCurrPackage != nullptr) {
        c = mCurrPackage->RenderContext;
    }
    // The range test must stay ahead of the visibility lookup, which indexes the table with c.
    if (c >= kRenderContexts || mbDisableRender || !mRenderContextVisible[c] || (object->Flags & 1u) != 0) {
        return;
    }
    // A package that failed to load leaves an instance without one and a reference with its data in the
    // handle: neither draws, and only an active package is taken for one.
    const auto active = [this](std::uintptr_t address) -> FEPackage* {
        // Compares addresses only and never reads through the one given, so a stale or non-package
        // value simply finds nothing.
        for (FEPackage* p = mpEngine != nullptr ? mpEngine->GetFirstPackage() : nullptr; p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
            if (reinterpret_cast<std::uintptr_t>(p) == address) {
                return p;
            }
        }
        return nullptr;
    };
    switch (object->Type) {
    case FE_Instance: {
        auto* instance = static_cast<FEInstance*>(object);
        if (FEPackage* package = instance->Handle != 0 ? active(reinterpret_cast<std::uintptr_t>(instance->pPackage)) : nullptr) {
            RenderInstance(package, instance->InstanceRenderContext);
        }
        break;
    }
    case FE_Image:
        // A reference is drawn in the context the image lies in; unlike an instance it has no
        // context of its own.
        if (object->UserParam != 0) {
            if (FEPackage* referenced = active(object->Handle)) {
                RenderInstance(referenced, static_cast<u16>(c));
            }
        } else {
            RenderImage(static_cast<FEImage*>(object), mRenderContextMatRef[c], mRenderContextColours[c]);
        }
        break;
    case FE_AnimImage:
        RenderAnimImage(static_cast<FEAnimImage*>(object), nullptr);
        break;
    case FE_String: {
        // The package's own objects see the package's styles; those in a group, the group's scope.
        const bool packageScope = mCurrPackage != nullptr && (object->RenderContext == 0 || c == mCurrPackage->RenderContext);
        RenderString(static_cast<FEString*>(object), mRenderContextMatRef[c], mRenderContextColours[c],
                     packageScope ? mCurrPackage->styles : mRenderContextStyles[c]);
        break;
    }
    case FE_Model:
        // Models and effects take the matrix by value, without the view's render matrix that
        // AddTransform multiplies into the references used for images and strings.
        RenderModel(static_cast<FEModel*>(object), mRenderContexts[c] * SkewMatrix(static_cast<u16>(c)), mRenderContextColours[c]);
        break;
    case FE_Effect:
        RenderEffect(object, mRenderContexts[c] * SkewMatrix(static_cast<u16>(c)), mRenderContextColours[c]);
        break;
    default:
        break;
    }
}

bool FEInterface::IsFEObjectVisible(FEObject* object) {
    // A group counts as visible even with its hidden flag set; the flag reaches its children
    // through mRenderContextVisible instead.
    return object != nullptr && (object->Type == FE_Group || (object->Flags & 1u) == 0);
}

// [SECTION] Input

u32 FEInterface::GetJoyPadMask(unsigned char pad) {
    if (pad >= kControllers) {
        return 0;
    }
    const sLocalMenuInput& menu = *InputManager::MenuInput(pad);
    const sQuorvaneGameInput& game = InputManager::mQuorvaneStruct[pad];
    // An entry's position is its bit number, so reordering the list changes what the engine sees,
    // and its length must match the loop below. Up and Select held in the menu give bits 0 and 4,
    // a mask of 17.
    const bool bits[19] = {
        menu.UpState(),
        menu.DownState(),
        menu.LeftState(),
        menu.RightState(),
        menu.SelectState(),
        menu.BackState(),
        menu.StartState(),
        Held(game, eTriggerLeft1),
        Held(game, eTriggerRight1),
        Held(game, eButton1),
        Held(game, eButton2),
        Held(game, eButton3),
        Held(game, eButton4),
        Held(game, eButtonStart),
        Held(game, eButtonSelect),
        Held(game, eTriggerLeft2),
        Held(game, eTriggerRight2),
        Held(game, eTriggerLeft3),
        Held(game, eTriggerRight3),
    };
    u32 mask = 0;
    for (u32 b = 0; b < 19; ++b) {
        mask |= bits[b] ? 1u << b : 0u;
    }
    return mask;
}

void FEInterface::GetMouseInfo(FEMouseInfo& info, unsigned char pointer) {
    const FEngPointerSource& source = gPointerSource;
    // Both callbacks must be installed, and the pointer must have been on the screen for two reads
    // before it counts.
    const bool onScreen = source.IsPointerOnScreen != nullptr && source.GetCursorPosition != nullptr &&
                          source.IsPointerOnScreen(pointer, 2);
    const bool active = static_cast<s32>(pointer) == GetActiveWiiPointer();
    // Only the active controller updates this flag, which decides elsewhere whether the pointer or
    // the pad drives the current button.
    if (active) {
        mActivePointerOnScreen = onScreen;
    }
    // Bits 0 and 1 are rebuilt on each read, so a button does not stay pressed once the pointer
    // leaves the screen; the other bits are kept.
    info.ButtonMask = static_cast<u16>(info.ButtonMask & ~3u);
    if (!onScreen) {
        // The largest signed 16-bit value, far outside the layout, so no object is under the
        // pointer.
        info.XPos = 0x7FFF;
        info.YPos = 0x7FFF;
        // When the active pointer leaves, its highlight returns to the screen's current button.
        // Repeating this on each read queues nothing more, because CurrentButtonChanged returns
        // early when the button is the same.
        if (mCurrentScreen != nullptr && active && pointer < kControllers) {
            CurrentButtonChanged(mCurrentScreen, mCurrentScreen->pCurrentButton, 1u << pointer);
        }
        return;
    }
    s32 x = 0;
    s32 y = 0;
    source.GetCursorPosition(pointer, &x, &y);
    // Turns 800 by 450 points into -1..1: x = 600 gives 0.5, which mScreenTransform turns into 320
    // on a 16:9 screen.
    const cVector screen(static_cast<float>(x) / 400.0f - 1.0f, static_cast<float>(y) / 225.0f - 1.0f, 0.0f, 1.0f);
    const cVector ui = mScreenTransform.Apply(screen);
    info.XPos = static_cast<s16>(ui.x);
    info.YPos = static_cast<s16>(ui.y);
    if (pointer < kControllers && Held(InputManager::mQuorvaneStruct[pointer], aInputMappings[10])) {
        info.ButtonMask = static_cast<u16>(info.ButtonMask | 1u);
    }
}

FEPackage* FEInterface::LoadFEngPackageReference(const void* data, const char*, FEPackage* parent) {
    return mpEngine != nullptr ? mpEngine->LoadInstancePackage(data, PackageDataSize(data), parent) : nullptr;
}

void FEInterface::UnloadFEngPackageReference(FEPackage* package) {
    if (mpEngine != nullptr) {
        mpEngine->UnloadPackage(package);
    }
}

// [SECTION] Pointer

void FEngButtonOverlap::Enter(FEObject* object) {
    // Growth doubles the room, 8 to 16 the first time. If the allocation fails the object is not
    // recorded and the existing list stays intact. The inline array is part of this object, so it
    // must never be freed.
    if (mCount == mCapacity) {
        const u32 capacity = mCapacity * 2;
        auto** grown = static_cast<FEObject**>(FEngMalloc(sizeof(FEObject*) * capacity));
        if (grown == nullptr) {
            return;
        }
        FEngMemCpy(grown, mpOverlaps, sizeof(FEObject*) * mCount);
        if (mpOverlaps != mInline) {
            FEngFree(mpOverlaps);
        }
        mpOverlaps = grown;
        mCapacity = capacity;
    }
    mpOverlaps[mCount++] = object;
}

void FEngButtonOverlap::Exit(FEObject* object) {
    for (u32 i = 0; i < mCount; ++i) {
        if (mpOverlaps[i] == object) {
            // Closing the gap keeps the order of entry, so Top is still the button entered last.
            // Only the first match goes, and an object not in the list changes nothing.
            FEngMemMove(&mpOverlaps[i], &mpOverlaps[i + 1], sizeof(FEObject*) * (mCount - i - 1));
            --mCount;
            return;
        }
    }
}

void FEngButtonOverlap::Clear() {
    if (mpOverlaps != mInline) {
        FEngFree(mpOverlaps);
    }
    mpOverlaps = mInline;
    mCapacity = kInline;
    mCount = 0;
}

// While this is false the pointer alone drives the buttons.
bool FEInterface::GetButtonEventsEnabled() { return !(mCurrentScreen != nullptr && mActivePointerOnScreen); }

FEObject* FEInterface::GetCurrentButton() const {
    const s32 active = GetActiveWiiPointer();
    if (!mActivePointerOnScreen) {
        return mCurrentScreen != nullptr ? mCurrentScreen->pCurrentButton : nullptr;
    }
    // The active index can lie outside the four controllers, which gives no button.
    return active >= 0 && active < static_cast<s32>(kControllers) ? mButtonOverlap[active].Top() : nullptr;
}

namespace {

// The controller of a mask's lowest bit; kControllers when it names none of the four.
u32 LowestController(u32 mask) {
    // A mask of 6 names controllers 1 and 2 and yields 1; bits above the fourth are ignored.
    for (u32 c = 0; c < FEInterface::kControllers; ++c) {
        if ((mask & (1u << c)) != 0) {
            return c;
        }
    }
    return FEInterface::kControllers;
}

}  // namespace

bool FEInterface::CurrentButtonChanged(FEPackage* package, FEObject* button, u32 mask) {
    const u32 c = LowestController(mask);
    // Packages other than the pointer's screen are refused, so the highlight stays within one
    // package, and an unchanged button queues no messages.
    if (c >= kControllers || package == nullptr || package != mCurrentScreen || mCurrentButton[c] == button) {
        return false;
    }
    FEngine* engine = package->pEnginePtr != nullptr ? package->pEnginePtr : mpEngine;
    if (FEObject* old = mCurrentButton[c]; old != nullptr && engine != nullptr) {
        // The old button's messages are queued before the new one's. Each change is sent twice: to
        // the button itself for its own responses, and as a special event with the button as
        // sender for the screen code.
        engine->QueueMessage(FEMSG_ButtonUnhighlight, nullptr, package, old, mask);
        engine->QueueMessage(FEMSG_ButtonUnhighlight, old, package, FETargetCode(FETARGET_SpecialEvent), mask);
    }
    mCurrentButton[c] = button;
    if (button != nullptr && engine != nullptr) {
        engine->QueueMessage(FEMSG_ButtonHighlight, nullptr, package, button, mask);
        engine->QueueMessage(FEMSG_ButtonHighlight, button, package, FETargetCode(FETARGET_SpecialEvent), mask);
    }
    return true;
}

void FEInterface::TrackPointer(u32 msg, FEObject* obj, u32 mask, FEPackage* package) {
    const u32 c = LowestController(mask);
    if (mCurrentScreen == nullptr || obj == nullptr || (obj->Flags & FEOBJ_Button) == 0 || c >= kControllers) {
        return;
    }
    FEngButtonOverlap& overlap = mButtonOverlap[c];
    // The list is updated before its top is read below, so leaving the upper of two overlapping
    // buttons hands the highlight to the lower one.
    if (msg == FEMSG_MouseEnter) {
        overlap.Enter(obj);
    } else if (msg == FEMSG_MouseExit) {
        overlap.Exit(obj);
    } else if (msg == FEMSG_MouseLeftPressed && obj == overlap.Top() && obj->FindResponse(FEMSG_ButtonPressed) != nullptr &&
               mpEngine != nullptr) {
        // A pointer click presses the button as the accept button would.
        mpEngine->QueueMessage(FEMSG_ButtonPressed, nullptr, package, obj, mask);
        mpEngine->QueueMessage(FEMSG_ButtonPressed, obj, package, FETargetCode(FETARGET_SpecialEvent), 0);
    }
    const s32 active = GetActiveWiiPointer();
    FEObject* pointed = overlap.Top();
    // While the active pointer is off the screen, the highlight follows the screen's current
    // button and not what is left in the overlap list.
    if (static_cast<s32>(c) == active && !mActivePointerOnScreen) {
        pointed = mCurrentScreen->pCurrentButton;
    }
    // Rumble comes only with a real change of highlight, not with every enter or exit.
    if ((msg == FEMSG_MouseEnter || msg == FEMSG_MouseExit) && CurrentButtonChanged(package, pointed, mask)) {
        InputManager::DoRumble(static_cast<s32>(c), 0.04f, 0.45f, false);
    }
    // All four controllers can highlight buttons, but only the active one moves the package's
    // current button.
    if (pointed != nullptr && static_cast<s32>(c) == active && mActivePointerOnScreen && package != nullptr &&
        pointed != package->pCurrentButton) {
        package->SetCurrentButton(pointed, false, true);
    }
}

bool FEInterface::DoesPointTouchObject(float x, float y, FEObject* object, FEPackage* package) {
    if (object == nullptr || (object->Flags & 1u) != 0 || object->GetObjData() == nullptr) {
        return false;
    }
    const FEObjData& data = *object->GetObjData();
    float w = data.Size.x;
    float h = data.Size.y;
    // Size acts as a scale on containers, so the extent comes from inside: the first child of a
    // group, or the ButtonExtents image of an instance. A scale of 2 over an image 100 wide gives
    // 200.
    if (object->Type == FE_Group) {
        const FEObject* first = static_cast<FEGroup*>(object)->Children.GetFirst();
        if (first != nullptr && first->GetObjData() != nullptr) {
            w *= first->GetObjData()->Size.x;
            h *= first->GetObjData()->Size.y;
        }
    } else if (object->Type == FE_Instance && object->Handle != 0) {
        const FEPackage* inner = static_cast<FEInstance*>(object)->pPackage;
        FEngFindObjectCallback find(FE_Image, FEHashUpper("ButtonExtents"));
        if (inner != nullptr) {
            inner->ForAllObjects(find);
        }
        const FEObjData* extents = find.result != nullptr ? find.result->GetObjData() : nullptr;
        w *= extents != nullptr ? extents->Size.x : data.Size.x;
        h *= extents != nullptr ? extents->Size.y : data.Size.y;
    }
    if (!mbDisableButtonScaling) {
        // The current button's larger area makes the selection stick where neighbours overlap: at
        // a width of 100 it reaches 87.5 to each side, against 55 for the others.
        const float grow = package != nullptr && object == package->pCurrentButton ? cButtonSizeIncreaseSelected
                                                                                  : cButtonSizeIncreaseUnSelected;
        w *= grow;
        h *= grow;
    }
    // A mirrored object has a negative size, which would turn the range below inside out and never
    // match.
    w = FEngAbs(w) * 0.5f;
    h = FEngAbs(h) * 0.5f;
    u16 context = object->RenderContext;
    // The same rule as in RenderObject, so the hit test uses the context the object was drawn in.
    if (context == 0) {
        const FEngPackageHandle* handle = GetPackageHandle(package);
        context = handle != nullptr ? static_cast<u16>(handle->RenderContext) : 0;
    }
    FEMatrix4 m;
    if (!GetContextTransform(context, m)) {
        m.Identify();
    }
    const cMatrix toUi(cVector(m.m11, m.m12, m.m13, m.m14), cVector(m.m21, m.m22, m.m23, m.m24),
                       cVector(m.m31, m.m32, m.m33, m.m34), cVector(m.m41, m.m42, m.m43, m.m44));
    // Taking the point back through the inverse context transform lets the test compare with the
    // object's own position, even inside moved or scaled groups. The comparison is strict, so a
    // point on the edge is outside and an object of zero size is never hit.
    const cVector local = toUi.Invert4x3().Apply(cVector(x, y, 0.0f, 1.0f));
    return local.x > data.Pos.x - w && local.x < data.Pos.x + w && local.y > data.Pos.y - h && local.y < data.Pos.y + h;
}

bool FEInterface::SetButtonScaling(bool disable) {
    // The old setting is returned so that a caller can put it back afterwards.
    const bool previous = mbDisableButtonScaling;
    mbDisableButtonScaling = disable;
    return previous;
}

s32 FEInterface::GetActiveWiiPointer() const {
    // A pointer chosen explicitly takes precedence over the input manager's active controller.
    return mCustomActiveWiiPointer ? mActiveWiiPointer : static_cast<s32>(InputManager::GetActiveControllerIndex());
}
