// An encoder's command: its placeholders, and the command lines that the C
// runtime and the command interpreter read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The encoder's path without the blanks and double quotes pasted around it.
std::string clean_program(std::string_view program);

/// The names a command template's placeholders stand for.
struct job_names {
    std::string video, audio, output /* the partial */, final_name;
};

/// `words` with every {video}, {audio}, {output} and {final} replaced; any
/// other text stays as it is.
std::vector<std::string> expand_command(const std::vector<std::string>& words,
                                        const job_names& names);

/// Whether a command template writes somewhere the runner knows of.
bool names_output(const std::vector<std::string>& words);

/// One argument quoted so that the C runtime's command-line parser gives it
/// back unchanged.
std::string quote_for_crt(std::string_view arg);

/// The command line CreateProcess gets for `words` (the program first).
std::string crt_command_line(const std::vector<std::string>& words);

/// Whether `program` is run by the command interpreter (.bat or .cmd).
bool is_batch_program(std::string_view program);

/// Whether `program` is a Windows shortcut (.lnk), which is no program.
bool is_shortcut(std::string_view program);

/// What the interpreter cannot pass on unchanged, or "" when `arg` is safe:
/// inside double quotes it still expands %, and a double quote, a line end
/// or a backslash before the closing quote changes where an argument ends
/// for the program the batch file hands it to.
std::string cmd_unsafe(std::string_view arg);

/// The arguments cmd.exe gets to run the batch program `words[0]` with
/// `words`: /d /v:off /s /c ""PROGRAM" "ARG" ...". The caller has checked
/// every word with cmd_unsafe.
std::string cmd_command_line(const std::vector<std::string>& words);

/// A Windows command line split into words as the C runtime splits it,
/// except the word after "--" (the encoder), where a run of double quotes
/// counts as one: a path pasted with its quotes into quotes stays whole.
std::vector<std::string> split_command_line(std::string_view line);

/// Whether a console's owning command interpreter, started with
/// `command_line`, closes the window when its batch ends (cmd /c, as a
/// double-click starts one) rather than staying open (cmd /k, a prompt).
bool closes_window(std::string_view command_line);
