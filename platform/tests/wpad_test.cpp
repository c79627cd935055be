// The remote library: connection callbacks, processed reads, raw statuses, motors, pointer camera.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/input_script.h"
#include "platform/kpad.h"
#include "platform/os.h"
#include "platform/pad.h"
#include "platform/si.h"
#include "platform/wpad.h"
#include "testing/scripted_remote.h"

namespace {

struct Event {
    s32 chan;
    s32 value;
};
std::vector<Event> gConnects;
std::vector<Event> gExtensions;

void OnConnect(s32 chan, s32 result) { gConnects.push_back({chan, result}); }
void OnExtension(s32 chan, s32 kind) { gExtensions.push_back({chan, kind}); }

class RemoteLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::ResetRemotes();
        gConnects.clear();
        gExtensions.clear();
    }
    void TearDown() override { Platform::ResetRemotes(); }

    static Platform::RemoteSample Sample(u16 buttons) {
        Platform::RemoteSample sample;
        sample.buttons = buttons;
        return sample;
    }
};

// Without a source no remote is ever there; status queries answer at once.
TEST_F(RemoteLibrary, NoRemoteByDefault) {
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_SETUP);
    Platform::PumpRemoteInput();
    u32 kind = 99;
    for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan) {
        EXPECT_EQ(WPADProbe(chan, &kind), WPAD_ERR_NO_CONTROLLER);
        KPADStatus status[KPAD_MAX_READ_BUFS];
        EXPECT_EQ(KPADRead(chan, status, KPAD_MAX_READ_BUFS), 0);
    }
    EXPECT_EQ(kind, 99u);
    EXPECT_EQ(WPADProbe(7, &kind), WPAD_ERR_NO_CONTROLLER);
}

// Connect, extension change and disconnect reach the callbacks; the probe follows the kind.
TEST_F(RemoteLibrary, ConnectionEventsRaiseCallbacks) {
    KPADSetConnectCallback(1, OnConnect);
    WPADSetExtensionCallback(1, OnExtension);
    Platform::RemoteConnect(1, WPAD_DEV_CORE);
    Platform::RemoteConnect(1, WPAD_DEV_CORE);  // already there: nothing
    Platform::RemoteSetExtension(1, WPAD_DEV_FREESTYLE);
    u32 kind = 0;
    EXPECT_EQ(WPADProbe(1, &kind), WPAD_ERR_NONE);
    EXPECT_EQ(kind, static_cast<u32>(WPAD_DEV_FREESTYLE));
    WPADDisconnect(1);
    EXPECT_EQ(WPADProbe(1, &kind), WPAD_ERR_NO_CONTROLLER);

    ASSERT_EQ(gConnects.size(), 2u);
    EXPECT_EQ(gConnects[0].value, WPAD_ERR_NONE);
    EXPECT_EQ(gConnects[1].value, WPAD_ERR_NO_CONTROLLER);
    ASSERT_EQ(gExtensions.size(), 1u);
    EXPECT_EQ(gExtensions[0].value, WPAD_DEV_FREESTYLE);
}

// Queued samples come back newest first with pressed and released edges, once each; an idle remote
// repeats its last sample.
TEST_F(RemoteLibrary, ReadAnswersQueuedSamplesNewestFirst) {
    Platform::RemoteConnect(0, WPAD_DEV_CORE);
    Platform::RemotePushSample(0, Sample(0));
    Platform::RemotePushSample(0, Sample(WPAD_BUTTON_A));
    Platform::RemotePushSample(0, Sample(WPAD_BUTTON_A | WPAD_BUTTON_B));

    KPADStatus status[KPAD_MAX_READ_BUFS];
    ASSERT_EQ(KPADRead(0, status, KPAD_MAX_READ_BUFS), 3);
    EXPECT_EQ(status[0].hold, static_cast<u32>(WPAD_BUTTON_A | WPAD_BUTTON_B));
    EXPECT_EQ(status[0].trig, static_cast<u32>(WPAD_BUTTON_B));
    EXPECT_EQ(status[1].trig, static_cast<u32>(WPAD_BUTTON_A));
    EXPECT_EQ(status[2].hold, 0u);

    KPADUnifiedWpadStatus raw[KPAD_MAX_READ_BUFS];
    KPADGetUnifiedWpadStatus(0, raw, 3);
    EXPECT_EQ(raw[0].u.core.button, WPAD_BUTTON_A | WPAD_BUTTON_B);
    EXPECT_EQ(raw[2].u.core.button, 0);

    Platform::RemotePushSample(0, Sample(WPAD_BUTTON_B));
    ASSERT_EQ(KPADRead(0, status, KPAD_MAX_READ_BUFS), 1);
    EXPECT_EQ(status[0].release, static_cast<u32>(WPAD_BUTTON_A));
    ASSERT_EQ(KPADRead(0, status, KPAD_MAX_READ_BUFS), 1);
    EXPECT_EQ(status[0].hold, static_cast<u32>(WPAD_BUTTON_B));
    EXPECT_EQ(status[0].trig, 0u);
}

