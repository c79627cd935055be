#include "Frontend/BootUpFlow.h"

#include <cstring>

#include "framework/core/commandline/CommandLine.h"
#include "modules/Locale/Locale.h"
#include "modules/System/System.h"

bool g_ifSplashMovieIsDone = false;

s32 QuickStartControllerOption() {
    const char* value = nullptr;
    if (!Morwel::Framework::CommandLine::GetSingleton().FindOption("QuickStartController", &value) || value == nullptr) {
        return -1;
    }
    if (value[0] < '0' || value[0] > '3') {
        return -1;
    }
    return value[0] - '0';
}

void BootUpFlow::Begin(GUIScreen& screen, const Callback0<>& done) {
    m_Screen = &screen;
    m_Callback = done;
    m_isRunning = true;
    m_InStartScreen = false;
}

void BootUpFlow::AutoDetectLanguage() {
    if (Morwel::Modules::Locale::GetInstance() == nullptr) {
        return;
    }
    const char* code = Morwel::System::GetLanguageCode();
    const Morwel::Modules::cSKU& sku = Morwel::Modules::Locale::SKU();
    s32 index = 0;
    if (code != nullptr && sku.HasLanguage(code)) {
        for (s32 i = 0; i < sku.LanguageCount(); ++i) {
            const char* language = sku.GetLanguage(i);
            if (language != nullptr && std::strcmp(language, code) == 0) {
                index = i;
            }
        }
    }
    if (const char* language = sku.GetLanguage(index)) {
        Morwel::Modules::Locale::Language().Set(language);
    }
}
