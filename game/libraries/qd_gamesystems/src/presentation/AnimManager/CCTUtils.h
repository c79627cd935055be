#pragma once
// Set-up and release of the animation runtime's per-instance view records for the animation plugin:
// the record itself, its event sink and the bone-matrix buffer (identity 4x4 float matrices, one per
// bone) that the runtime writes each pose into. Main thread only.
#include "platform/types.h"

struct ChrCntl_AnimViewInfo_s;
struct ChrCntl_ChrInfo_s;
class ICCTEventHandler;

namespace CCTUtils {

// Run after the animation runtime is initialised; there is nothing to set up.
inline void Init() {}

// Zeroes and initialises the view for the character, with the event sink, and gives it
// max(the runtime's bone count, minBones) identity bone matrices. The last two arguments are unused.
void SetupAnimViewInfo(ChrCntl_AnimViewInfo_s* view, ChrCntl_ChrInfo_s* character, void* parentObject,
                       ICCTEventHandler* handler, s32 minBones, u32 unused = 0, const char* unusedName = nullptr);
// A secondary view of the primary's parent object and event sink (a null character means the
// primary's), appended to the end of the primary's chain and reset. The last argument is unused.
void SetupSecondaryAnimViewInfo(ChrCntl_AnimViewInfo_s* secondary, ChrCntl_AnimViewInfo_s* primary,
                                ChrCntl_ChrInfo_s* character, const char* unusedName = nullptr);
// Releases the view and its bone matrices.
void DeinitAnimViewInfo(ChrCntl_AnimViewInfo_s* view);

}  // namespace CCTUtils
