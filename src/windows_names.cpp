#include "windows_names.h"

#include <algorithm>
#include <cctype>

namespace {

// Names that open a device, whatever extension follows them.
constexpr std::string_view reserved_names[] = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

// Characters no Windows file name may hold ('"' and ':' have findings of their own).
constexpr std::string_view forbidden_chars = "<>|?*";

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

} // namespace

bool equal_nocase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

namespace {

char key_char(char c)
{
    return c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

std::string windows_key(std::string_view name)
{
    std::string key(name);
    for (char& c : key)
        c = key_char(c);
    return key;
}

bool same_windows_name(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return key_char(x) == key_char(y);
           });
}

std::uint64_t windows_name_hash(std::string_view name)
{
    std::uint64_t hash = 14695981039346656037u; // FNV-1a
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(key_char(c))) * 1099511628211u;
    return hash;
}

std::string windows_name_problem(std::string_view name, std::size_t& offset)
{
    // A \\?\ path is passed to the file system as it stands: no device
    // names, no dropped dots or blanks, but the file system's own forbidden
    // characters still count, after the prefix.
    constexpr std::string_view literal_prefix = "\\\\?\\";
    const bool literal = name.starts_with(literal_prefix);
    const std::size_t first = literal ? literal_prefix.size() : 0;
    for (std::size_t at = first; at < name.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(name[at]);
        offset = at;
        if (forbidden_chars.find(name[at]) != std::string_view::npos)
            return "holds '" + std::string(1, name[at]) +
                   "', which Windows does not allow in a file name: the encoder cannot create it";
        // A lone CR has a finding of its own: the list's line ends.
        if (c < 0x20 && c != '\r')
            return "holds a control character (byte " + std::to_string(c) +
                   "), which Windows does not allow in a file name: the encoder cannot create it";
        // Only "X:" at the start names a drive; a colon anywhere else names a
        // stream of another file.
        const bool drive = at == first + 1 && std::isalpha(static_cast<unsigned char>(name[first]));
        if (name[at] == ':' && !drive)
            return "holds ':' past the drive letter: Windows takes the rest for a hidden "
                   "stream of another file, or refuses the name; use another character";
    }
    if (literal)
        return {};
    // Each part of the path: a device name, or a trailing dot or space.
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end]))
            ++end;
        const std::string_view part = name.substr(start, end - start);
        const bool drive = start == 0 && part.size() == 2 && part[1] == ':';
        if (!part.empty() && !drive && part != "." && part != "..") {
            std::string_view stem = part.substr(0, part.find('.'));
            while (stem.ends_with(' '))
                stem.remove_suffix(1);
            offset = start;
            if (std::any_of(std::begin(reserved_names), std::end(reserved_names),
                            [&](std::string_view reserved) { return equal_nocase(stem, reserved); }))
                return "names a device (CON, NUL, AUX, PRN, COM1 to COM9, LPT1 to LPT9 are "
                       "devices in every folder, with any extension): the encoding goes to the "
                       "device, not to a file; rename it";
            offset = end - 1;
            if (part.ends_with('.') || part.ends_with(' '))
                return std::string("ends a name with a ") + (part.ends_with('.') ? "dot" : "space") +
                       ", which Windows drops: the file is created under another name than "
                       "the list gives; remove it";
        }
        start = end + 1;
    }
    return {};
}
