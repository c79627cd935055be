#pragma once
// Screen holders on the UI manager's package stack. A GUIScreen holds at most one screen: its code
// object (a cFeBase class built in the UI heap) on the package pushed for it at the holder's layer.
// Replacing or destroying a screen destroys the code object first and unloads its package after, so
// the engine never reaches destroyed code. Also the embedded sub-screen bound to an instance object of
// a parent package, and the TV screen whose element drives the package its instance already shows.
// Main thread only.
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/cFeBase.h"
#include "platform/types.h"

// The screens entered, in order: each a trace line and an entry "<code class> (<package file>)". The
// list keeps the first kMaxEntries; later ones are only counted.
namespace GUIScreenLog {
constexpr std::size_t kMaxEntries = 256;
void Entered(const char* codeClass, const char* package);
const std::vector<std::string>& Entries();
// Screens entered beyond the kept entries.
u32 Dropped();
void Clear();
}  // namespace GUIScreenLog

// The name of a screen's code class, as written in the source.
template <typename T>
const char* GUIScreenClassName() {
    const std::string_view text = __PRETTY_FUNCTION__;
    static const std::string name = [text] {
        const std::size_t from = text.find("T = ");
        if (from == std::string_view::npos) {
            return std::string("?");
        }
        const std::size_t to = text.find_first_of(";]", from);
        return std::string(text.substr(from + 4, to == std::string_view::npos ? std::string_view::npos : to - from - 4));
    }();
    return name.c_str();
}

// Pushes the named package with the mask, error-screen flag and priority, and builds T on it (on a
// null package when the package could not be pushed). Null, pushing nothing, when the UI heap has no
// room for T.
template <typename T>
T* PushGUIPackage(const PackageIdentifier<T>& id, u32 controlMask, bool errorScreen, s32 layer) {
    void* memory = FEngMalloc(sizeof(T));
    if (memory == nullptr) {
        return nullptr;
    }
    FEPackage* package = gFEngManager.PushPackage(id.name, controlMask, errorScreen, layer);
    GUIScreenLog::Entered(GUIScreenClassName<T>(), id.name);
    return new (memory) T(package);
}

class GUIScreen {
public:
    explicit GUIScreen(u32 layer) : m_Layer(layer) {}
    ~GUIScreen() { Destroy(); }
    GUIScreen(const GUIScreen&) = delete;
    GUIScreen& operator=(const GUIScreen&) = delete;

    // Replaces the screen by a T on the named package, pushed with the UI controller's mask and the
    // current error-screen mode; the new screen, or null when the UI heap had no room.
    template <typename T>
    T* SetPackage(const PackageIdentifier<T>& id) {
        return SetPackage(id, GetGUIActiveControlMask(), GetGUIIsErrorScreenMode());
    }
    // The same with the mask and error-screen flag given.
    template <typename T>
    T* SetPackage(const PackageIdentifier<T>& id, u32 controlMask, bool errorScreen) {
        Destroy();
        T* screen = PushGUIPackage(id, controlMask, errorScreen, static_cast<s32>(m_Layer));
        m_Package = screen;
        ++m_Shown;
        return screen;
    }

    // Destroys the screen object, then unloads its package. m_Package is left as it was: callers
    // store the next screen or null at once.
    void Destroy();
    // Destroys the screen and leaves the holder empty.
    void Clear() {
        Destroy();
        m_Package = nullptr;
    }

    cFeBase* m_Package = nullptr;
    u32 m_Layer;
    // Counts the screens set: a new screen may lie where a destroyed one was, so its address alone
    // does not tell that the screen is still the one set.
    u32 m_Shown = 0;
};

namespace GUIScreenStack {
// The flows' current screen holder, at layer 1.
extern GUIScreen& m_Screen;
}  // namespace GUIScreenStack

GUIScreen* GetCurrentGUIScreen();

// An embedded sub-screen: the instance object of a parent package plus the code object T driving the
// instance's package. T is a cFeBase class.
template <typename T>
class GUIPackageGeneric : public GUIInstance, public T {
public:
    GUIPackageGeneric() : GUIInstance(), T(nullptr) {}
    // Binds the identifier's package into the instance (a null name keeps what the instance shows)
    // and builds T on the instance's package (null when it shows none).
    GUIPackageGeneric(FEPackage* parent, u32 nameHash, const PackageIdentifier<T>& id)
        : GUIInstance(parent, nameHash, id.name), T(GUIInstance::GetFEPackage()) {}
    // T detaches from its package; the instance keeps its package loaded.
    ~GUIPackageGeneric() override = default;

    // Swaps the instance to the identifier's package and builds T again on it, even when it already
    // showed that package (an unknown name leaves the instance showing nothing, T on no package; a
    // null name keeps what it shows). Without an instance object T is rebuilt on no package.
    void SetPackage(const PackageIdentifier<T>& id) {
        FEPackage* parent = GetParentPackage();
        const u32 nameHash = object != nullptr ? object->NameHash : 0;
        std::destroy_at(this);
        std::construct_at(this, parent, nameHash, id);
    }
};

// A TV screen: a cFeBase on the pushed package whose element E drives the package that the instance
// object "Element" already shows.
template <typename E>
class cFeGenericTvScreen : public cFeBase {
public:
    static constexpr u32 kElementHash = 0x89849EC9;  // FEHashUpper("Element")

    explicit cFeGenericTvScreen(FEPackage* package)
        : cFeBase(package), m_Element(package, kElementHash, PackageIdentifier<E>(nullptr)) {}

    GUIPackageGeneric<E> m_Element;
};
