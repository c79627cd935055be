/*
 * Keeps the listener's state and passes it to the runtime, all four vectors in one call after each
 * change. While there is no player the values are just stored, and the next Send with a player
 * delivers them.
 */
#include "services/ListenerHandler.h"

#include "Engine/SystemCommand/SysCommand.h"
#include "VorskMain.h"

namespace audio {

namespace {

VorskRT::TbSoundPosition ToRuntime(const Position3D& p) { return {p.mx, p.my, p.mz}; }

}  // namespace

bool ListenerHandler::Init() {
    mPosition = {0.0f, 0.0f, 0.0f};
    mFront = {0.0f, 0.0f, 1.0f};
    mUp = {0.0f, 1.0f, 0.0f};
    mVelocity = {0.0f, 0.0f, 0.0f};
    Send();
    return true;
}

void ListenerHandler::Send() {
    if (VorskRT::VorskPlayer* player = VorskRT::gVorskMain.GetVorskPlayer()) {
        player->SetListenerOrientation(0, 1, ToRuntime(mPosition), ToRuntime(mFront), ToRuntime(mUp), ToRuntime(mVelocity));
    }
}

void ListenerHandler::SetPosition(f32 x, f32 y, f32 z) {
    mPosition = {x, y, z};
    Send();
}

void ListenerHandler::SetFront(f32 x, f32 y, f32 z) {
    mFront = {x, y, z};
    Send();
}

void ListenerHandler::SetUp(f32 x, f32 y, f32 z) {
    mUp = {x, y, z};
    Send();
}

void ListenerHandler::SetGameUnitsInMeters(f32 metres) {
    // The scale is not stored here and goes as a system command, so a change of it does not resend
    // the listener.
    VorskRT::gVorskMain.SystemCommand(VorskRT::TbSysCommand::SetDistanceMapping(metres));
}

}  // namespace audio
