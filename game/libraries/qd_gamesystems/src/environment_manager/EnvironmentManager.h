#pragma once
// The game's one entry point for full-screen fades: to and from black or a colour over a time in
// seconds, forwarded to the render framework's fade pass. The command-line option "nofade" switches
// every fade off. A level service: it exists while a level's services do.
#include "Common/Singleton.h"
#include "platform/types.h"

class EnvironmentManager : public BasicSingleton<EnvironmentManager> {
public:
    EnvironmentManager() = default;
    virtual ~EnvironmentManager() = default;

    // Reads "nofade" from the command line.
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

    bool mFadeDisabled = false;

private:
    void Request(u32 direction, float seconds, u32 colour) const;
};
