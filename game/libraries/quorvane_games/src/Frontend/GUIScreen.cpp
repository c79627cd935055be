#include "Frontend/GUIScreen.h"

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
