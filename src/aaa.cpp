// encprep: writes the numbered video and audio scripts of every job in
// "list" and the batch file "enc.bat" that runs them. Prints nothing; the
// exit status says whether the run completed (0) or stopped (-1).
#include <exception>
#include <string>

#include "batch.h"
#include "job_list.h"
#include "template.h"

int main()
{
    try {
        const job_list list = read_list("list");
        const std::string video = load_template("template.v.avs");
        // From the first script on, the old enc.bat would call new scripts
        // under old output names: it gives way before anything else changes.
        if (!list.entries.empty())
            mark_batch_unfinished("enc.bat");
        write_scripts(video, video_pattern, list.entries);
        template_aply("template.a.avs", audio_pattern, list.entries);
        create_batch("template.bat", "enc.bat", video_pattern, audio_pattern, list.entries);
        return 0;
    } catch (const std::exception&) {
        // Memory ran out (or a size went past what a container holds):
        // the run ends like any other failure, silently.
        return -1;
    }
}
