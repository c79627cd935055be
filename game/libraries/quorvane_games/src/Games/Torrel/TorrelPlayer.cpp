/*
 * Rebuilds a seat's input record from frames held in a ring and answers button questions from that
 * record. WaitForNextTurn opens a gate, UpdateNetworkInput then plays back one frame per call
 * while the ring has some, and OnEndTurn closes the gate again. Writing and reading both go
 * through aInputMappings, so the button questions work the same on a replayed frame.
 */
#include "Games/Torrel/TorrelPlayer.h"

#include <cstring>

#include "Games/GameTime.h"
#include "Games/Torrel/Torrel.h"
#include "Maths/cQuat.h"

namespace {

// Logical buttons of the game, through the shell's mapping.
constexpr u32 kLogicalDPadUp = 6;
constexpr u32 kLogicalButton1 = 10;
constexpr u32 kLogicalButton2 = 11;

const sQuorvaneGameButton& Button(const sQuorvaneGameInput& input, u32 logical) {
    return input.aButtons[aInputMappings[logical]];
}

}  // namespace

// The caller must test IsEmpty first, as nothing here does. The result refers into the ring itself
// and is not a copy. From packet 99, frame 3, the index wraps to 0 and the head goes back to
// packet 0.
const TorrelInputBuffer::Frame& TorrelInputBuffer::Take() {
    RingBuffer& ring = mRingBuffer;
    const Frame& frame = ring.mPacket[ring.mHeadPacket].mFrame[ring.mFrameIndex];
    if (++ring.mFrameIndex >= static_cast<s32>(kFramesPerPacket)) {
        ring.mFrameIndex = 0;
        ring.mHeadPacket = ring.mHeadPacket + 1 >= kPackets ? 0 : ring.mHeadPacket + 1;
    }
    return frame;
}

void TorrelInputBuffer::Frame::CalculateCheckSum(Torrel* game, u32& position, u32& orientation) {
    position = 0;
    orientation = 0;
    if (game == nullptr) {
        return;
    }
    for (s32 id = 0; id < Torrel::kNumBlocks; ++id) {
        const TorrelBlock* block = game->GetTorrelBlock(id);
        const Hybrid* entity = block != nullptr ? block->GetHybrid() : nullptr;
        if (entity == nullptr) {
            continue;
        }
        const cMatrix& m = entity->mPosition;
        // A coordinate of 1.5 adds 15000, so differences below about 0.0001 are lost.
        position += Games::SaturatingU32(m.wa.x * 10000.0f) + Games::SaturatingU32(m.wa.y * 10000.0f) +
                    Games::SaturatingU32(m.wa.z * 10000.0f);
        cQuat q;
        q.FromMatrix(m);
        orientation += Games::SaturatingU32(q.x * 10000.0f) + Games::SaturatingU32(q.y * 10000.0f) +
                       Games::SaturatingU32(q.z * 10000.0f) + Games::SaturatingU32(q.w * 10000.0f);
    }
}

void TorrelInputBuffer::Frame::ToPlayerInput(sQuorvaneGameInput& input, Torrel* game) const {
    // Zeroing comes first so that buttons the frame does not carry read as up.
    std::memset(&input, 0, sizeof input);
    input.RightStickX = mRightStickX;
    input.RightStickY = mRightStickY;
    input.LeftStickX = mLeftStickX;
    input.LeftStickY = mLeftStickY;
    // The order must follow the logical numbers from 6: up 6, down 7, left 8, right 9.
    const bool pads[4] = {mDPadUpPressed, mDPadDownPressed, mDPadLeftPressed, mDPadRightPressed};
    for (u32 k = 0; k < 4; ++k) {
        if (pads[k]) {
            input.aButtons[aInputMappings[kLogicalDPadUp + k]].Set(true, true);
        }
    }
    input.aButtons[aInputMappings[kLogicalButton1]].Set(mButton1State, mButton1Changed);
    u32 position = 0;
    u32 orientation = 0;
    CalculateCheckSum(game, position, orientation);
}

void TorrelPlayer::Init(EPlayerType type, s32 controller, NetworkPlayer* networkPlayer) {
    QuorvanePlayer::Init(type, controller, networkPlayer);
    mInputBuffer.mOwner = this;
    m_ProcessingNetworkInput = false;
    m_Score = 0;
    m_TimeRemaining = 0.0f;
    m_GamesWon = 0;
    m_NumLives = 1;
}

bool TorrelPlayer::WaitForNextTurn() {
    if (!IsReadyToProcessInput()) {
        return false;
    }
    m_ProcessingNetworkInput = true;
    return true;
}

// With the gate closed or the ring empty, m_Input keeps what it held before.
void TorrelPlayer::UpdateNetworkInput() {
    if (!m_ProcessingNetworkInput || mInputBuffer.IsEmpty()) {
        return;
    }
    ++mInputBuffer.mFrameCount;
    mInputBuffer.Take().ToPlayerInput(m_Input, m_pGame);
}

bool TorrelPlayer::PrimaryButtonPressed() const { return Button(m_Input, kLogicalButton1).Pressed(); }
bool TorrelPlayer::TapButtonReleased() const { return Button(m_Input, kLogicalButton1).Released(); }
bool TorrelPlayer::PrimaryButtonHeld() const { return Button(m_Input, kLogicalButton1).State(); }
bool TorrelPlayer::CameraButtonHeld() const { return Button(m_Input, kLogicalButton2).State(); }
// The range test must stay on the left, because it keeps a bad number from indexing the mapping.
bool TorrelPlayer::LogicalButtonHeld(u32 logical) const { return logical < 16u && Button(m_Input, logical).State(); }
