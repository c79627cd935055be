#pragma once
// Handles on single objects of a loaded UI package, found once by type and name hash: the first match
// of the package's walk (its objects in list order, a group before its children). A handle owns
// nothing in the package; a handle whose object was not found holds null and every call on it does
// nothing. Also the shared package reference and the object callbacks that retime or recolour the
// scripts objects run on a message. Main thread only.
#include <cstdint>
#include <new>

#include "FEngModule/FEng/FEObject.h"
#include "FEngModule/FEng/FEPackage.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/FEngIntegration/FEInterface.h"
#include "Frontend/GuiComponents.h"
#include "platform/types.h"

// The first object of the type with the name hash, in walk order; null for a null package.
FEObject* FindGUIObject(const FEPackage* package, u32 type, u32 nameHash);

// The script the object runs on a message: its response to the message must be exactly one
// run-script command. Null otherwise.
FEScript* FindScriptRunOnMessage(const FEObject* object, u32 message);

class GUIObject {
public:
    GUIObject() = default;
    GUIObject(FEPackage* package, u32 type, u32 nameHash) : object(FindGUIObject(package, type, nameHash)) {}
    virtual ~GUIObject() = default;

    bool IsValid() const { return object != nullptr; }

    FEObject* object = nullptr;
};

class GUIString : public GUIObject {
public:
    GUIString() = default;
    GUIString(FEPackage* package, u32 nameHash) : GUIObject(package, FE_String, nameHash) {}
    FEString* GetFEString() const { return static_cast<FEString*>(object); }
    // False for a missing string and for a fixed one (Format bit 0x80), which keeps its package text.
    bool IsChangeable() const { return object != nullptr && (GetFEString()->Format & kGUITextFixed) == 0; }
    // The label from the text, with the arguments kept for labels (then forgotten).
    void SetStringId(GUIStringId id) const;
};

class GUIImage : public GUIObject {
public:
    GUIImage() = default;
    GUIImage(FEPackage* package, u32 nameHash) : GUIObject(package, FE_Image, nameHash) {}
};

struct GUIImageHandle {
    FEngImageHandle handle;
};

// An image object that draws whatever image its handle holds: the object's Handle points at
// m_ImageHandle for as long as this object lives. Not copyable, since the object keeps its address.
class GUIImageReplace : public GUIImage {
public:
    GUIImageReplace() { m_ImageHandle.handle = RegisterGUIImage(""); }
    GUIImageReplace(FEPackage* package, u32 nameHash);
    ~GUIImageReplace() override;
    GUIImageReplace(const GUIImageReplace&) = delete;
    GUIImageReplace& operator=(const GUIImageReplace&) = delete;

    GUIImageHandle m_ImageHandle;
};

// A model object; its Handle holds the model it draws.
class GUIModel : public GUIObject {
public:
    GUIModel() = default;
    GUIModel(FEPackage* package, u32 nameHash) : GUIObject(package, FE_Model, nameHash) {}
};

class GUIGroup : public GUIObject {
public:
    GUIGroup() = default;
    GUIGroup(FEPackage* package, u32 nameHash) : GUIObject(package, FE_Group, nameHash) {}
};

// An instance object; its package is the one it shows.
class GUIInstance : public GUIObject {
public:
    GUIInstance() = default;
    GUIInstance(FEPackage* parent, u32 nameHash) : GUIObject(parent, FE_Instance, nameHash) {}
    // With a package name, the named package is bound into the instance in place of what it showed
    // (an empty name, or one without loaded data, leaves it showing nothing); a null name binds nothing.
    GUIInstance(FEPackage* parent, u32 nameHash, const char* packageName);
    // The instance's package while it shows package data, else null.
    FEPackage* GetFEPackage() const;
    // The package the instance object belongs to; null without an object.
    FEPackage* GetParentPackage() const;
};

// The package shown by a package-reference image of the parent package.
class GUIPackageRef {
public:
    GUIPackageRef() = default;
    GUIPackageRef(FEPackage* parent, u32 nameHash);
    FEPackage* GetFEPackage() const { return package; }

