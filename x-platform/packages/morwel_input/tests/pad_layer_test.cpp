// The pad layer over a scripted remote: kinds, the big-endian data record, pointer smoothing, motors,
// rumble patterns and the platform callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Revolution/PlatformInput.h"
#include "Revolution/PlatformPadManager.h"
#include "platform/console_memory.h"
#include "platform/wpad.h"
#include "tarncore/ErrorHandler.h"
#include "testing/scripted_remote.h"

namespace {

using Testing::RemoteFrame;

u16 BE16(const u8* record, u32 offset) { return static_cast<u16>((record[offset] << 8) | record[offset + 1]); }

class PadLayer : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::ResetRemotes();
        PlatformPadManager::ResetForTests();
        ASSERT_TRUE(PlatformPadManager::Init());
        mRemote.Install();
    }
    void TearDown() override {
        mRemote.Uninstall();
        PlatformPadManager::ResetForTests();
        Platform::ResetRemotes();
    }

    // One frame of every scripted remote, then one read of the pad layer.
    void Frame() {
        mRemote.Step();
        ASSERT_TRUE(PlatformPadManager::Update());
    }

    Testing::ScriptedRemote mRemote;
};

// Kinds follow connection and extension events; nothing connected reads as 0xFD.
TEST_F(PadLayer, KindFollowsTheRemote) {
    EXPECT_EQ(PlatformPadManager::GetPadType(0), 0xFD);
    EXPECT_EQ(PlatformPadManager::GetPadType(4), 255);
    EXPECT_EQ(PlatformPadManager::GetPadData(0), nullptr);
    mRemote.Add(0, RemoteFrame{}.Kind(WPAD_DEV_FREESTYLE));
    mRemote.Add(0, RemoteFrame{}.Kind(WPAD_DEV_CLASSIC));
    mRemote.Add(0, RemoteFrame{}.Disconnected());
    Frame();
    EXPECT_EQ(PlatformPadManager::cType[0], WPAD_DEV_FREESTYLE);
    EXPECT_TRUE(PlatformPadManager::PadConnected(0));
    Frame();
    EXPECT_EQ(PlatformPadManager::cType[0], WPAD_DEV_CLASSIC);
    Frame();
    EXPECT_EQ(PlatformPadManager::cType[0], -1);
    EXPECT_FALSE(PlatformPadManager::PadConnected(0));
    EXPECT_EQ(PlatformPadManager::GetPadData(0), nullptr);
}

// Samples with a transfer error are not stored; the remote still counts as connected.
TEST_F(PadLayer, TransferErrorStaysConnected) {
    RemoteFrame frame;
    frame.error = WPAD_ERR_TRANSFER;
    mRemote.Add(0, RemoteFrame{}.Buttons(WPAD_BUTTON_A));
    mRemote.Add(0, frame);
    Frame();
    Frame();
    EXPECT_TRUE(PlatformPadManager::PadConnected(0));
    EXPECT_EQ(PlatformPadManager::mNumDataSets[0], 0);
    EXPECT_EQ(BE16(PlatformPadManager::GetPadData(0), PlatformPadManager::kButton), WPAD_BUTTON_A);
}

