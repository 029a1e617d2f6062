// encprep-check's reading of the batch template: its lines as the command
// interpreter sees them, read once into one record that the batch
// template's rules (check_batch_rules.h) look at, and what reads a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One line of the batch template without its line end, as the interpreter
// sees it.
struct batch_line {
    std::uint64_t number;
    std::size_t start; // offset in the template
    std::string_view text;
    bool comment;
};

// A line that hands enc.bat to encprep-run, and what it passes on.
struct runner_call {
    std::uint64_t line = 0;
    bool passes_output = false;    // {output}
    bool through_variable = false; // the encoder is %ENCODER%
    std::string encoder;           // the word after "--", or ENCODER's value; empty: none
};

// The batch template as its rules see it, found in one pass.
struct batch_template {
    std::string_view text; // up to a NUL: what encprep copies
    std::string_view folder; // where enc.bat runs
    std::vector<batch_line> lines;
    std::uint64_t first_marker = 0, last_marker = 0; // the call lines, outside comments
    std::uint64_t label = 0;     // :ENCFUNC
    std::uint64_t label_end = 0; // the next label, or past the last line
    std::vector<std::uint64_t> code_page_lines; // lines that set a code page
    std::vector<runner_call> runners;           // lines that start encprep-run
    std::uint64_t encoder_set_line = 0;         // the last set "ENCODER=..."
    std::string encoder_set;                    // what it sets

    bool in_encfunc(std::uint64_t n) const { return label != 0 && n > label && n < label_end; }
    // Where the call lines take a chcp into account: above them, outside :ENCFUNC.
    bool before_calls(std::uint64_t n) const
    {
        return (first_marker == 0 || n < first_marker) && !in_encfunc(n);
    }
};

/// The batch template `bytes`, of enc.bat that runs in `folder`, read in one pass.
batch_template read_batch(std::string_view bytes, std::string_view folder);

/// What reads a line of the batch template (check_batch_reading.cpp says how).
std::string_view command_of(std::string_view line);
bool contains_nocase(std::string_view text, std::string_view word);
bool switches_to_utf8(std::string_view command);
std::size_t unquoted_third_argument(std::string_view line, std::size_t& length);
std::size_t quoted_third_argument(std::string_view line);
std::vector<std::string_view> commands_of(std::string_view line);
std::string_view first_word(std::string_view command, std::string_view* rest = nullptr);
bool runs_word(std::string_view command, std::string_view word, std::string_view* rest);
bool leaves_unconditionally(std::string_view line);
bool is_label(std::string_view line);
bool encoder_set(std::string_view line, std::string& path);
