#pragma once
// A seat of the block-tower game: its lives, score, time left and games won, its button questions, and
// a ring of recorded input frames that a network seat would replay (nothing in the game records any).
// Main thread only.
#include "QuorvanePlayer.h"
#include "platform/types.h"

class Torrel;
class TorrelPlayer;

class TorrelInputBuffer {
public:
    // One controller sample with two checksums of the tower.
    struct Frame {
        float mRightStickX = 0.0f, mRightStickY = 0.0f;
        float mLeftStickX = 0.0f, mLeftStickY = 0.0f;
        bool mDPadUpPressed = false, mDPadDownPressed = false, mDPadLeftPressed = false, mDPadRightPressed = false;
        bool mButton1State = false, mButton1Changed = false;
        u32 mPositionChecksum = 0;
        u32 mOrientationChecksum = 0;
        u32 mFrameCount = 0;

        // The input record rebuilt from the frame (zeroed first); the tower's checksums are made but
        // nothing compares them, so a replayed frame is taken as it is.
        void ToPlayerInput(sQuorvaneGameInput& input, Torrel* game) const;
        // Sums over the 54 blocks' translations and orientations, each component x 10000 converted as the
        // console converts a float to an unsigned word; the sums wrap.
        static void CalculateCheckSum(Torrel* game, u32& position, u32& orientation);
    };
    static constexpr u32 kFramesPerPacket = 4;
    static constexpr u32 kPackets = 100;
    struct Packet {
        Frame mFrame[kFramesPerPacket];
    };
    struct RingBuffer {
        Packet mPacket[kPackets];
        u32 mHeadPacket = 0;
        u32 mTailPacket = 0;
        s32 mFrameIndex = 0;
    };

    TorrelInputBuffer() { Reset(); }
    void Reset() {
        Clear();
        mFrameCount = 0;
    }
    void Clear() { mRingBuffer.mHeadPacket = mRingBuffer.mTailPacket = 0, mRingBuffer.mFrameIndex = 0; }
    bool IsEmpty() const { return mRingBuffer.mHeadPacket == mRingBuffer.mTailPacket; }
    // The head frame, then the head moves on a frame (a packet every four, wrapping after 100 packets).
    const Frame& Take();

    RingBuffer mRingBuffer;
    TorrelPlayer* mOwner = nullptr;
    u32 mFrameCount = 0;
};

class TorrelPlayer : public QuorvanePlayer {
public:
    void Init(EPlayerType type, s32 controller, NetworkPlayer* networkPlayer) override;
    void UpdateNetworkInput() override;
    void Update() { UpdateInput(); }

    void OnEndTurn() { m_ProcessingNetworkInput = false; }
    bool IsReadyToProcessInput() const { return true; }
    bool WaitForNextTurn();

    bool PrimaryButtonPressed() const;
    bool TapButtonPressed() const { return PrimaryButtonPressed(); }
    bool TapButtonReleased() const;
    bool PrimaryButtonHeld() const;
    bool GrabButtonPressed() const { return PrimaryButtonPressed(); }
    bool GrabButtonHeld() const { return PrimaryButtonHeld(); }
    bool CameraButtonHeld() const;
    // A logical input of the shell's mapping held in this step.
    bool LogicalButtonHeld(u32 logical) const;

    bool IsAlive() const { return m_NumLives >= 1; }

    TorrelInputBuffer mInputBuffer;
    bool m_ProcessingNetworkInput = false;
    s32 m_NumLives = 1;
    s32 m_Score = 0;
    float m_TimeRemaining = 0.0f;
    s32 m_GamesWon = 0;
    Torrel* m_pGame = nullptr;  // for the replay's checksums
};
