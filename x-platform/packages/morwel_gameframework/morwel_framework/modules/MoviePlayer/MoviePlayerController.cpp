/*
 * Turns a named movie request into a running playback and undoes its side effects afterwards. A
 * request picks up defaults from the registered table, Play resolves its video and audio sources
 * and hands them to the shared Vidra::gSMPlayer, and Update notices the end and calls Stop. From
 * the moment Play activates the streaming allocator, m_pMoviePlayer is non-null; Stop relies on
 * that to know that there is something to give back, so every way out of Play after that point
 * must leave it set or call Stop.
 */
#include "modules/MoviePlayer/MoviePlayerController.h"

#include <cstdio>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "Slots/SasAllocator.h"
#include "av/VidraSystem.h"
#include "file/filesys.h"
#include "framework/core/commandline/CommandLine.h"
#include "modules/FrontEnd/FMVDataManager.h"
#include "modules/Locale/Locale.h"
#include "modules/MoviePlayer/SMPlayer.h"

namespace Morwel::FMV {

std::map<std::string, SFMVDefaultArgs*> g_FMVideoToArgsMap;

namespace {

constexpr size_t kPathSize = 256;
constexpr int kExistsPriority = 100;

bool NoFmvOption() { return Framework::CommandLine::GetSingleton().FindOption("nofmv"); }

// The current language code; the locale's default before it exists.
const char* LanguageCode() {
    // Language() dereferences the instance, so its existence is tested first.
    if (Modules::Locale::GetInstance() != nullptr) {
        return Modules::Locale::Language().Get();
    }
    return Modules::gpEnglish;
}

// Formats into a path buffer; false (with a trace) when the path would not fit.
template <typename... Args>
bool FormatPath(char (&buffer)[kPathSize], const char* format, Args... args) {
    const int length = std::snprintf(buffer, kPathSize, format, args...);
    // snprintf answers the length it wanted to write, so 256 or more means the text was cut; 255
    // characters plus the terminator is the most that fits. The buffer is emptied so that no cut
    // path can be opened.
    if (length < 0 || static_cast<size_t>(length) >= kPathSize) {
        PlatformTrace("FMV: path for a movie too long, movie refused\n");
        buffer[0] = '\0';
        return false;
    }
    return true;
}

}  // namespace

void Initialise(std::vector<SFMVideoToArgsMap>* table) {
    if (table == nullptr) {
        return;
    }
    // Iterates by reference because the map keeps the address of each row's defaults. The vector
    // must not grow or be destroyed while the map is in use.
    for (SFMVideoToArgsMap& row : *table) {
        if (row.m_pVideoFileName != nullptr) {
            g_FMVideoToArgsMap[row.m_pVideoFileName] = &row.m_DefaultArgs;
        }
    }
}

void* AllocMem(const char*, int size, int, int, int) {
    // Tested before the cast, which would turn a negative size into a huge unsigned one.
    if (size <= 0) {
        return nullptr;
    }
    return SAS::gSasAllocator.Alloc(static_cast<u32>(size));
}

void FreeMem(void* block) {
    if (block != nullptr) {
        SAS::gSasAllocator.DeAlloc(block);
    }
}

// The name pointer is kept, not copied, so the text must last until Play has used it. A null name
// leaves the request empty, and Play refuses it.
SPlayMovieInfo::SPlayMovieInfo(const char* movieName, const char* renderGroup, s32 renderLayerIndex)
    : pRenderGroup(renderGroup), iRenderLayerIndex(renderLayerIndex) {
    if (movieName == nullptr) {
        return;
    }
    // operator[] enters an unknown name with a null pointer, hence the test below. Such a movie
    // keeps the member defaults: streamed from file, localised, and without separate audio.
    const SFMVDefaultArgs* defaults = g_FMVideoToArgsMap[movieName];
    pParamMovieName = movieName;
    if (defaults != nullptr) {
        pAudioStreamName = defaults->m_pAudioFileName;
        bStreamFromMem = defaults->m_bStreamFromMem;
        bCheckForLocalisedData = defaults->m_bLocalised;
    }
}

// Must run before the first Play, so that the movie library allocates through the callbacks set
// here.
void CMoviePlayerController::Initialise() {
    m_AudioVolume = 127;
    Vidra::vidra_sys.AllocMemFunc = AllocMem;
    Vidra::vidra_sys.FreeMemFunc = FreeMem;
    m_OldAntiAliasMode = Scene::s_AntiAlias;
    m_Disable = NoFmvOption();
}

// The callback gets 0 before any check, so it hears of refused requests too.
void CMoviePlayerController::Play(SPlayMovieInfo& info, Vidra::iAV_PLAYER_ExternalAudioSync* sync) {
    if (m_PlaybackAttemptedCallback != nullptr) {
        m_PlaybackAttemptedCallback(0);
    }
    if (m_Disable || NoFmvOption() || info.pParamMovieName == nullptr) {
        return;
    }
    char fileName[kPathSize];
    const bool named = FormatPath(fileName, info.bStreamFromMem ? "%s.mem" : "%s.vp6", info.pParamMovieName);
    // Both refusals come before the allocator is activated, so nothing has to be undone. A request
    // made while another movie is started is dropped, not queued.
    if (m_pMoviePlayer != nullptr || !named) {
        return;
    }

    SAS::gSasAllocator.Activate(false);
    m_pMoviePlayer = &Vidra::gSMPlayer;

    Vidra::SPlayBackConfig config;
    // The config holds bare pointers into these buffers, so they are declared at function level to
    // stay alive through the player's Play call.
    char videoPath[kPathSize] = {};
    char audioPath[kPathSize] = {};
    bool haveSource = false;
    const char* language = LanguageCode();
    if (info.bStreamFromMem) {
        config.loadMode = Vidra::AV_PLAYER::FROM_MEM;
        if (FMVDataManager* blocks = FMVDataManager::GetSingletonPtr()) {
            const size_t length = std::strlen(fileName);
            for (const FMVDataManager::FMVAsset& asset : blocks->m_Asset) {
                // Compares only as many characters as fileName has, so a block whose name
                // continues after "intro.mem" matches as well; the first match in the list is
                // taken.
                if (std::strncmp(asset.m_Name, fileName, length) == 0) {
                    config.Memory.data = asset.m_pAsset;
                    config.Memory.size = asset.m_AssetSize;
                    break;
                }
            }
        }
        haveSource = config.Memory.data != nullptr;
    } else {
        config.loadMode = Vidra::AV_PLAYER::STREAM;
        // With French current, "intro" resolves to "Movies/FR-FR/intro.vp6" when localised and to
        // "Movies/Neutral/intro.vp6" otherwise.
        haveSource = FormatPath(videoPath, "%s/%s/%s", "Movies", info.bCheckForLocalisedData ? language : "Neutral",
                                fileName);
        config.videoFile = haveSource ? videoPath : nullptr;
    }
    if (info.pAudioStreamName != nullptr && info.pAudioStreamName[0] != '\0') {
        // The order matters: the disk is asked only about a path that was built completely. If any
        // step fails, the neutral path is written over the same buffer.
        const bool localised = info.bCheckForLocalisedData &&
                               FormatPath(audioPath, "%s/%s/%s/%s", "Movies", "Audio", language, info.pAudioStreamName) &&
                               FILESYS_existssync(audioPath, kExistsPriority) != 0;
        if (!localised) {
            // FormatPath stands first so that it runs even without a video source, while the
            // second operand keeps that earlier failure. An audio path that is too long therefore
            // refuses the whole movie.
            haveSource = FormatPath(audioPath, "%s/%s/%s/%s", "Movies", "Audio", "Neutral", info.pAudioStreamName) &&
                         haveSource;
        }
        config.audioFile = audioPath;
    }
    config.texformat = Vidra::VD_ARGB_8888;
    config.pRenderGroup = info.pRenderGroup;
    config.iRenderLayerIndex = info.iRenderLayerIndex;
    config.pExternalAudioSync = sync;
    // Without a source the controller counts as started with no movie: the next Update stops it.
    if (!haveSource) {
        return;
    }

    // Saved before the next line overwrites it; Stop restores this value.
    m_OldAntiAliasMode = Scene::s_AntiAlias;
    Scene::s_AntiAlias = ANTIALIAS_NONE;
    Vidra::gSMPlayer.Play(config);
    if (Vidra::gSMPlayer.IsMoviePlaying()) {
        if (m_PlaybackAttemptedCallback != nullptr) {
            m_PlaybackAttemptedCallback(1);
        }
    } else {
        // The player did not start, so the anti-alias mode and the allocator are given back at
        // once, and the callback never receives 1.
        Stop();
    }
}

// Harmless when nothing is started, which keeps DeActivate paired with the Activate in Play. The
// player stops first, so that blocks it releases through FreeMem go back before the allocator is
// deactivated.
void CMoviePlayerController::Stop() {
    if (m_pMoviePlayer == nullptr) {
        return;
    }
    m_pMoviePlayer->Stop();
    m_pMoviePlayer = nullptr;
    Scene::s_AntiAlias = m_OldAntiAliasMode;
    m_pBigSubtitleBuffer = nullptr;
    SAS::gSasAllocator.DeActivate();
}

void CMoviePlayerController::Update() {
    if (m_pMoviePlayer == nullptr) {
        return;
    }
    if (!m_pMoviePlayer->IsMoviePlaying()) {
        Stop();
    } else if (m_PlaybackAttemptedCallback != nullptr) {
        m_PlaybackAttemptedCallback(2);
    }
}

void CMoviePlayerController::RenderUpdate() {
    if (m_pMoviePlayer != nullptr && m_pMoviePlayer->IsMoviePlaying()) {
        m_pMoviePlayer->Process();
    }
    // Called every frame, even with no movie started; only Process depends on a running one.
    Vidra::gSMPlayer.RenderUpdate();
}

void CMoviePlayerController::Pause() {
    // A started controller may still have no mAVPlayer, so both pointers are tested here and in
    // the methods below.
    if (m_pMoviePlayer != nullptr && m_pMoviePlayer->mAVPlayer != nullptr) {
        m_pMoviePlayer->mAVPlayer->Pause();
    }
}

void CMoviePlayerController::UnPause() {
    if (m_pMoviePlayer != nullptr && m_pMoviePlayer->mAVPlayer != nullptr) {
        m_pMoviePlayer->mAVPlayer->UnPause();
    }
}

bool CMoviePlayerController::IsPaused() const {
    return m_pMoviePlayer != nullptr && m_pMoviePlayer->mAVPlayer != nullptr && m_pMoviePlayer->mAVPlayer->IsPaused();
}

s32 CMoviePlayerController::SetVolume(u32 volume) {
    if (m_pMoviePlayer == nullptr || m_pMoviePlayer->mAVPlayer == nullptr) {
        return -1;
    }
    const s32 result = m_pMoviePlayer->mAVPlayer->SetVol(volume);
    // A refused volume leaves the remembered one unchanged.
    if (result >= 0) {
        m_AudioVolume = volume;
    }
    return result;
}

// The colour is not remembered: a call made while no movie plays has no effect on a later one.
void CMoviePlayerController::SetColour(u32 colour) {
    if (m_pMoviePlayer != nullptr && m_pMoviePlayer->IsMoviePlaying() && Vidra::SMPlayer::mVD != nullptr) {
        Vidra::SMPlayer::mVD->m_Colour = colour;
    }
}

}  // namespace Morwel::FMV
