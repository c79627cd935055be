// Recorded GPU frames of any shape through their parser (platform/gx_record.h): each input is a file's
// bytes, copied into a block of exactly its size so that any read past it is caught; a frame the parser
// takes must name only states and vertices it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gx_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* copy = static_cast<u8*>(std::malloc(size == 0 ? 1 : size));
    std::memcpy(copy, data, size);
    Platform::GxRecordedFrame frame;
    std::string error;
    if (Platform::GxParseRecordedFrame(copy, size, frame, &error)) {
        for (const Platform::GxRecordedFrame::Op& op : frame.ops) {
            if (op.kind == Platform::GxRecordedFrame::Kind::Draw &&
                (op.state >= frame.states.size() || u64{op.first} + op.count > frame.vertices.size())) {
                std::abort();
            }
        }
    } else if (error.empty()) {
        std::abort();  // a refusal always says why
    }
    std::free(copy);
    return 0;
}