// At most 16 samples wait; the oldest are dropped, and a short read keeps the newest.
TEST_F(RemoteLibrary, QueueKeepsTheNewestSixteen) {
    Platform::RemoteConnect(2, WPAD_DEV_CORE);
    for (int i = 0; i < 20; ++i) {
        Platform::RemoteSample sample;
        sample.acc[0] = static_cast<s16>(i);
        Platform::RemotePushSample(2, sample);
    }
    KPADStatus status[KPAD_MAX_READ_BUFS];
    ASSERT_EQ(KPADRead(2, status, 4), 4);
    KPADUnifiedWpadStatus raw[4];
    KPADGetUnifiedWpadStatus(2, raw, 4);
    EXPECT_EQ(raw[0].u.core.accX, 19);
    EXPECT_EQ(raw[3].u.core.accX, 16);
    EXPECT_FLOAT_EQ(status[0].acc.x, 19.0f / 512.0f);
}

// The nunchuk's fields appear only with a nunchuk; its buttons are dropped without one.
TEST_F(RemoteLibrary, RawStatusFollowsTheKind) {
    Platform::RemoteConnect(0, WPAD_DEV_FREESTYLE);
    Platform::RemoteSample sample = Sample(WPAD_BUTTON_Z | WPAD_BUTTON_A);
    sample.fsAcc[1] = -300;
    sample.fsStick[0] = 50;
    Platform::RemotePushSample(0, sample);
    KPADStatus status[1];
    KPADUnifiedWpadStatus raw[1];
    ASSERT_EQ(KPADRead(0, status, 1), 1);
    KPADGetUnifiedWpadStatus(0, raw, 1);
    EXPECT_EQ(raw[0].u.fs.button, WPAD_BUTTON_Z | WPAD_BUTTON_A);
    EXPECT_EQ(raw[0].u.fs.fsAccY, -300);
    EXPECT_EQ(raw[0].u.fs.fsStickX, 50);
    EXPECT_EQ(raw[0].u.fs.dev, WPAD_DEV_FREESTYLE);

    Platform::RemoteSetExtension(0, WPAD_DEV_CORE);
    Platform::RemotePushSample(0, sample);
    ASSERT_EQ(KPADRead(0, status, 1), 1);
    EXPECT_EQ(status[0].hold, static_cast<u32>(WPAD_BUTTON_A));
}

// The pointer is seen only while the camera is on.
TEST_F(RemoteLibrary, PointerNeedsTheCamera) {
    Platform::RemoteConnect(3, WPAD_DEV_CORE);
    Platform::RemoteSample sample;
    sample.pointerValid = 2;
    sample.pointerX = 0.5f;
    Platform::RemotePushSample(3, sample);
    KPADStatus status[1];
    KPADUnifiedWpadStatus raw[1];
    ASSERT_EQ(KPADRead(3, status, 1), 1);
    KPADGetUnifiedWpadStatus(3, raw, 1);
    EXPECT_EQ(status[0].dpd_valid_fg, 2);
    EXPECT_EQ(raw[0].u.core.obj[0].x, 768);

    KPADDisableDPD(3);
    EXPECT_FALSE(Platform::RemoteDpdEnabled(3));
    ASSERT_EQ(KPADRead(3, status, 1), 1);
    KPADGetUnifiedWpadStatus(3, raw, 1);
    EXPECT_EQ(status[0].dpd_valid_fg, 0);
    EXPECT_EQ(raw[0].u.core.obj[0].size, 0);
    KPADEnableDPD(3);
    EXPECT_TRUE(Platform::RemoteDpdEnabled(3));
}

// Circle clamp: inside the play the stick reads 0, beyond the circle it is cut to radius 72.
TEST_F(RemoteLibrary, ClampStick) {
    struct Case {
        s8 x, y, wantX, wantY;
    };
    const Case cases[] = {{10, -10, 0, 0}, {40, 0, 40, 0}, {127, 0, 72, 0}, {-100, -100, -50, -50}};
    for (const Case& c : cases) {
        WPADFSStatus status{};
        status.fsStickX = c.x;
        status.fsStickY = c.y;
        WPADClampStick(0, &status, WPAD_CLAMP_STICK_CIRCLE);
        EXPECT_EQ(status.fsStickX, c.wantX) << int(c.x) << "," << int(c.y);
        EXPECT_EQ(status.fsStickY, c.wantY) << int(c.x) << "," << int(c.y);
    }
}

