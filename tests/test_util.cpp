#include "test_util.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

temp_folder::temp_folder()
{
    std::random_device random;
    for (;;) {
        path = fs::temp_directory_path() / ("encprep-test-" + std::to_string(random()));
        if (fs::create_directory(path))
            return;
    }
}

temp_folder::~temp_folder()
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

std::map<std::string, std::string> snapshot(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink())
            files[name] = "<link to " + fs::read_symlink(entry.path()).string() + ">";
        else if (entry.is_directory())
            files[name] = "<directory>";
        else
            files[name] = read_file(entry.path());
    }
    return files;
}

void write_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int run_in(const std::string& exe, const fs::path& dir, const std::vector<std::string>& args,
           std::uint64_t address_space_limit)
{
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (address_space_limit != 0) {
            const rlimit limit{address_space_limit, address_space_limit};
            setrlimit(RLIMIT_AS, &limit);
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
        }
        if (chdir(dir.c_str()) == 0)
            execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        throw std::runtime_error("waitpid failed");
    if (WIFSIGNALED(status))
        return 1000 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
