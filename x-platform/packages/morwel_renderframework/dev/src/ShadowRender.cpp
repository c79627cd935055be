#include "ShadowRender.h"

ShadowRender ShadowRender::Singleton;

void ShadowRender::BeginFrame() {
    Singleton.shadow_count = 0;
    ++Singleton.frames_begun;
}
