// encprep: writes the numbered video and audio scripts of every job in
// "list" and the batch file "enc.bat" that runs them. Prints nothing; the
// exit status says whether the run completed (0) or stopped (-1).
#include <exception>
#include <string>

#ifndef _WIN32
#include <csignal>
#endif

#include "batch.h"
#include "job_list.h"
#include "platform.h"
#include "template.h"

int main()
{
#ifndef _WIN32
    // A file-size limit then fails a write, as a full disk does, instead of
    // killing the run before it can clean up.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    try {
        // One run at a time in a folder: a second would mix its jobs into ours.
        if (!lock_folder())
            return -1;
        // Everything is read before the first write, so that no output can
        // destroy an input of the same run.
        const job_list list = read_list("list");
        const std::string video = load_template("template.v.avs");
        const std::string audio = load_template("template.a.avs");
        const std::string batch = load_template("template.bat");
        // From the first script on, the old enc.bat would call new scripts
        // under old output names: it gives way before anything else changes.
        if (!list.entries.empty())
            mark_batch_unfinished("enc.bat");
        template_aply(video, video_pattern, list.entries);
        template_aply(audio, audio_pattern, list.entries);
        create_batch(batch, "enc.bat", video_pattern, audio_pattern, list.entries);
        return 0;
    } catch (const std::exception&) {
        // Memory ran out (or a size went past what a container holds):
        // the run ends like any other failure, silently.
        return -1;
    }
}
