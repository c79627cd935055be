/*
 * Supplies the default behaviour of a 2D screen: activation is counted and accepted, processing
 * and both render layers answer true only for a non-null, active screen, and the shared objects
 * are torn down before the debug font, the reverse of their set-up.
 */
#include "presentation/frontend_screen_implementation/ScreenImplementation.h"

#include "presentation/frontend2D/Manager2D.h"

namespace FE {

PlayScreenImplementation gPlayScreenImp;

bool IScreenImplementation::Activate(Screen*) {
    ++ms_ScreenActivationIndex;
    return true;
}

bool IScreenImplementation::Process(Screen* screen) { return screen != nullptr && screen->m_bActive; }
bool IScreenImplementation::RenderLayer0(Screen* screen) { return screen != nullptr && screen->m_bActive; }
bool IScreenImplementation::RenderLayer1(Screen* screen) { return screen != nullptr && screen->m_bActive; }

bool IScreenImplementation::PostInitialise() {
    Manager2D::LoadDebugFont();
    gSharedObjects.Initialise();
    return true;
}

bool IScreenImplementation::PostDeInitialise() {
    gSharedObjects.DeInitialise();
    Manager2D::UnloadDebugFont();
    return true;
}

}  // namespace FE
