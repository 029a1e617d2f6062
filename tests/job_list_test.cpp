/*
 * Checks how raw list bytes become parsed jobs: `text_mode_translate` rewrites a buffer in place
 * and returns its new length, and `parse_list` splits the text into entries or reports the first
 * bad line with a reason. `parse_list_bytes` chains the two, so a list read in binary parses as if
 * read in text mode.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job_list.h"
#include "platform.h"

namespace {

std::string translate(std::string bytes)
{
    // Translation only shortens, so resizing to the returned length drops the stale tail left
    // behind the moved bytes.
    bytes.resize(text_mode_translate(bytes.data(), bytes.size()));
    return bytes;
}

TEST(TextMode, OnlyCrLfPairsAndCtrlZAreSpecial)
{
    const struct {
        std::string raw, text;
    } rows[] = {
        {"", ""},
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb", "a\rb"},           // a lone CR is an ordinary byte
        {"a\r", "a\r"},             // also at the very end
        {"\r\r\n", "\r\n"},         // the second CR pairs with the LF
        {"\n\r", "\n\r"},
        {"ab\x1A\r\nmore", "ab"},   // Ctrl-Z ends the input
        {"\x1A", ""},
        {std::string("a\0b\r\n", 5), std::string("a\0b\n", 4)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.raw));
        EXPECT_EQ(translate(row.raw), row.text);
    }
    // The scan ends at the size given, even with a LF just behind it.
    std::string cr_at_the_end = "a\r\n";
    // Only two bytes are scanned, so the CR has no LF to pair with and stays: the length is still
    // 2.
    EXPECT_EQ(text_mode_translate(cr_at_the_end.data(), 2), 2u);
}

TEST(ParseList, FailureNamesTheFirstBadLineAndWhy)
{
    const std::string ok = "a\tb\tc\n";
    const struct {
        std::string text;
        // Lines count from 1. In the rows, an empty line gives column 0 and a leading TAB column
        // 1; a short line gives the column of its line end, as "a\tb\n" gives 4.
        std::uint64_t line, column;
        std::string reason;
    } rows[] = {
        {"\n", 1, 0, "empty line"},
        {ok + ok + "\n", 3, 0, "empty line"},
        {ok + "\ta\tb\tc\n", 2, 1, "line starts with a TAB"},
        {ok + "a\tb\n", 2, 4, "fewer than three fields"},   // where the third would start
        {"a\tb\t\n", 1, 5, "fewer than three fields"},
        {"a\t\tc\n", 1, 5, "fewer than three fields"},
        {"abc\n", 1, 4, "fewer than three fields"},
        {ok + "a\tb\t" + std::string(1019, 'c') + "\n", 2, 1023,
         "line too long: 1023 bytes, at most 1022"},
        {ok + "a\tb\t" + std::string(1020, 'c'), 2, 1024,
         "line too long: 1024 bytes, at most 1023"},
        {"\n" + std::string(5000, 'x'), 1, 0, "empty line"}, // the first fault is reported
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.text.substr(0, 40)));
        std::vector<list_entry> entries;
        list_failure failure;
        EXPECT_FALSE(parse_list(row.text, entries, failure));
        EXPECT_EQ(failure.line, row.line);
        EXPECT_EQ(failure.column, row.column);
        EXPECT_EQ(failure.reason, row.reason);
    }
}

TEST(ParseList, ColumnTwoIsTheTrimAndColumnThreeTheOutput)
{
    std::vector<list_entry> entries;
    list_failure failure;
    // A fourth field is ignored, a run of TABs separates like one, and a last line without LF
    // still counts.
    ASSERT_TRUE(parse_list("in 1\ttrim 1\tout 1\tignored\nin 2\t\ttrim 2\t\t\tout 2", entries,
                           failure));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].infile, "in 1");
    EXPECT_EQ(entries[0].timetrim, "trim 1");
    EXPECT_EQ(entries[0].outfile, "out 1");
    EXPECT_EQ(entries[1].infile, "in 2");
    EXPECT_EQ(entries[1].timetrim, "trim 2");
    EXPECT_EQ(entries[1].outfile, "out 2");
}

TEST(ParseList, BytesAreTranslatedBeforeParsing)
{
    // In "\r\r\n" only the second CR pairs, so the first stays in `out\r`. Ctrl-Z ends the input,
    // so the two empty lines after it never reach the parser, which would otherwise fail on them.
    const std::string raw = "in\ttrim\tout\r\r\nx\ty\tz\r\n\x1A\n\n";
    job_list list;
    list_failure failure;
    ASSERT_TRUE(parse_list_bytes(copy_bytes(raw), list, failure)) << failure.reason;
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].outfile, "out\r");
    EXPECT_EQ(list.entries[1].outfile, "z");
}

TEST(ParseList, MillionJobsAreReadInOrder)
{
    std::string text;
    // One million CR LF lines check that order survives at scale.
    for (int i = 0; i < 1'000'000; ++i)
        text += "in" + std::to_string(i) + "\tt\tout" + std::to_string(i) + "\r\n";
    job_list list;
    list_failure failure;
    ASSERT_TRUE(parse_list_bytes(copy_bytes(text), list, failure)) << failure.reason;
    ASSERT_EQ(list.entries.size(), 1'000'000u);
    EXPECT_EQ(list.entries[0].infile, "in0");
    EXPECT_EQ(list.entries[999'999].outfile, "out999999");
}

} // namespace
