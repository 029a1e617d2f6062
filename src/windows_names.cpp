// Windows' rules for file names, as data (windows_names.h).
#include "windows_names.h"

#include <algorithm>
#include <cctype>
#include <vector>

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

constexpr std::string_view literal_prefix = "\\\\?\\";

// "name::$DATA" is the file's own data, as "name" is.
std::string_view without_data_stream(std::string_view name)
{
    constexpr std::string_view data = "::$DATA";
    if (name.size() > data.size()) {
        const std::string_view tail = name.substr(name.size() - data.size());
        if (std::equal(tail.begin(), tail.end(), data.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == b;
            }))
            name.remove_suffix(data.size());
    }
    return name;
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

// Lower case of a code point, as far as Windows' case table and the names
// of recordings go: Latin, Greek and Cyrillic letters.
char32_t fold(char32_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    const bool even = c % 2 == 0;
    if ((c >= 0x100 && c <= 0x12F && even) || (c >= 0x132 && c <= 0x137 && even) ||
        (c >= 0x139 && c <= 0x148 && !even) || (c >= 0x14A && c <= 0x177 && even) ||
        (c >= 0x179 && c <= 0x17E && !even))
        return c + 1;
    if (c == 0x178)
        return 0xFF;
    if ((c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Appends `text` with its letters folded. Invalid UTF-8, and code points
// past the two-byte range, are copied as they stand.
void append_folded(std::string& out, std::string_view text, bool utf8)
{
    for (std::size_t at = 0; at < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            out += static_cast<char>(fold(c));
        } else if (!utf8) {
            // Windows-1252: S, OE and Z with caron or ligature, Y with diaeresis.
            switch (c) {
            case 0x8A: case 0x8C: case 0x8E: out += static_cast<char>(c + 0x10); break;
            case 0x9F: out += '\xFF'; break;
            default: out += static_cast<char>(fold(c));
            }
        } else if ((c & 0xE0) == 0xC0 && at + 1 < text.size() &&
                   (static_cast<unsigned char>(text[at + 1]) & 0xC0) == 0x80) {
            const char32_t code = (char32_t(c & 0x1F) << 6) | (text[at + 1] & 0x3F);
            append_utf8(out, fold(code));
            ++at;
        } else {
            out += static_cast<char>(c);
        }
    }
}

bool is_dot_part(std::string_view part)
{
    return part == "." || part == "..";
}

// Where the run of non-separators from `at` ends.
std::size_t part_end(std::string_view name, std::size_t at)
{
    while (at < name.size() && !is_separator(name[at]))
        ++at;
    return at;
}

// Where the run of separators from `at` ends.
std::size_t separators_end(std::string_view name, std::size_t at)
{
    while (at < name.size() && is_separator(name[at]))
        ++at;
    return at;
}

// A key as windows_key builds it, piece by piece, into `key`.
struct key_builder {
    std::string& key;
    bool utf8;
    unsigned forget;
    // Where each part kept so far starts in the key, for "..", and whether
    // it is a ".." itself.
    std::vector<std::pair<std::size_t, bool>> kept{};

    void add(std::string_view text)
    {
        if (forget & differs_in_case)
            append_folded(key, text, utf8);
        else
            key += text;
    }

    void add_separators(std::string_view separators)
    {
        for (char c : separators)
            key += (forget & differs_in_slashes) ? '\\' : c;
    }

    // A "\\?\" path is passed on as it stands: only case differs from what
    // it names, and "\\?\UNC\server\share" is "\\server\share".
    void add_literal(std::string_view name)
    {
        if (forget & differs_in_form) {
            name.remove_prefix(literal_prefix.size());
            if (name.size() >= 4 && equal_nocase(name.substr(0, 4), "UNC\\")) {
                key += "\\\\";
                name.remove_prefix(4);
            }
        }
        add(name);
    }

    // The root: a drive, and the separators before the first part ("\\" of
    // a share stays two). Returns where the first part starts.
    std::size_t add_root(std::string_view name)
    {
        const std::size_t drive = name.size() >= 2 && name[1] == ':' ? 2 : 0;
        add(name.substr(0, drive));
        const std::size_t lead = separators_end(name, drive);
        add_separators(name.substr(drive, lead - drive));
        return lead;
    }

    // One part of the path with the separators after it.
    void add_part(std::string_view part, std::string_view separators)
    {
        if (forget & differs_in_segments) {
            if (part == ".")
                return;
            if (part == ".." && !kept.empty() && !kept.back().second) {
                key.resize(kept.back().first);
                kept.pop_back();
                return;
            }
            separators = separators.substr(0, 1);
        }
        if ((forget & differs_in_trailing) && !is_dot_part(part))
            while (part.ends_with('.') || part.ends_with(' '))
                part.remove_suffix(1);
        kept.emplace_back(key.size(), part == "..");
        add(part);
        add_separators(separators);
    }
};

} // namespace

std::string windows_key(std::string_view name, bool utf8, unsigned forget)
{
    std::string key;
    key.reserve(name.size());
    key_builder build{key, utf8, forget};
    if (forget & differs_in_form)
        name = without_data_stream(name);
    if (name.starts_with(literal_prefix)) {
        build.add_literal(name);
        return key;
    }
    for (std::size_t at = build.add_root(name); at < name.size();) {
        const std::size_t end = part_end(name, at);
        const std::size_t next = separators_end(name, end);
        build.add_part(name.substr(at, end - at), name.substr(end, next - end));
        at = next;
    }
    return key;
}

std::string windows_key_from(std::string_view folder, std::string_view name, bool utf8)
{
    const std::string_view plain = without_data_stream(name);
    const bool drive = plain.size() >= 2 && plain[1] == ':';
    const bool rooted = !plain.empty() && is_separator(plain[0]);
    if (folder.empty() || (rooted && plain.size() >= 2 && is_separator(plain[1])) ||
        (drive && plain.size() >= 3 && is_separator(plain[2])))
        return windows_key(name, utf8); // absolute: a drive's, a share's or a \\?\ path
    std::string joined(folder);
    if (rooted) {
        // From the root of the folder's drive, or of its share.
        std::size_t root = folder.size() >= 2 && folder[1] == ':' ? 2 : 0;
        if (folder.size() >= 2 && is_separator(folder[0]) && is_separator(folder[1])) {
            // "\\server\share": past the share's name.
            root = folder.find_first_of("\\/", 2);
            root = root == std::string_view::npos ? folder.size() : folder.find_first_of("\\/", root + 1);
            root = root == std::string_view::npos ? folder.size() : root;
        }
        return windows_key(std::string(folder.substr(0, root)) + std::string(name), utf8);
    }
    if (drive) {
        // "D:name" is from the current folder of drive D, this one's if it is on D.
        if (folder.size() < 2 || !equal_nocase(folder.substr(0, 2), plain.substr(0, 2)))
            return windows_key(name, utf8);
        name.remove_prefix(2);
    }
    joined += '\\';
    joined += name;
    return windows_key(joined, utf8);
}

std::uint64_t windows_key_hash(std::string_view key)
{
    std::uint64_t hash = 14695981039346656037u; // FNV-1a
    for (char c : key)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    return hash;
}

unsigned name_differences(std::string_view a, std::string_view b, bool utf8)
{
    unsigned kinds = 0;
    for (unsigned kind : {differs_in_case, differs_in_slashes, differs_in_segments,
                          differs_in_trailing, differs_in_form})
        if (windows_key(a, utf8, every_difference & ~kind) != windows_key(b, utf8, every_difference & ~kind))
            kinds |= kind;
    return kinds;
}

std::string windows_name_problem(std::string_view name, std::size_t& offset)
{
    // A \\?\ path is passed to the file system as it stands: no device
    // names, no dropped dots or blanks, but the file system's own forbidden
    // characters still count, after the prefix. A "::$DATA" at the end
    // names the file's own data, no other stream.
    name = without_data_stream(name);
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
