#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch.h"

namespace {

const std::vector<list_entry> two = {{"inA", "A", "tA"}, {"inB", "B", "tB"}};
const std::string call_a = "call :ENCFUNC 000000.v.avs 000000.a.avs \"A\"\r\n";
const std::string call_b = "call :ENCFUNC 000001.v.avs 000001.a.avs \"B\"\r\n";

TEST(BatchExpand, EachMarkerBecomesEveryCallLine)
{
    const struct {
        std::string text, expected;
    } rows[] = {
        {"__ENCFUNC__\r\n", call_a + call_b + "\r\n"},
        {"x\n__ENCFUNC__\ny\n", "x\n" + call_a + call_b + "\ny\n"}, // CR LF even in an LF file
        {"__ENCFUNC____ENCFUNC__", call_a + call_b + call_a + call_b},
        {"__ENCFUNC__ENCFUNC__", call_a + call_b + "ENCFUNC__"},
        {"__INFILE__ __encfunc__", "__INFILE__ __encfunc__"},
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(batch_expand(row.text, video_pattern, audio_pattern, two), row.expected);
    }
}

TEST(BatchCallLine, NamesTheScriptsAndQuotesTheOutput)
{
    std::string line;
    batch_call_line(line, "1234567.v.avs", "1234567.a.avs", "E:\\a b.mkv");
    EXPECT_EQ(line, "call :ENCFUNC 1234567.v.avs 1234567.a.avs \"E:\\a b.mkv\"\r\n");
}

} // namespace