// A stick written in the script text reaches the processed and raw samples as a nunchuk reports it:
// raw counts, positive up; the processed stick is counts / 72 held to -1..+1. Only the raw clamp cuts
// the play around the centre; it is the caller's to apply.
TEST_F(RemoteLibrary, ScriptedStickReachesTheReads) {
    Platform::RemoteScript script;
    std::string error;
    ASSERT_TRUE(Platform::ParseRemoteScript("0 0 connect=nunchuk stick=36,-100\n1 0 stick=5,-3\n", script, error)) << error;
    Testing::ScriptedRemote remote;
    remote.Add(script);
    remote.Install();
    struct Step {
        f32 stickX, stickY;    // processed
        s8 rawX, rawY;         // raw status
        s8 clampedX, clampedY;  // the raw status after the circle clamp
    };
    // 36 / 72 = 0.5; -100 / 72 is past -1. Clamp of (36, -100): length 106.28, scale 72 / 106.28 = 0.6775,
    // so (24.39, -67.75), cut toward 0. (5, -3) lies inside the play of 15. The frame after the last rule
    // lets go of the stick.
    const Step steps[] = {{0.5f, -1.0f, 36, -100, 24, -67}, {5.0f / 72.0f, -3.0f / 72.0f, 5, -3, 0, 0}, {0.0f, 0.0f, 0, 0, 0, 0}};
    for (const Step& want : steps) {
        Platform::PumpRemoteInput();
        KPADStatus status[1];
        KPADUnifiedWpadStatus raw[1];
        ASSERT_EQ(KPADRead(0, status, 1), 1);
        KPADGetUnifiedWpadStatus(0, raw, 1);
        EXPECT_EQ(status[0].dev_type, WPAD_DEV_FREESTYLE);
        EXPECT_FLOAT_EQ(status[0].ex_status.fs.stick.x, want.stickX);
        EXPECT_FLOAT_EQ(status[0].ex_status.fs.stick.y, want.stickY);
        WPADFSStatus fs = raw[0].u.fs;
        EXPECT_EQ(fs.fsStickX, want.rawX);
        EXPECT_EQ(fs.fsStickY, want.rawY);
        WPADClampStick(0, &fs, WPAD_CLAMP_STICK_CIRCLE);
        EXPECT_EQ(fs.fsStickX, want.clampedX);
        EXPECT_EQ(fs.fsStickY, want.clampedY);
    }
}

