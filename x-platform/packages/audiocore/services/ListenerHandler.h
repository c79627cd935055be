#pragma once
// The one listener through which the sound runtime places 3-D sounds: position, front, up and velocity,
// sent whole to the runtime's listener 0 whenever one changes, and the scale of game units to metres.
// Main thread only.
#include "platform/types.h"
#include "services/AudioObjects.h"

namespace audio {

class ListenerHandler {
public:
    ListenerHandler() = default;
    ~ListenerHandler() { DeInit(); }
    ListenerHandler(const ListenerHandler&) = delete;
    ListenerHandler& operator=(const ListenerHandler&) = delete;

    // At the origin, facing +z with +y up, still; sent at once.
    bool Init();
    bool DeInit() { return true; }
    void SetPosition(f32 x, f32 y, f32 z);
    void SetFront(f32 x, f32 y, f32 z);
    void SetUp(f32 x, f32 y, f32 z);
    // How many metres one game unit is.
    void SetGameUnitsInMeters(f32 metres);

    const Position3D& GetPosition() const { return mPosition; }
    const Position3D& GetFront() const { return mFront; }
    const Position3D& GetUp() const { return mUp; }

private:
    void Send();

    Position3D mPosition;
    Position3D mFront;
    Position3D mUp;
    Position3D mVelocity;
};

}  // namespace audio
