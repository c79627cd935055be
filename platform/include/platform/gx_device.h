#pragma once
// The GPU's pixel side: an embedded frame buffer fed by the simulated GPU's commands as it reads them.
// Off by default, and then the GPU is exactly as without it; on, it draws each primitive into the frame
// buffer as it is read (platform/gx_raster.h), keeps the pixel format and makes the texture and display
// copies into console memory (platform/gx_efb.h). It only writes copy destinations,
// which the processor never reads back for its own decisions, so a run's course is the same either way.
// Its state is the GPU's: read it with interrupts disabled (OSDisableInterrupts) while frames run.
#include <string>
#include <vector>

#include "platform/gx_efb.h"
#include "platform/host_memory.h"
#include "platform/types.h"

namespace Platform {

void GxDeviceEnable(bool enabled);
bool GxDeviceEnabled();
// The device's frame buffer (exists while enabled or after it was).
GxEfb& GxDeviceEfb();
// Copies made and dropped since the device was enabled.
u32 GxDeviceCopies();
u32 GxDeviceDroppedCopies();
// Copies counted made whose bytes were already in place and so were not written (since start-up): the
// same copy as the last one made, to the same place, with no draw, clear or pixel format between and no
// moment since at which the processor could have written (the GPU's run ended, a token or draw-done
// callback, the frame buffer taken by GxDeviceEfb). A clearing copy is always made.
u64 GxDeviceRepeatedCopies();
// Clears (of a copy, or left for later by a frame not drawn) not made because the pixels they fill hold
// their values already: the last clear filled them, and nothing has drawn on them, set the pixel format
// or taken the frame buffer (GxDeviceEfb) since.
u64 GxDeviceClearsFoundMade();
// Pixels the rasterizer (platform/gx_raster.h) has written since start-up.
u64 GxDevicePixelsDrawn();
u64 GxDeviceTrianglesDrawn();

// Host threads that draw (1 to kMaxRasterThreads, 1 by default): with more than one, each draws its own
// bands of the frame buffer's rows and then bands of other threads' that those have not come to yet, and
// the pictures are byte for byte those of one thread. A frame's work queues up to its display copy (or
// to whatever reads what the drawing wrote) and is then drawn by all the threads at once. Each works out
// every vertex and texture again, so one is the cheapest in processor time; more shorten the wall time of
// frames with many pixels.
constexpr u32 kMaxRasterThreads = 8;
void GxDeviceSetRasterThreads(u32 threads);
u32 GxDeviceRasterThreads();
// Which thread owns which band: 0 (the default) every thread-count-th band from its own; any other seed
// hands the bands out by a shuffle of its own, some threads none, each taking its own one at a time, and
// has the parts of work made in parts taken last first (for tests that the pictures do not depend on who
// draws what).
void GxDeviceSetBandOrder(u32 seed);

// Recording the commands of each whole frame (platform/gx_record.h), off by default; writing the last
// whole frame received (false, with the reason, when there is none or the file cannot be written).
void GxDeviceRecordFrames(bool on);
bool GxDeviceWriteRecordedFrame(const std::string& path, std::string* error);

// Drawing only the frames that are seen. Selective, the device draws a frame (the commands up to a
// display copy) as it comes only while frames are wanted, or when it reads a copy written in the last
// two frames whose write before was read by a later frame (a trail). Other frames are kept (state and
// vertices) until their display copy, and drawn then if frames became wanted, if they leave pixels a
// later frame is taken to read (where the frames before did not cover them before reading them), or if
// a texture copy of theirs was not read again within them (it is for a later frame): a frame not wanted
// is then drawn only in the commands that reach those pixels and copies, the rest left as a skipped
// frame's are. Otherwise only their copies' clears are made. A quad that reads nothing of the frame
// buffer is drawn even in a frame kept, while it comes first: when it writes every pixel it may write
// (a clear drawn as a quad), what lay there no longer matters. What a drawn frame reads that a frame
// not drawn should have written (pixels, a copy's bytes) is counted as a stale read, and the copies the
// frame makes are then not exact. Not selective (the default), every frame is drawn. Setting it forgets
// what was learnt.
void GxDeviceSetSelective(bool selective);
void GxDeviceWantFrames(bool wanted);
// Selective, with only shown frames drawn (off by default), a wanted frame that nothing else needs drawn
// is held past its display copy, its commands kept, and drawn only when a pass asks for the picture it
// shows (GxDeviceShownExact, GxShownPicture); a later frame shown at a pass's end (GxDeviceEndPass), or
// a pass's end with no frames wanted, drops it as a frame not drawn. Until then its display copy's bytes
// are not written. A frame drawn as it comes, or at its end, draws the frames held before it first, as
// does whoever reads the frame buffer (GxDeviceEfb). Setting it forgets what was learnt.
void GxDeviceDrawOnlyShown(bool on);
// At the end of each pass (numbered from 1): the passes between the frame the television shows and the
// end of this one, at least 1 and at most 8 (the last value, when it shows no display copy seen).
u32 GxDeviceEndPass(u32 pass);
// The shown frame buffer holds what drawing every frame would have put there (true as well when no
// display copy wrote it).
bool GxDeviceShownExact();
// A held frame about to be drawn whose commands, vertices, images and palettes read (where its own
// copies do not write them first), and the frame buffer's rows it uses (and their pixel format) are
// those of the last held frame drawn would leave what that one left: its rows and its copies' bytes are
// put as that one left them instead, and its accounts (copies, exactness, stale reads) kept as drawing
// it keeps them. It counts as drawn, and as `repeated`; the rasterizer's pixels and triangles count only
// what it drew.
struct GxFrameCounts {
    u64 drawn = 0, skipped = 0, staleReads = 0;
    u64 repeated = 0;
};
GxFrameCounts GxDeviceFrameCounts();

// The picture the television shows (ViShown): the frame buffer as RGB rows, 3 bytes a pixel, or black
// while the video is blanked or has no frame buffer. Size from the committed mode (640 x 448 until one
// is configured). False only when the frame buffer does not lie in console memory.
using GxPicture = std::vector<u8, HostMemory<u8>>;  // host memory, as everything the GPU side holds
bool GxShownPicture(u32& width, u32& height, GxPicture& rgb);
// The bytes GxShownPicture converts: the shown frame buffer's rows (2 bytes a pixel, `width` pixels
// each, as GxXfbToRgb reads them), empty while the video is blanked or has no frame buffer; the size and
// the result as GxShownPicture's. A frame shown for several passes need be converted only once: given
// `last` and `same`, rows that are `last`'s bytes (empty too while blanked) set `same` and are not
// copied, `rows` left as it was.
bool GxShownFrameBuffer(u32& width, u32& height, GxPicture& rows, const GxPicture* last = nullptr, bool* same = nullptr);

}  // namespace Platform
