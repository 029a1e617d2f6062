// A straightforward way to do encprep's job, written as the rules read: each
// loop pass searches the rest of the template for all three placeholders,
// values are written piece by piece, each call line is formatted with a
// printf-style call. The benchmark compares encprep with it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One list line's fields, each a heap copy that is never freed; `timetrim` holds the line's second
// field and `outfile` its third.
struct job {
    char* infile;
    char* outfile;
    char* timetrim;
};

char* load(const char* path)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        std::exit(-1);
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // One byte more than the file holds, so `text[got]` can always end the string, even after a
    // short read.
    char* text = static_cast<char*>(std::malloc(static_cast<std::size_t>(size) + 1));
    const std::size_t got = std::fread(text, 1, static_cast<std::size_t>(size), f);
    text[got] = '\0';
    std::fclose(f);
    return text;
}

std::vector<job> read_jobs()
{
    std::FILE* f = std::fopen("list", "rb");
    if (!f)
        std::exit(-1);
    std::vector<job> jobs;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        // Cuts the CR and/or LF ending, so neither can end up inside the third field.
        line[std::strcspn(line, "\r\n")] = '\0';
        char* fields[3];
        char* at = line;
        for (char*& field : fields) {
            // Runs of tabs between fields count as one separator, so "a\t\tb\tc" still gives three
            // fields.
            at += std::strspn(at, "\t");
            const std::size_t len = std::strcspn(at, "\t");
            // Fewer than three fields ends the run with -1; anything after the third field is
            // ignored.
            if (len == 0)
                std::exit(-1);
            field = strndup(at, len);
            at += len;
        }
        jobs.push_back({fields[0], fields[2], fields[1]});
    }
    std::fclose(f);
    return jobs;
}

void expand(const char* text, const char* path, const job& j)
{
    std::FILE* out = std::fopen(path, "wb");
    if (!out)
        std::exit(-1);
    const char* names[] = {"__INFILE__", "__OUTFILE__", "__TIMETRIM__"};
    const char* values[] = {j.infile, j.outfile, j.timetrim};
    const char* cursor = text;
    const char* end = text + std::strlen(text);
    // Each pass writes text up to the earliest placeholder from `cursor`, then its value; "x
    // __OUTFILE__ y" gives "x ", the outfile, then " y" on the next pass.
    while (cursor < end) {
        const char* best = end;
        int row = -1;
        for (int r = 0; r < 3; ++r) {
            const char* found = std::strstr(cursor, names[r]);
            if (found && found < best) {
                best = found;
                row = r;
            }
        }
        std::fwrite(cursor, 1, static_cast<std::size_t>(best - cursor), out);
        if (row < 0)
            break;
        std::fputs(values[row], out);
        // Resumes behind the name in the template, so a value that contains a placeholder is never
        // expanded again.
        cursor = best + std::strlen(names[row]);
    }
    std::fclose(out);
}

void scripts(const char* template_path, const char* pattern, const std::vector<job>& jobs)
{
    char* text = load(template_path);
    char name[64];
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        // The job's index fills the pattern: "%06d.v.avs" with 7 gives "000007.v.avs".
        std::snprintf(name, sizeof name, pattern, static_cast<int>(i));
        expand(text, name, jobs[i]);
    }
    std::free(text);
}

void batch(const std::vector<job>& jobs)
{
    char format[128];
    // The "%%s" survives as "%s", so job 3 with outfile o.mkv prints: call :ENCFUNC 000003.v.avs
    // 000003.a.avs "o.mkv" CR LF.
    std::snprintf(format, sizeof format, "call :ENCFUNC %s %s \"%%s\"\r\n", "%06d.v.avs",
                  "%06d.a.avs");
    char* text = load("template.bat");
    std::FILE* out = std::fopen("enc.bat", "wb");
    if (!out)
        std::exit(-1);
    const char* cursor = text;
    while (const char* marker = std::strstr(cursor, "__ENCFUNC__")) {
        std::fwrite(cursor, 1, static_cast<std::size_t>(marker - cursor), out);
        for (std::size_t i = 0; i < jobs.size(); ++i)
            std::fprintf(out, format, static_cast<int>(i), static_cast<int>(i), jobs[i].outfile);
        // 11 is the length of "__ENCFUNC__"; each marker gets every job's call line.
        cursor = marker + 11;
    }
    std::fputs(cursor, out);
    std::fclose(out);
}

} // namespace

int main()
{
    const std::vector<job> jobs = read_jobs();
    scripts("template.v.avs", "%06d.v.avs", jobs);
    scripts("template.a.avs", "%06d.a.avs", jobs);
    batch(jobs);
    return 0;
}
