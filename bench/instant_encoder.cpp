// An encoder that exits at once, for bench/run_night.py: creates the file
// after --output with one byte in it (an empty encode is a failed job), and
// ends with 0. Nothing else: what the benchmark measures is the runner
// around it.
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--output") == 0) {
            const int fd = open(argv[i + 1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            return fd >= 0 && write(fd, "x", 1) == 1 && close(fd) == 0 ? 0 : 1;
        }
    return 2;
}
