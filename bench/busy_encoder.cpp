// A CPU-bound, single-threaded encoder for bench/run_parallel.py, as a
// frame server's one-core filters are: a fixed amount of work (--work
// MILLIONS of steps, about 2 s here by default), then one byte to the file
// after --output, and status 0.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::uint64_t millions = 1000;
    const char* output = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--work") == 0)
            millions = std::strtoull(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--output") == 0)
            output = argv[i + 1];
    }
    if (!output)
        return 2;
    // A chain of dependent steps: no compiler folds it, no core shares it.
    std::uint64_t state = 88172645463325252u;
    for (std::uint64_t step = 0; step < millions * 1000000; ++step) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
    }
    const char byte = static_cast<char>('a' + state % 26);
    const int fd = open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd >= 0 && write(fd, &byte, 1) == 1 && close(fd) == 0 ? 0 : 1;
}
