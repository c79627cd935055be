/*
 * Gives each text argument its own malloc copy, so arguments can be copied and destroyed
 * independently. A failed allocation leaves the text null.
 */
#include "modules/CLI/CLICallBackArg.h"

#include <cstdlib>
#include <cstring>

namespace {

char* CopyText(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const std::size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(length));
    if (copy != nullptr) {
        std::memcpy(copy, text, length);
    }
    return copy;
}

}  // namespace

CCLICallBackArg::CCLICallBackArg(const char* text) : m_Type(eParamString) { m_Data.mText = CopyText(text); }

CCLICallBackArg::CCLICallBackArg(const CCLICallBackArg& other) : m_Type(other.m_Type), m_Data(other.m_Data) {
    // The member-wise copy shares the other's pointer; without this replacement both destructors
    // would free the same text.
    if (HasText()) {
        m_Data.mText = CopyText(other.m_Data.mText);
    }
}

CCLICallBackArg& CCLICallBackArg::operator=(const CCLICallBackArg& other) {
    // Self-assignment would otherwise free the text before copying it.
    if (this == &other) {
        return *this;
    }
    // Must test the old type, before m_Type is overwritten.
    if (HasText()) {
        std::free(m_Data.mText);
    }
    m_Type = other.m_Type;
    m_Data = other.m_Data;
    if (HasText()) {
        m_Data.mText = CopyText(other.m_Data.mText);
    }
    return *this;
}

CCLICallBackArg::~CCLICallBackArg() {
    if (HasText()) {
        std::free(m_Data.mText);
    }
}
