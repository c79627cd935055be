#pragma once
// The reaction-toy game's bonus-time pop-up: one text, "EXTRATIME", that whoever holds the widget fills.
// Main thread only.
#include "FEngModule/FEng/FEngStandard.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/cFeBase.h"

class cFeVimboExtraTime : public cFeBase {
public:
    explicit cFeVimboExtraTime(FEPackage* package) : cFeBase(package), m_ComponentText(package, FEHashUpper("EXTRATIME")) {}

    GUIString m_ComponentText;
};
