#!/usr/bin/env python3
"""What the expansion of one video template would cost as code written for it
alone: no plan to read, every literal at a fixed offset, every move known when
compiling. No expansion that reads a plan at run time can do better, so its
count per job is the floor for template_expand on that template.

    python3 bench/straight_line.py [dense|realistic]    (needs g++ and valgrind)

It writes the dense or realistic workload of 1,000 jobs, generates a C++
function for its video template (each literal by whole 16-byte blocks, each
value by as many blocks as the list's longest value takes, from a padded copy
as template_expand reads them), checks that
it writes the bytes template_expand writes, and prints callgrind's
instructions per job for it and for template_expand, start-up left out.
"""
import os
import re
import subprocess
import sys
import tempfile

import workload
from run import instructions

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = [os.path.join(ROOT, "src", name) for name in ("job_list.cpp", "platform.cpp",
                                                        "template.cpp")]
KINDS = {b"__INFILE__": 0, b"__OUTFILE__": 1, b"__TIMETRIM__": 2}

DRIVER = r"""
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "job_list.h"
#include "template.h"

std::size_t expand_straight(char* out, const char* const* values, const std::size_t* sizes);

// driver LIST TEMPLATE ROUNDS straight|plan [hash]: a checksum of every job's
// script, of all its bytes with "hash", else only of its size and one byte
int main(int argc, char** argv)
{
    const job_list list = read_list(argv[1]);
    const template_plan plan = template_compile(load_template(argv[2]));
    const int rounds = std::atoi(argv[3]);
    const bool straight = std::strcmp(argv[4], "straight") == 0;
    const bool hash = argc > 5;
    std::string buffer(1 << 20, '\0');
    unsigned long sum = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const list_entry& entry : list.entries) {
            std::size_t size;
            if (straight) {
                // The values to padded slots, as template_expand copies them.
                const std::string_view views[3] = {entry.infile, entry.outfile, entry.timetrim};
                const char* values[3];
                std::size_t sizes[3];
                char* slot = buffer.data() + (1 << 19);
                for (int i = 0; i < 3; ++i) {
                    std::memcpy(slot, views[i].data(), views[i].size());
                    values[i] = slot;
                    sizes[i] = views[i].size();
                    slot += views[i].size() + 4096;
                }
                size = expand_straight(buffer.data(), values, sizes);
            } else {
                size = template_expand(plan, entry, buffer);
            }
            sum += size + static_cast<unsigned char>(buffer[size / 2]);
            for (std::size_t i = 0; hash && i < size; ++i)
                sum = sum * 31 + static_cast<unsigned char>(buffer[i]);
        }
    }
    std::printf("%lu\n", sum);
}
"""


def straight_code(text, value_blocks):
    parts = re.split(rb"(__INFILE__|__OUTFILE__|__TIMETRIM__)", text)
    literals, values = parts[0::2], [KINDS[p] for p in parts[1::2]]
    blob = b"".join(literals) + b"\0" * 16
    lines = ["#include <cstddef>", "#include <cstring>",
             "static const unsigned char literals[] = {" + ",".join(map(str, blob)) + "};",
             "static void move(char* to, const char* from) { std::memcpy(to, from, 16); }",
             "std::size_t expand_straight(char* out, const char* const* values,",
             "                            const std::size_t* sizes)", "{",
             "    const char* v0 = values[0], *v1 = values[1], *v2 = values[2];",
             "    const std::size_t n0 = sizes[0], n1 = sizes[1], n2 = sizes[2];",
             "    const char* literal = reinterpret_cast<const char*>(literals);",
             "    char* at = out;"]
    offset = 0
    for i, literal in enumerate(literals):
        for block in range(0, len(literal), 16):
            lines.append(f"    move(at + {block}, literal + {offset + block});")
        lines.append(f"    at += {len(literal)};")
        offset += len(literal)
        if i < len(values):
            for block in range(0, 16 * value_blocks, 16):
                lines.append(f"    move(at + {block}, v{values[i]} + {block});")
            lines.append(f"    at += n{values[i]};")
    lines += ["    return static_cast<std::size_t>(at - out);", "}"]
    return "\n".join(lines) + "\n"


def main():
    kind = sys.argv[1] if len(sys.argv) > 1 else "dense"
    n = 1000
    with tempfile.TemporaryDirectory() as work:
        workload.write(work, n, kind)
        template = os.path.join(work, "template.v.avs")
        longest = max(len(field) for line in open(os.path.join(work, "list"), "rb")
                      for field in line.rstrip(b"\r\n").split(b"\t"))
        with open(os.path.join(work, "straight.cpp"), "w") as f:
            f.write(straight_code(open(template, "rb").read(), (longest + 15) // 16))
        with open(os.path.join(work, "driver.cpp"), "w") as f:
            f.write(DRIVER)
        driver = os.path.join(work, "driver")
        subprocess.run(["g++", "-std=c++20", "-O3", "-DNDEBUG", "-I", os.path.join(ROOT, "src"),
                        os.path.join(work, "driver.cpp"), os.path.join(work, "straight.cpp")]
                       + SOURCES + ["-o", driver], check=True)
        base = [driver, os.path.join(work, "list"), template]
        sums = {way: subprocess.run(base + ["1", way, "hash"], check=True,
                                    stdout=subprocess.PIPE, text=True).stdout
                for way in ("straight", "plan")}
        if sums["straight"] != sums["plan"]:
            sys.exit("the straight-line code writes other bytes than template_expand")
        for way in ("straight", "plan"):
            once = instructions(base + ["1", way], work)
            none = instructions(base + ["0", way], work)
            print(f"{kind}, {way}: {(once - none) / n:.0f} instructions per job")


if __name__ == "__main__":
    main()
