#pragma once
// The game's one entry point for full-screen fades: to and from black or a colour over a time in
// seconds, forwarded to the render framework's fade pass. The command-line option "nofade" switches
// every fade off. It also sets the strength of the render framework's motion blur, which the
// command-line option "motionblur=<strength>" gives. A level service: it exists while a level's
// services do.
#include "Common/Singleton.h"
#include "platform/types.h"

class EnvironmentManager : public BasicSingleton<EnvironmentManager> {
public:
    EnvironmentManager() = default;
    virtual ~EnvironmentManager() = default;

    // Reads "nofade" and "motionblur" from the command line.
    void Initialise();
    void Deinitialise() {}

    void FadeToBlack(float seconds);
    void FadeFromBlack(float seconds);
    // Only the colour's low 24 bits (0xRRGGBB) are used.
    void FadeToColour(float seconds, u32 colour);
    void FadeFromColour(float seconds, u32 colour);

    // The fade pass's own state, whether or not fades are switched off.
    bool IsFadeActive() const;
    bool IsFadeTransitioning() const;

    // The motion blur's strength over full views: 0 off, 1 and more full. A value that is not a number
    // of 0 or more switches it off.
    void SetMotionBlur(float strength);

    bool mFadeDisabled = false;

private:
    void Request(u32 direction, float seconds, u32 colour) const;
};