// With a nunchuk the record carries the buttons and the accelerations times 64, saturated to 16 bits;
// the nunchuk's stick and accelerations are cleared by the layer, and so is the first pointer object.
TEST_F(PadLayer, NunchukRecordLayout) {
    RemoteFrame frame = RemoteFrame{}.Kind(WPAD_DEV_FREESTYLE).Buttons(WPAD_BUTTON_A | WPAD_BUTTON_Z).Accel(512, -600, 100);
    frame.NunchukAccel(300, 300, 300);
    frame.stick[0] = 100;
    mRemote.Add(0, frame);
    Frame();
    const u8* record = PlatformPadManager::GetPadData(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(BE16(record, PlatformPadManager::kButton), WPAD_BUTTON_A | WPAD_BUTTON_Z);
    EXPECT_EQ(BE16(record, PlatformPadManager::kAccX), 0x7FFF);
    EXPECT_EQ(BE16(record, PlatformPadManager::kAccY), 0x8000);
    EXPECT_EQ(BE16(record, PlatformPadManager::kAccZ), 6400);
    EXPECT_EQ(BE16(record, PlatformPadManager::kFsAccX), 0);
    EXPECT_EQ(record[PlatformPadManager::kFsStickX], 0);
    EXPECT_EQ(record[PlatformPadManager::kDev], WPAD_DEV_FREESTYLE);
    EXPECT_EQ(record[PlatformPadManager::kErr], 0);
    EXPECT_EQ(BE16(record, PlatformPadManager::kObjects), 0);

    s32 count = -1;
    s32 start = -1;
    auto* samples = static_cast<WPADFSStatus*>(PlatformPadManager::GetAutoBufferData(0, count, start));
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(samples[0].accX, 512);
    EXPECT_EQ(samples[0].fsAccX, 0);
}

// A script's nunchuk stick never reaches the record: the layer clears it in every sample it stores, so
// the record's stick bytes and the stored samples' stick rest at 0, while the nunchuk's C and Z still do.
TEST_F(PadLayer, NunchukStickRestsWhileCAndZReachTheRecord) {
    struct Case {
        const char* script;
        u16 buttons;
    };
    const Case cases[] = {{"0 0 connect=nunchuk stick=40,30 buttons=C", WPAD_BUTTON_C},
                          {"0 0 connect=nunchuk stick=-100,-100 buttons=Z+A", WPAD_BUTTON_Z | WPAD_BUTTON_A},
                          {"0 0 connect=nunchuk stick=0,72 buttons=C+Z", WPAD_BUTTON_C | WPAD_BUTTON_Z}};
    for (const Case& c : cases) {
        Platform::RemoteScript script;
        std::string error;
        ASSERT_TRUE(Platform::ParseRemoteScript(c.script, script, error)) << error;
        Testing::ScriptedRemote remote;
        remote.Add(script);
        remote.Install();
        remote.Step();
        ASSERT_TRUE(PlatformPadManager::Update());
        const u8* record = PlatformPadManager::GetPadData(0);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record[PlatformPadManager::kDev], WPAD_DEV_FREESTYLE) << c.script;
        EXPECT_EQ(BE16(record, PlatformPadManager::kButton), c.buttons) << c.script;
        EXPECT_EQ(record[PlatformPadManager::kFsStickX], 0) << c.script;
        EXPECT_EQ(record[PlatformPadManager::kFsStickY], 0) << c.script;
        s32 count = -1;
        s32 start = -1;
        auto* samples = static_cast<WPADFSStatus*>(PlatformPadManager::GetAutoBufferData(0, count, start));
        ASSERT_NE(samples, nullptr);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(samples[0].fsStickX, 0) << c.script;
        EXPECT_EQ(samples[0].fsStickY, 0) << c.script;
        remote.Uninstall();
        Platform::RemoteDisconnect(0);
    }
}

// A remote switched from nunchuk to classic controller keeps the record layout; the remote's
// accelerations and the stick bytes are cleared, the nunchuk accelerations keep their last values.
TEST_F(PadLayer, ClassicKeepsTheLayout) {
    mRemote.Add(0, RemoteFrame{}.Kind(WPAD_DEV_FREESTYLE).Accel(10, 10, 10));
    mRemote.Add(0, RemoteFrame{}.Kind(WPAD_DEV_CLASSIC).Accel(10, 10, 10).Buttons(WPAD_BUTTON_PLUS));
    Frame();
    u8* record = PlatformPadManager::GetPadData(0);
    record[PlatformPadManager::kFsAccX + 1] = 0x42;  // a value the classic pass must leave alone
    Frame();
    EXPECT_EQ(BE16(record, PlatformPadManager::kButton), WPAD_BUTTON_PLUS);
    EXPECT_EQ(BE16(record, PlatformPadManager::kAccX), 0);
    EXPECT_EQ(BE16(record, PlatformPadManager::kFsAccX), 0x42);
    EXPECT_EQ(record[PlatformPadManager::kDev], WPAD_DEV_CLASSIC);
}

// Turning pad reads off clears every button word and stops reading.
TEST_F(PadLayer, DisabledReadsClearButtons) {
    mRemote.Add(1, RemoteFrame{}.Buttons(WPAD_BUTTON_B));
    Frame();
    EXPECT_EQ(BE16(PlatformPadManager::GetPadData(1), PlatformPadManager::kButton), WPAD_BUTTON_B);
    PlatformPadManager::EnablePadReads(false);
    EXPECT_EQ(BE16(PlatformPadManager::GetPadData(1), PlatformPadManager::kButton), 0);
    EXPECT_FALSE(PlatformPadManager::Update());
    PlatformPadManager::EnablePadReads(true);
    EXPECT_TRUE(PlatformPadManager::Update());
    EXPECT_EQ(BE16(PlatformPadManager::GetPadData(1), PlatformPadManager::kButton), WPAD_BUTTON_B);
}

