// The file system's floor: creates the files a run creates, with the same
// names and sizes, using nothing but open, write and close. Names and bytes
// are prepared before the first file is created. Over an earlier run of the
// same sizes it writes the files in place, as encprep does: truncating first
// would free and allocate every block again.
//
//   encprep_floor MANIFEST     (lines "NAME SIZE", run in the target folder)
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::FILE* manifest = std::fopen(argv[1], "r");
    if (!manifest)
        return 2;
    std::vector<std::string> names;
    std::vector<std::size_t> sizes;
    std::size_t largest = 0;
    char name[4096];
    std::size_t size = 0;
    while (std::fscanf(manifest, "%4095s %zu", name, &size) == 2) {
        names.emplace_back(name);
        sizes.push_back(size);
        largest = size > largest ? size : largest;
    }
    std::fclose(manifest);
    const std::string bytes(largest, 'x');

    for (std::size_t i = 0; i < names.size(); ++i) {
        const int fd = open(names[i].c_str(), O_WRONLY | O_CREAT, 0666);
        if (fd < 0 || write(fd, bytes.data(), sizes[i]) != static_cast<ssize_t>(sizes[i]) ||
            close(fd) != 0)
            return 1;
    }
    return 0;
}
