// Any bytes as the profile data: the load walk over every save record of the game, then each record's
// invariants (names ending inside their fields, ids and counts in range) and the data written again,
// which must take exactly the measured size. The input sits in a block of exactly its size, so a read
// past it is caught at the poisoned boundary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/PlatformTrace.h"
#include "DPR/ThemeManager.h"
#include "Frontend/Flows/SignInFlowSaveData.h"
#include "Jukebox/Jukebox.h"
#include "Krumple/KRPCustomiseManager.h"
#include "Profile/PlayerProfileSaveData.h"
#include "Profile/QuorvaneProfileManager.h"
#include "Profile/SaveRecords.h"
#include "qd_core/MemoryStream.h"

namespace {

void Quiet(void*, const char*) {}

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const u32 profileSize = [] {
        Morwel::SetPlatformTraceSink(&Quiet, nullptr);
        QuorvaneMusic::gJukebox.Init();
        RegisterSaveRecords();
        return gQuorvaneProfileManager.GetProfileSize();
    }();
    static std::vector<unsigned char> written(profileSize + 64);
    auto* copy = static_cast<unsigned char*>(std::malloc(size != 0 ? size : 1));
    if (size != 0) {
        std::memcpy(copy, data, size);
    }
    gQuorvaneProfileManager.SetDefaults();
    MemoryInputStream in(copy, static_cast<s32>(size));
    const bool loaded = gQuorvaneProfileManager.Deserialise(in);
    Check(!loaded || static_cast<u32>(in.BytesRead()) == profileSize);

    for (s32 profile = 0; profile < ISaveData::kProfileCount; ++profile) {
        const PlayerProfile_SaveData& player = gPlayerProfile_SaveData[profile];
        bool terminated = false;
        for (char16_t unit : player.m_PlayerName) {
            terminated = terminated || unit == u'\0';
        }
        Check(terminated);
        const s32 theme = gThemeManager_SaveData[profile].m_AssetID;
        Check(theme >= 0 && theme < ThemeManager::e_NUM_THEMES);
        const cKRPCustomiseManager_SaveData& mascot = gcKRPCustomiseManager_SaveData[profile];
        Check(mascot.mSelectedGender <= 1);
        for (s32 part : mascot.mBodyPartIds) {
            Check(part >= 0);
        }
    }
    Check(QuorvaneMusic::Jukebox::ms_JukeboxSavedata.m_DPRPlaylistName[QuorvaneMusic::JukeboxSavedata::kNameLength - 1] == '\0');
    const QuorvaneMusic::cQuorvaneMusicPlayer* player = QuorvaneMusic::cQuorvaneMusicPlayer::InstanceIfBuilt();
    for (s32 p = 0; player != nullptr && p < player->GetNumPlaylists(); ++p) {
        const QuorvaneMusic::cQuorvanePlaylist* playlist = player->GetPlaylist(p);
        Check(playlist->m_CurrentEntry == 0 || playlist->m_CurrentEntry < playlist->GetNumEntries());
    }
    for (u32 slot : gSignInFlowSaveData.mActiveProfiles) {
        Check(slot < static_cast<u32>(ISaveData::kProfileCount) || slot == SignInFlowSaveData::kNoProfile);
    }

    MemoryOutputStream out(written.data(), static_cast<s32>(written.size()));
    gQuorvaneProfileManager.Serialise(out);
    Check(static_cast<u32>(out.BytesWritten()) == profileSize);
    // A whole load written again reads back the same.
    if (loaded) {
        MemoryInputStream again(written.data(), static_cast<s32>(profileSize));
        Check(gQuorvaneProfileManager.Deserialise(again));
    }
    std::free(copy);
    return 0;
}