// The pointer camera is on while its owner wants it, in the HOME menu and during a disc error.
TEST_F(PadLayer, PointerCameraRule) {
    mRemote.Add(0, RemoteFrame{});
    Frame();
    EXPECT_FALSE(Platform::RemoteDpdEnabled(0));
    PlatformPadManager::SetPointerActive(0, true);
    EXPECT_TRUE(Platform::RemoteDpdEnabled(0));
    PlatformPadManager::SetPointerActive(0, false);
    EXPECT_FALSE(Platform::RemoteDpdEnabled(0));

    PlatformPadManager::m_InHomeMenu = true;
    PlatformPadManager::extensionCallback(0, WPAD_DEV_FREESTYLE);
    EXPECT_TRUE(Platform::RemoteDpdEnabled(0));
    PlatformPadManager::m_InHomeMenu = false;

    SAS_geterrorhandler()->m_inError = true;
    PlatformPadManager::extensionCallback(0, WPAD_DEV_CLASSIC);
    EXPECT_TRUE(Platform::RemoteDpdEnabled(0));
    SAS_geterrorhandler()->m_inError = false;

    // A refused extension: expanded camera mode and the core data format, kind unchanged; another kind is stored.
    PlatformPadManager::extensionCallback(0, WPAD_DEV_NOT_SUPPORTED);
    EXPECT_EQ(Platform::RemoteDpdMode(0), WPAD_DPD_EXPANDED);
    EXPECT_EQ(WPADGetDataFormat(0), WPAD_FMT_CORE_ACC_DPD);
    EXPECT_EQ(PlatformPadManager::cType[0], WPAD_DEV_CLASSIC);
    PlatformPadManager::extensionCallback(0, 7);
    EXPECT_EQ(PlatformPadManager::cType[0], 7);
}

// The smoothed pointer follows slowly while samples stay within 20 units, and jumps (only the newest
// sample averaged) once the previous one is 20 or more away; invalid pointers give no position.
TEST_F(PadLayer, PointerSmoothing) {
    mRemote.Add(0, RemoteFrame{}.Pointer(0.0f, 0.0f), 2);
    mRemote.Add(0, RemoteFrame{}.Pointer(0.5f, 0.0f));
    mRemote.Add(0, RemoteFrame{}.Pointer(0.5f, 0.0f, 1));
    mRemote.Step();
    PlatformPadManager::SetPointerActive(0, true);
    ASSERT_TRUE(PlatformPadManager::Update());
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 rotation = 1.0f;
    ASSERT_TRUE(PlatformPadManager::GetWiiCursorPosition(0, &x, &y, &rotation));
    EXPECT_FLOAT_EQ(x, 0.7f * 400.0f);
    EXPECT_FLOAT_EQ(y, 0.7f * 225.0f);
    EXPECT_FLOAT_EQ(rotation, 1.5707964f);  // horizon (1, 0)

    Frame();
    const f32 second = 0.7f * 400.0f + 0.3f * (0.7f * 400.0f);
    ASSERT_TRUE(PlatformPadManager::GetWiiCursorPosition(0, &x, nullptr, nullptr));
    EXPECT_FLOAT_EQ(x, second);

    Frame();
    ASSERT_TRUE(PlatformPadManager::GetWiiCursorPositionNormalised(0, &x, nullptr, nullptr));
    EXPECT_FLOAT_EQ(x, (0.7f * 600.0f + 0.3f * second) / 800.0f);
    f32 distance = 0.0f;
    ASSERT_TRUE(PlatformPadManager::GetWiiCursorDistance(0, &distance));
    EXPECT_FLOAT_EQ(distance, 1.0f);

    Frame();
    EXPECT_FALSE(PlatformPadManager::GetWiiCursorPosition(0, &x, &y, nullptr));
    EXPECT_FALSE(PlatformPadManager::GetWiiCursorPosition(5, &x, &y, nullptr));
}

// Motor commands reach the remote only on a state change; a hard stop of a stopped motor sends nothing.
TEST_F(PadLayer, MotorStates) {
    mRemote.Add(2, RemoteFrame{});
    Frame();
    const u32 base = Platform::RemoteMotorCommandCount(2);
    PlatformPadManager::HardStopMotor(2);
    EXPECT_EQ(Platform::RemoteMotorCommandCount(2), base);
    PlatformPadManager::StartMotor(2);
    PlatformPadManager::StartMotor(2);
    EXPECT_TRUE(Platform::RemoteMotorOn(2));
    EXPECT_EQ(Platform::RemoteMotorCommandCount(2), base + 1);
    PlatformPadManager::HardStopMotor(2);
    EXPECT_EQ(PlatformPadManager::mMotorState[2], 2);
    EXPECT_FALSE(Platform::RemoteMotorOn(2));
    PlatformPadManager::HardStopMotor(2);
    EXPECT_EQ(PlatformPadManager::mMotorState[2], 1);
    PlatformPadManager::StopMotor(2);
    EXPECT_EQ(Platform::RemoteMotorCommandCount(2), base + 3);
}

