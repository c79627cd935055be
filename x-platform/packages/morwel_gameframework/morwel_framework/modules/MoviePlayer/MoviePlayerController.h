#pragma once
// The full-screen movie controller, as far as the pointer module reads it: whether a playback is in
// progress.
#include "Common/Singleton.h"

namespace Vidra {
class SMPlayer;
}

namespace Morwel::FMV {

class CMoviePlayerController : public Singleton<CMoviePlayerController> {
public:
    CMoviePlayerController() = default;

    bool IsStarted() const { return m_pMoviePlayer != nullptr; }
    bool IsFinished() const { return m_pMoviePlayer == nullptr; }

    Vidra::SMPlayer* m_pMoviePlayer = nullptr;  // the playback wrapper while a movie plays, else null
};

}  // namespace Morwel::FMV
