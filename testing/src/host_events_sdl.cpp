/*
 * Reports host events as available and turns left-button presses and releases into events on SDL's
 * queue.
 */
#include "testing/host_events.h"

#include <SDL.h>

namespace Testing {

bool HostEventsAvailable() { return true; }

void PushHostMouseButton(s32 x, s32 y, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

}  // namespace Testing