// Rumble strengths become on/off patterns of the motor, one step per call.
TEST_F(PadLayer, ForceFeedbackPatterns) {
    mRemote.Add(0, RemoteFrame{});
    Frame();
    struct Case {
        f32 strength;
        const char* pattern;  // 16 steps, 1 = motor on
    };
    const Case cases[] = {
        {0.0f, "0000000000000000"},  {0.25f, "1000000010000000"}, {0.5f, "1010101010101010"},
        {0.75f, "1111111011111110"}, {1.0f, "1111111111111111"},
    };
    cPlatformInput input;
    input.Init();
    cDeviceFFB& ffb = *input.GetDeviceFFB(0);
    for (const Case& c : cases) {
        ffb.StartMotor(c.strength);
        ffb.ResetOscillation();
        std::string seen;
        for (int step = 0; step < 16; ++step) {
            ffb.UpdateOscillation();
            seen += Platform::RemoteMotorOn(0) ? '1' : '0';
            EXPECT_EQ(ffb.mMotorRunning, Platform::RemoteMotorOn(0));
        }
        EXPECT_EQ(seen, c.pattern) << c.strength;
    }
    // -1 keeps the stored strength; a hard stop forgets it.
    ffb.StartMotor(-1.0f);
    EXPECT_FLOAT_EQ(ffb.mOscillationScalar, 1.0f);
    ffb.HardStopMotor();
    EXPECT_FLOAT_EQ(ffb.mOscillationScalar, 0.0f);
    EXPECT_FALSE(Platform::RemoteMotorOn(0));
}

// The device view: connected remotes are type 1 with the 46-entry table and their record.
TEST_F(PadLayer, DeviceView) {
    cPlatformInput input;
    input.Init();
    mRemote.Add(1, RemoteFrame{});
    Frame();
    EXPECT_EQ(input.DeviceCount(), 4u);
    EXPECT_EQ(input.DeviceType(0), 0u);
    EXPECT_EQ(input.DeviceData(0), nullptr);
    EXPECT_EQ(input.DeviceType(1), 1u);
    EXPECT_EQ(input.DeviceData(1), PlatformPadManager::GetPadData(1));
    EXPECT_EQ(input.DeviceDescCount(1), 46u);
    EXPECT_EQ(input.DeviceDesc(1), sWiiFreestyle);
    EXPECT_EQ(input.GetDeviceFFB(3)->mPort, 3);
    // The sample buffers come from the main heap in console memory, one block per kind.
    EXPECT_TRUE(Platform::IsConsoleMemory(PlatformPadManager::mWPadData[0], 4 * 4200));
    EXPECT_EQ(reinterpret_cast<u8*>(PlatformPadManager::mPadFSData[3]) - reinterpret_cast<u8*>(PlatformPadManager::mPadFSData[0]),
              3 * 5000);
}

std::vector<std::pair<s32, s32>> gHeard;
void Listener(s32 remote, s32 result) { gHeard.emplace_back(remote, result); }
void OtherListener(s32, s32) {}

// One connect listener: it first hears the remotes already there; a second registration fails.
TEST_F(PadLayer, SingleConnectListener) {
    gHeard.clear();
    mRemote.Add(2, RemoteFrame{});
    Frame();
    ASSERT_TRUE(PlatformPadManager::RegisterConnectCallback(Listener));
    EXPECT_FALSE(PlatformPadManager::RegisterConnectCallback(OtherListener));
    mRemote.Add(2, RemoteFrame{}.Disconnected());
    mRemote.Add(0, RemoteFrame{});
    Frame();
    ASSERT_EQ(gHeard.size(), 3u);
    EXPECT_EQ(gHeard[0], std::make_pair(2, 0));
    EXPECT_EQ(gHeard[1], std::make_pair(0, 0));
    EXPECT_EQ(gHeard[2], std::make_pair(2, -1));
}

// Information requests: -1 until the answer, then the result and the battery level.
TEST_F(PadLayer, PadInfo) {
    mRemote.Add(3, RemoteFrame{});
    mRemote.Step();
    Platform::RemoteSetBattery(3, 2);
    EXPECT_EQ(PlatformPadManager::GetPadInfo(3), 0);
    EXPECT_EQ(PlatformPadManager::m_PadInfoResult[3], 0);
    EXPECT_EQ(PlatformPadManager::mPadInfo[3].battery, 2);
    EXPECT_EQ(PlatformPadManager::GetPadInfo(1), -1);
    EXPECT_EQ(PlatformPadManager::m_PadInfoResult[1], -1);
}

// Pairing requests start pairing and clearing only on a 0 result.
TEST_F(PadLayer, SyncCallbacks) {
    Platform::RemoteRaiseSync(1);
    Platform::RemoteRaiseClearDevices(1);
    EXPECT_EQ(Platform::RemoteSyncStarts(), 0u);
    Platform::RemoteRaiseSync(0);
    Platform::RemoteRaiseClearDevices(0);
    EXPECT_EQ(Platform::RemoteSyncStarts(), 1u);
    EXPECT_EQ(Platform::RemoteClearStarts(), 1u);
}

}  // namespace
