/*
 * Supplies the base driver's answers for devices that need no set-up, cannot write or remove
 * files, report no location or space and set no read limit.
 */
#include "file/DeviceDriver.h"

namespace TarnFile {

int DeviceDriver::Init() {
    return 1;
}

void DeviceDriver::Restore() {}

s32 DeviceDriver::Write(s32, const void*, u32, DeviceDriver*, s32) {
    return 0;
}

u64 DeviceDriver::QueryLocation(s32) {
    return 0;
}

int DeviceDriver::Remove(const char*) {
    return 0;
}

u64 DeviceDriver::Getspace() {
    return 0;
}

const char* DeviceDriver::GetName() const {
    return mName;
}

u32 DeviceDriver::GetOptimalReadSize() {
    return 0;
}

}  // namespace TarnFile
