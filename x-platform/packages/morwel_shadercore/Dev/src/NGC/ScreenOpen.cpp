#include "NGC/Scene.h"
#include "NGC/Screen.h"
#include "platform/sc.h"

// No frame buffers or video modes to set up on this host: the screen is its size, television system
// and aspect, which the rest of the system reads.
void Screen::Open(u32 width, u32 height, u32, u32, eTvSystemType tvMode, bool, bool, s16, bool,
                  Zeph::Allocator::ITaggedAllocator*) {
    current_ScreenWidth = static_cast<u16>(width);
    current_ScreenHeight = static_cast<u16>(height);
    if (tvMode == eTVSYSTEM_PAL && SCGetEuRgb60Mode() == 0) {
        m_TVSystemType = 0;
        m_TVSystemRefreshRate = 50.0f;
    } else if (tvMode == eTVSYSTEM_PAL) {
        m_TVSystemType = 2;
        m_TVSystemRefreshRate = 59.94f;
    } else {
        m_TVSystemType = 1;
        m_TVSystemRefreshRate = 59.94f;
    }
    m_TVAspectType = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9 ? eTVASPECT_16_9 : eTVASPECT_4_3;
    Scene::init = true;
}
