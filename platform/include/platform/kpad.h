#pragma once
// Processed remote input: buttons with pressed and released edges, acceleration in g, the pointer on a
// -1..+1 square, the remote's horizon and distance, and the raw status of every sample.
// KPADRead answers the samples that arrived since the last read of that remote, newest first.
#include "platform/psmtx.h"  // Vec
#include "platform/types.h"
#include "platform/wpad.h"

extern "C" {

constexpr s32 KPAD_MAX_READ_BUFS = 16;

struct Vec2 {
    f32 x;
    f32 y;
};

// The nunchuk's part of a processed sample.
struct KPADFSExStatus {
    Vec2 stick;  // -1..+1, positive up
    Vec acc;     // g
    f32 acc_value;
    f32 acc_speed;
};

// The classic controller's part of a processed sample.
struct KPADCLExStatus {
    u32 hold;
    u32 trig;
    u32 release;
    Vec2 lstick;
    Vec2 rstick;
    f32 ltrigger;
    f32 rtrigger;
};

// One processed sample (240 bytes; its extension part is the 80 bytes of `ex_status`).
struct KPADStatus {
    u32 hold;     // buttons held
    u32 trig;     // buttons pressed since the previous sample
    u32 release;  // buttons released since the previous sample
    Vec acc;      // remote acceleration, g (raw counts / 512)
    f32 acc_value;
    f32 acc_speed;
    Vec2 pos;  // pointer, -1..+1
    Vec2 vec;
    f32 speed;
    Vec2 horizon;
    Vec2 hori_vec;
    f32 hori_speed;
    f32 dist;
    f32 dist_vec;
    f32 dist_speed;
    Vec2 acc_vertical;
    u8 dev_type;
    s8 wpad_err;
    s8 dpd_valid_fg;  // 2 or more: the pointer position is usable
    u8 data_format;
    union {
        KPADFSExStatus fs;
        KPADCLExStatus cl;
        u8 raw[80];
    } ex_status;
    u8 reserved[64];
};
static_assert(sizeof(KPADStatus) == 240);

// The raw status of a processed sample, in the layout of the remote's kind.
struct KPADUnifiedWpadStatus {
    union {
        WPADStatus core;
        WPADFSStatus fs;
        WPADCLStatus cl;
    } u;
    u8 fmt;
    u8 padding;
};

void KPADInit(void);
// Up to `length` samples, newest first; answers how many were written.
s32 KPADRead(s32 chan, KPADStatus* samples, u32 length);
// The raw statuses of the samples the last KPADRead of `chan` answered, newest first.
void KPADGetUnifiedWpadStatus(s32 chan, KPADUnifiedWpadStatus* statuses, u32 count);
void KPADSetConnectCallback(s32 chan, WPADConnectCallback callback);
void KPADEnableDPD(s32 chan);
void KPADDisableDPD(s32 chan);

}  // extern "C"
