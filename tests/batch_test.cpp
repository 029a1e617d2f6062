#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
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

// The batch that stands in while encprep writes is read by cmd in whatever
// code page the console has, and may be started by a program that waits on
// it: plain ASCII, one command a CR LF line, messages to standard error, no
// pause, and a failing status at the end.
TEST(UnfinishedBatch, IsPlainAsciiCommandsThatFail)
{
    const std::string_view text = unfinished_batch;
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= ' ' && c <= '~') || c == '\r' || c == '\n';
    }));
    EXPECT_TRUE(text.starts_with("@echo off\r\n"));
    EXPECT_TRUE(text.ends_with("\r\nexit /b 1\r\n"));
    EXPECT_EQ(text.find("pause"), std::string_view::npos);
    std::size_t echoes = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string_view::npos);
        const std::string_view line = text.substr(at, end + 1 - at);
        SCOPED_TRACE(line);
        EXPECT_TRUE(line.ends_with("\r\n"));
        EXPECT_EQ(line.find('\r'), line.size() - 2);
        const bool echo = line.starts_with(">&2 echo ");
        echoes += echo;
        EXPECT_TRUE(echo || line.starts_with("rem ") || at == 0 || end + 1 == text.size());
        at = end + 1;
    }
    EXPECT_GT(echoes, 0u);
}

} // namespace
