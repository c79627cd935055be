#pragma once
// The asset handler of music assets ("MVK"): each loaded asset becomes a music resource on the next free
// channel of the music handler; unloading closes the channel and removes the resource. Registered even
// while music is off, so that music in level files is claimed and ignored. Main thread only.
#include "Rill/RillAssetManager.h"
#include "platform/types.h"

namespace audio {
class MusicHandler;
}

namespace Morwel::audio {

class MusicResourceHandler final : public cRillAssetHandler {
public:
    static constexpr const char* kTypeName = "MVK";
    static constexpr u32 kPathSize = 256;

    bool IsType(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool Relocate(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool Delocate(void* data, u32 size, const cRillFileIdentifier* id) override;
    // Always true: a music asset that cannot play leaves the load alone.
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;

    void LoadMvk(void* data, u32 size, const cRillFileIdentifier* id);
    void UnloadMvk(const cRillFileIdentifier* id);

    // The music handler the assets go to; null while audio or music is off.
    void SetMusicHandler(::audio::MusicHandler* music) { mpMusic = music; }
    ::audio::MusicHandler* GetMusicHandler() const { return mpMusic; }

    // The folder of a music file below the platform folder: the path in lower case (A-Z only) after the
    // first "revolution" and the separator that follows it, or the whole path without one; always
    // terminated within `size`.
    static void StripMusicPath(char* dst, u32 size, const char* src);
    // Every '\\' becomes '/' and what follows the last '/' is removed.
    static void RemoveFilenameFromPath(char* path);

private:
    ::audio::MusicHandler* mpMusic = nullptr;
};

}  // namespace Morwel::audio
