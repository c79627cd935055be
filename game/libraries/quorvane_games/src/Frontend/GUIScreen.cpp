#include "Frontend/GUIScreen.h"

#include "Common/PlatformTrace.h"

void GUIScreen::Destroy() {
    if (m_Package == nullptr) {
        return;
    }
    FEPackage* package = m_Package->GetPackage();
    // The block starts at the most derived object, which a base pointer need not.
    void* block = dynamic_cast<void*>(m_Package);
    m_Package->~cFeBase();
    FEngFree(block);
    gFEngManager.UnloadPackage(package);
}

namespace {
// The holder is never destroyed at exit: the UI manager and its heap may already be gone by then.
alignas(GUIScreen) unsigned char gScreenStorage[sizeof(GUIScreen)];
}  // namespace

namespace GUIScreenStack {
GUIScreen& m_Screen = *new (gScreenStorage) GUIScreen(1);
}  // namespace GUIScreenStack

GUIScreen* GetCurrentGUIScreen() { return &GUIScreenStack::m_Screen; }

namespace GUIScreenLog {

namespace {
std::vector<std::string>& Log() {
    static std::vector<std::string> entries;
    return entries;
}
u32 gDropped = 0;
}  // namespace

void Entered(const char* codeClass, const char* package) {
    const char* file = package != nullptr ? package : "(none)";
    PlatformTrace("GUIScreen: entered %s on %s\n", codeClass, file);
    if (Log().size() < kMaxEntries) {
        Log().push_back(std::string(codeClass) + " (" + file + ")");
    } else {
        ++gDropped;
    }
}

const std::vector<std::string>& Entries() { return Log(); }

u32 Dropped() { return gDropped; }

void Clear() {
    Log().clear();
    gDropped = 0;
}

}  // namespace GUIScreenLog
