#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform.h"
#include "template.h"
#include "test_util.h"

namespace {

TEST(ScriptName, IndexIsZeroPaddedToAtLeastSixDigits)
{
    const struct {
        std::uint64_t index;
        std::string name;
    } rows[] = {
        {0, "000000.v.avs"},
        {41, "000041.v.avs"},
        {999'999, "999999.v.avs"},
        {1'000'000, "1000000.v.avs"},
        {std::uint64_t{1} << 32, "4294967296.v.avs"}, // past any 32-bit int
        {UINT64_MAX, "18446744073709551615.v.avs"},
    };
    for (const auto& row : rows) {
        char name[script_name_max + 1];
        EXPECT_EQ(std::string(name, script_name(name, video_pattern, row.index)), row.name);
    }
}

TEST(NameCounter, CountsUpAndGrowsPastSixDigits)
{
    const struct {
        std::uint64_t start;
        std::vector<std::string> names;
    } rows[] = {
        {0, {"000000.a.avs", "000001.a.avs", "000002.a.avs"}},
        {9, {"000009.a.avs", "000010.a.avs"}},
        {999'998, {"999998.a.avs", "999999.a.avs", "1000000.a.avs", "1000001.a.avs"}},
        {9'999'999, {"9999999.a.avs", "10000000.a.avs"}},
    };
    for (const auto& row : rows) {
        name_counter counter = name_counter_at(audio_pattern, row.start);
        for (const std::string& name : row.names) {
            EXPECT_EQ(name_of(counter), name);
            EXPECT_EQ(std::string(counter.text), name); // usable as a C string
            // Whatever lies behind the name must not show when it grows a digit.
            std::fill(counter.text + counter.size + 1, std::end(counter.text), '#');
            name_counter_next(counter);
        }
    }
}

TEST(TemplateSubstitute, LeftmostPlaceholderWinsAndValuesAreNotRescanned)
{
    const list_entry entry{"IN", "OUT", "TRIM"};
    const struct {
        std::string text, expected;
    } rows[] = {
        {"", ""},
        {"no placeholders\r\n", "no placeholders\r\n"},
        {"__INFILE____OUTFILE__", "INOUT"},           // back to back
        {"___INFILE__", "_IN"},                       // a third underscore stays
        {"__TIMETRIM__ and __TIMETRIM__", "TRIM and TRIM"},
        {"end: __OUTFILE__", "end: OUT"},
        {"__INFILE__OUTFILE__", "INOUTFILE__"},       // overlap: the earlier one wins
        {"__infile__ __INFILE_ _INFILE__", "__infile__ __INFILE_ _INFILE__"},
        {"__ENCFUNC__", "__ENCFUNC__"},
        {"__", "__"},
        {"____", "____"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(template_substitute(row.text, entry), row.expected);
    }
}

TEST(TemplateSubstitute, ValueHoldingAPlaceholderIsWrittenAsIs)
{
    const list_entry entry{"__OUTFILE__", "__INFILE__", "__TIMETRIM__"};
    EXPECT_EQ(template_substitute("__INFILE__|__OUTFILE__|__TIMETRIM__", entry),
              "__OUTFILE__|__INFILE__|__TIMETRIM__");
}

// Pieces of every length from none to several hundred bytes, with one and
// with three rounds of placeholders, values in storage that ends with them
// (AddressSanitizer sees any read past it), into an empty buffer and one
// holding stale bytes.
TEST(TemplateExpand, PiecesOfAnyLengthIntoEmptyAndStaleBuffers)
{
    const std::size_t literal_lengths[] = {0, 1, 15, 16, 17, 47, 48, 49, 64, 65, 255, 256, 257};
    const std::size_t value_lengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 95, 96, 97, 255, 256, 257};
    for (const int rounds : {1, 3}) {
        for (const std::size_t literal_length : literal_lengths) {
            const std::string a(literal_length, 'a'), b(literal_length, 'b');
            const std::string c(literal_length, 'c');
            std::string text;
            for (int round = 0; round < rounds; ++round)
                text += a + "__INFILE__" + b + "__TIMETRIM__" + "__OUTFILE__";
            text += c;
            const template_plan plan = template_compile(text);
            for (const std::size_t value_length : value_lengths) {
                SCOPED_TRACE(testing::Message() << rounds << " rounds, literals "
                                                << literal_length << ", values " << value_length);
                std::unique_ptr<char[]> storage[3];
                std::string_view values[3];
                for (int i = 0; i < 3; ++i) {
                    storage[i] = std::make_unique<char[]>(value_length);
                    for (std::size_t k = 0; k < value_length; ++k)
                        storage[i][k] = static_cast<char>('0' + i * 3 + k % 3);
                    values[i] = {storage[i].get(), value_length};
                }
                const list_entry entry{values[0], values[1], values[2]};
                std::string expected;
                for (int round = 0; round < rounds; ++round)
                    expected += a + std::string(values[0]) + b + std::string(values[2]) +
                                std::string(values[1]);
                expected += c;
                std::string empty, stale(2 * expected.size() + 100, '#');
                for (std::string* buffer : {&empty, &stale}) {
                    const std::size_t length = template_expand(plan, entry, *buffer);
                    EXPECT_EQ(buffer->substr(0, length), expected);
                }
            }
        }
    }
}

TEST(ReadWholeFile, DirectoryCannotBeRead)
{
    temp_folder folder;
    byte_buffer bytes;
    EXPECT_FALSE(read_whole_file(folder.path.string().c_str(), bytes));
}

#ifndef _WIN32
// Inputs that are no regular file are refused at once, never waited on: a
// FIFO without a writer (a blocking open would wait for one), a FIFO with
// one, a device that never ends. A hang fails the test by its time limit.
TEST(ReadWholeFile, RefusesWhatIsNoRegularFileWithoutWaiting)
{
    temp_folder folder;
    const std::filesystem::path fifo = folder.path / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    byte_buffer bytes;
    EXPECT_FALSE(read_whole_file(fifo.c_str(), bytes));
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "__INFILE__\n", 11), 11);
    EXPECT_FALSE(read_whole_file(fifo.c_str(), bytes));
    ::close(writer);
    EXPECT_FALSE(read_whole_file("/dev/zero", bytes));
}

// A close that fails (here: its descriptor is gone) fails the output, even
// when every write went through.
TEST(CloseOutput, ReportsAFailedClose)
{
    temp_folder folder;
    output_file file;
    ASSERT_TRUE(open_output((folder.path / "out").c_str(), file));
    EXPECT_TRUE(write_output(file, "bytes"));
    ::close(static_cast<int>(file.handle));
    EXPECT_FALSE(close_output(file));
}
#endif

} // namespace
