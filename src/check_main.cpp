// encprep-check [DIR]: reads what encprep would read in DIR (default: the
// current folder), writes nothing, and prints what a run would do and what
// is wrong or suspicious. Status 0: a run would succeed; 1: it would end
// with -1; 2: usage error.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "check.h"
#include "platform.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* usage =
    "usage: encprep-check [DIR]\n"
    "Checks the job list and templates in DIR (default: the current folder) the way\n"
    "encprep reads them, and prints what a run there would write and what is wrong\n"
    "(errors: the run would end with -1) or suspicious (warnings). Writes nothing.\n"
    "Exit status: 0 a run would succeed, 1 it would fail, 2 usage error.\n";

check_file inspect(const fs::path& path)
{
    check_file file;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    byte_buffer bytes;
    if (status.type() == fs::file_type::not_found)
        file.why = "is missing";
    else if (status.type() == fs::file_type::directory)
        file.why = "is a directory";
    else if (!read_whole_file(path.string().c_str(), bytes))
        file.why = "could not be opened or read";
    else {
        file.readable = true;
        file.bytes.assign(bytes.view());
    }
    return file;
}

} // namespace

int main(int argc, char** argv)
{
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("encprep-check " ENCPREP_VERSION);
            return 0;
        }
        if ((arg.starts_with('-') && arg != "-") || !dir.empty()) {
            std::fprintf(stderr, "encprep-check: unexpected argument '%s'\n%s", argv[i], usage);
            return 2;
        }
        dir = arg;
    }
    std::error_code ec;
    if (!dir.empty() && !fs::is_directory(dir, ec)) {
        std::fprintf(stderr, "encprep-check: %s: not a folder\n", dir.c_str());
        return 2;
    }

    const fs::path base = dir.empty() ? fs::path(".") : fs::path(dir);
    check_folder folder;
    if (!dir.empty())
        folder.prefix = (fs::path(dir) / "").generic_string();
    folder.list = inspect(base / "list");
    folder.video = inspect(base / "template.v.avs");
    folder.audio = inspect(base / "template.a.avs");
    folder.batch = inspect(base / "template.bat");
    for (const fs::directory_entry& entry : fs::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        const fs::file_type type = entry.status(ec).type();
        if (type == fs::file_type::directory)
            folder.directories.push_back(name);
        else if (type == fs::file_type::regular)
            folder.files.push_back(name);
        else if (type != fs::file_type::not_found)
            folder.non_files.push_back(name);
    }

    const check_report report = check_run(folder);
    for (const std::string& line : report.findings)
        std::puts(line.c_str());
    for (const std::string& line : report.summary)
        std::puts(line.c_str());
    return report.errors == 0 ? 0 : 1;
}
