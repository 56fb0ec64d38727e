// libFuzzer target: arbitrary bytes as the lines of a scan stream, through the reply decoder and the
// parameter-line decoding. The first two bytes choose the expected scan size and value width.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ScanReplyParser.h"
#include "ScipCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int count = 1 + data[0] * 5;
    const int width = 2 + data[1] % 3;
    std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);

    qrk::ScanReplyParser parser;
    parser.begin("MD00001080000", width, count);
    std::vector<long> values;
    while (!input.empty()) {
        const size_t lf = input.find('\n');
        const std::string_view line = input.substr(0, lf);
        input.remove_prefix(lf == std::string_view::npos ? input.size() : lf + 1);
        if (line.size() > 256) { // the line reader never hands on longer lines
            parser.abandonReply();
            continue;
        }
        if (parser.feed(line) == qrk::ScanReplyParser::Result::Scan) {
            parser.decodeInto(values);
            if (values.size() != static_cast<size_t>(count)) __builtin_trap();
            for (long v : values)
                if (v < 0 || v >= (1L << (6 * width))) __builtin_trap();
        }
        std::string_view key, value;
        if (qrk::scip::splitParameterLine(line, key, value) == qrk::scip::ParameterLine::Ok && key.empty())
            __builtin_trap();
        (void)qrk::scip::parseDecimal(line);
    }
    return 0;
}
