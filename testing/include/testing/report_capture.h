#pragma once
// Collects everything written through OSReport while it is alive.
#include <string>

namespace Testing {

class ReportCapture {
public:
    ReportCapture();
    ~ReportCapture();
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    std::string Text() const;
    bool Contains(const std::string& fragment) const { return Text().find(fragment) != std::string::npos; }
    void Clear();
};

}  // namespace Testing
