// The floor under encprep-run's time for bench/run_night.py: the same
// encoder started once per job, with the same arguments, by posix_spawn and
// waited for, and nothing else.
//
//   spawn_floor JOBS ENCODER OUT_DIR
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const long jobs = std::strtol(argv[1], nullptr, 10);
    for (long i = 0; i < jobs; ++i) {
        char number[24]; // any long, with its sign
        std::snprintf(number, sizeof number, "%06ld", i);
        std::string video = std::string(number) + ".v.avs", audio = std::string(number) + ".a.avs";
        std::string output = std::string(argv[3]) + "/" + number + ".partial.mkv";
        char video_opt[] = "--video", audio_opt[] = "--audio", output_opt[] = "--output";
        char* args[] = {argv[2],     video_opt,     video.data(), audio_opt,
                        audio.data(), output_opt, output.data(), nullptr};
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, argv[2], nullptr, nullptr, args, environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return 1;
    }
    return 0;
}
