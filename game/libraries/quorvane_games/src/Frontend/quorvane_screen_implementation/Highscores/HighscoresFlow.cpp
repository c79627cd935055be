#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresFlow.h"

void cHighscoresFlow::Begin(GUIScreen& screen, const Callback0<>& done) {
    m_Screen = &screen;
    m_Callback = done;
    m_Running = true;
}

void cHighscoresFlow::Leave() {
    if (!m_Running) {
        return;
    }
    m_Running = false;
    m_Callback();
}