// Information requests answer at once through their callback.
TEST_F(RemoteLibrary, InfoRequest) {
    static s32 result = 99;
    auto callback = [](s32, s32 r) { result = r; };
    WPADInfo info{};
    EXPECT_EQ(WPADGetInfoAsync(0, &info, callback), WPAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(result, WPAD_ERR_NO_CONTROLLER);
    Platform::RemoteConnect(0, WPAD_DEV_FREESTYLE);
    Platform::RemoteSetBattery(0, 1);
    EXPECT_EQ(WPADGetInfoAsync(0, &info, callback), WPAD_ERR_NONE);
    EXPECT_EQ(result, WPAD_ERR_NONE);
    EXPECT_EQ(info.battery, 1);
    EXPECT_TRUE(info.lowBat);
    EXPECT_TRUE(info.attach);
}

// Motor commands are counted and only a connected remote rumbles; shutdown stops every motor.
TEST_F(RemoteLibrary, MotorsAndShutdown) {
    WPADControlMotor(0, WPAD_MOTOR_RUMBLE);
    EXPECT_FALSE(Platform::RemoteMotorOn(0));
    Platform::RemoteConnect(0, WPAD_DEV_CORE);
    WPADControlMotor(0, WPAD_MOTOR_RUMBLE);
    EXPECT_TRUE(Platform::RemoteMotorOn(0));
    EXPECT_EQ(Platform::RemoteMotorCommandCount(0), 2u);
    WPADShutdown();
    EXPECT_FALSE(Platform::RemoteMotorOn(0));
    EXPECT_TRUE(Platform::RemoteLibraryShutDown());
}

// The speaker takes stream data only while playing, at most 20 bytes at a time.
TEST_F(RemoteLibrary, SpeakerStream) {
    const u8 packet[20] = {};
    Platform::RemoteConnect(1, WPAD_DEV_CORE);
    EXPECT_FALSE(WPADCanSendStreamData(1));
    WPADControlSpeaker(1, 4, nullptr);
    EXPECT_TRUE(WPADCanSendStreamData(1));
    EXPECT_EQ(WPADSendStreamData(1, packet, 20), WPAD_ERR_NONE);
    EXPECT_EQ(WPADSendStreamData(1, packet, 21), WPAD_ERR_TRANSFER);
    EXPECT_EQ(Platform::RemoteSpeakerBytesSent(1), 20u);
}

// Pairing callbacks are raised by the host and the wired-pad calls keep their state.
TEST_F(RemoteLibrary, PairingAndWiredPads) {
    static s32 syncResult = 99;
    WPADSetSyncDeviceCallback([](s32 result, s32) { syncResult = result; });
    Platform::RemoteRaiseSync(0);
    EXPECT_EQ(syncResult, 0);

    Platform::ResetPads();
    EXPECT_TRUE(PADInit());
    EXPECT_TRUE(Platform::PadInitialised());
    PADControlMotor(2, PAD_MOTOR_STOP_HARD);
    EXPECT_EQ(Platform::PadMotorCommand(2), PAD_MOTOR_STOP_HARD);
    SISetSamplingRate(0);
    EXPECT_EQ(Platform::SiSamplingRate(), 0u);
}

// A scripted remote connects, changes extension and disconnects frame by frame.
TEST_F(RemoteLibrary, ScriptedRemoteDrivesTheLibrary) {
    KPADSetConnectCallback(0, OnConnect);
    WPADSetExtensionCallback(0, OnExtension);
    Testing::ScriptedRemote remote;
    remote.Install();
    remote.Add(0, Testing::RemoteFrame{}.Buttons(WPAD_BUTTON_A));
    remote.Add(0, Testing::RemoteFrame{}.Kind(WPAD_DEV_FREESTYLE), 2);
    remote.Add(0, Testing::RemoteFrame{}.Disconnected());

    Platform::PumpRemoteInput();
    EXPECT_TRUE(Platform::RemoteIsConnected(0));
    KPADStatus status[KPAD_MAX_READ_BUFS];
    ASSERT_EQ(KPADRead(0, status, KPAD_MAX_READ_BUFS), 1);
    EXPECT_EQ(status[0].hold, static_cast<u32>(WPAD_BUTTON_A));
    Platform::PumpRemoteInput();
    EXPECT_EQ(Platform::RemoteKind(0), WPAD_DEV_FREESTYLE);
    Platform::PumpRemoteInput();
    EXPECT_EQ(remote.FramesLeft(0), 1u);
    EXPECT_TRUE(remote.Step());
    EXPECT_FALSE(Platform::RemoteIsConnected(0));
    EXPECT_FALSE(remote.Step());

    ASSERT_EQ(gConnects.size(), 2u);
    EXPECT_EQ(gConnects[1].value, WPAD_ERR_NO_CONTROLLER);
    ASSERT_EQ(gExtensions.size(), 1u);
}

// The pump and the reads of every pass use the library's own lock: while another thread holds the
// interrupts for as long as it likes, a scripted remote is still pumped and read. Only a callback
// needs the interrupts, and it runs with them held, as in callback context.
TEST_F(RemoteLibrary, PumpAndReadDoNotQueueForTheInterrupts) {
    Testing::ScriptedRemote remote;
    remote.Install();
    remote.Add(0, Testing::RemoteFrame{}.Buttons(WPAD_BUTTON_A), 3);

    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        const BOOL level = OSDisableInterrupts();
        holding.store(true);
        while (!release.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        OSRestoreInterrupts(level);
    });
    while (!holding.load()) {
        std::this_thread::yield();
    }
    std::atomic<int> passes{0};
    std::thread pump([&] {
        for (int i = 0; i < 3; ++i) {
            Platform::PumpRemoteInput();
            KPADStatus status[KPAD_MAX_READ_BUFS];
            if (KPADRead(0, status, KPAD_MAX_READ_BUFS) == 1 && status[0].hold == WPAD_BUTTON_A) {
                passes.fetch_add(1);
            }
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (passes.load() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(passes.load(), 3) << "the pump waited for the interrupts";
    release.store(true);
    pump.join();
    holder.join();

    static std::atomic<int> heldInCallback;
    heldInCallback.store(0);
    KPADSetConnectCallback(1, [](s32, s32) { heldInCallback.store(OSDisableInterrupts() == FALSE ? 1 : -1); });
    Platform::RemoteConnect(1, WPAD_DEV_CORE);
    EXPECT_EQ(heldInCallback.load(), 1);
}

}  // namespace
