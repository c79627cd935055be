/*
 * Collects platform report text in a process-wide buffer while a ReportCapture exists. Lifetimes
 * must not overlap, because they share the buffer and a destructor removes the sink for all of
 * them.
 */
#include "testing/report_capture.h"

#include <mutex>

#include "platform/os_report.h"

namespace Testing {
namespace {

std::mutex gLock;
std::string gText;

void Collect(const char* text) {
    std::lock_guard guard(gLock);
    gText += text;
}

}  // namespace

ReportCapture::ReportCapture() {
    // Cleared before the sink is installed, so no new report is lost and no earlier text remains.
    Clear();
    Platform::SetReportSink(&Collect);
}

ReportCapture::~ReportCapture() { Platform::SetReportSink(nullptr); }

std::string ReportCapture::Text() const {
    std::lock_guard guard(gLock);
    return gText;
}

void ReportCapture::Clear() {
    std::lock_guard guard(gLock);
    gText.clear();
}

}  // namespace Testing