    FEPackage* package = nullptr;
};

// Builds each element of [first, last) from the package and the next hash; the position after the
// last hash used.
template <typename T>
const u32* ConstructGUIObjectArray(FEPackage* package, T* first, T* last, const u32* hashes) {
    for (T* element = first; element != last; ++element, ++hashes) {
        *element = T(package, *hashes);
    }
    return hashes;
}

// The replaceable images are rebuilt in place, each giving back the image of its default construction.
inline const u32* ConstructGUIObjectArray(FEPackage* package, GUIImageReplace* first, GUIImageReplace* last,
                                          const u32* hashes) {
    for (GUIImageReplace* element = first; element != last; ++element, ++hashes) {
        element->~GUIImageReplace();
        new (element) GUIImageReplace(package, *hashes);
    }
    return hashes;
}

// A code object of class T (built on a package) shared by every copy of the handle; the last handle to
// go destroys it. Copies raise the count, so no copy destroys the object under another.
template <typename T>
class GUIPackageRefGeneric {
public:
    struct PackageRef : T {
        explicit PackageRef(FEPackage* p) : T(p) {}
        u32 count = 1;
    };

    GUIPackageRefGeneric() = default;
    explicit GUIPackageRefGeneric(PackageRef* ref) : package(ref) {}
    GUIPackageRefGeneric(const GUIPackageRefGeneric& other) : package(other.package) { Retain(); }
    GUIPackageRefGeneric& operator=(const GUIPackageRefGeneric& other) {
        if (other.package != package) {
            PackageRef* old = package;
            package = other.package;
            Retain();
            Release(old);
        }
        return *this;
    }
    ~GUIPackageRefGeneric() { Release(package); }

    // A new code object on the package with one reference; null for a null package or when the UI
    // heap is out of memory.
    static PackageRef* CreatePackageCode(FEPackage* p) {
        if (p == nullptr) {
            return nullptr;
        }
        void* memory = FEngMalloc(sizeof(PackageRef));
        return memory != nullptr ? new (memory) PackageRef(p) : nullptr;
    }

    T* Get() const { return package; }
    T* operator->() const { return package; }

    PackageRef* package = nullptr;

private:
    void Retain() {
        if (package != nullptr) {
            ++package->count;
        }
    }
    static void Release(PackageRef* ref) {
        if (ref != nullptr && --ref->count == 0) {
            ref->~PackageRef();
            FEngFree(ref);
        }
    }
};

// Holds the script an object runs on the message at the given time.
class FEngSetScriptTimeCallback : public FEObjectCallback {
public:
    FEngSetScriptTimeCallback(u32 message, s32 scriptTime) : identifier(message), time(scriptTime) {}
    bool Callback(FEObject* object) override;

    u32 identifier;
    s32 time;
};

// Recolours the script an object runs on the message, for objects whose colours may be changed (flag
// 0x40000): a gradient string (flag 0x20) gets the top colour on its colour track and the bottom one
// on its gradient track, any other object the colour. The shared scripts keep their keys; the
// object's own colour changes too when the script is current or the object has no other.
class FEngSetScriptColourCallback : public FEObjectCallback {
public:
    FEngSetScriptColourCallback(u32 message, const GUIStringColour& c) : identifier(message), colour(c) {}
    bool Callback(FEObject* object) override;

    u32 identifier;
    const GUIStringColour& colour;
};

// [Script edits] Tracks are found by the data-block offset they animate.
// The position key at the script's end gets the position.
void SetFEngScriptEndPosition(FEObject* object, u32 message, const FEVector3& position);
// Re-times the scroll track for a new distance at the same speed; the new end value, or 0 when the
// script, its keys or its speed are missing.
f32 SetFEngScriptScrollWidth(FEObject* object, u32 message, f32 width);
// Moves the scroll track to start at x, keeping its distance.
void SetFEngScriptScrollInitialOffset(FEObject* object, u32 message, f32 x);
