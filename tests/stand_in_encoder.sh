#!/bin/sh
# The Linux stand-in for an encoder, as tests/stand_in_encoder.cpp is the
# Windows one:
#
#   stand_in_encoder.sh --video V --audio A --output O
#
# writes the bytes of V and then of A to O, and appends "V A O: RESULT" to
# stand-in.log in its current folder. A file stand-in.txt there makes it
# misbehave for outputs whose path holds WORD, one rule a line:
#
#   fail WORD           writes half its output, then ends with 7
#   crash WORD          writes half its output, then ends by SIGSEGV
#   start WORD PROGRAM  first runs PROGRAM in the current folder and notes
#                       its exit status in the log
#   taken WORD          once written, makes a folder of the output's name
#                       without ".partial", so that the rename fails
#   late WORD           as taken, and removes that folder a second later
#   occupied WORD       once written, puts a file of its own ("a file of the
#                       user's") at the output's name without ".partial"
#   nothing WORD        writes nothing and ends with 0
#   extension WORD      writes its output with ".mp4" added to the name it
#                       was given, and ends with 0
#   empty WORD          writes an output of 0 bytes and ends with 0
#   ask WORD            first asks "Overwrite? [y/N]" and reads the answer
#                       from its input: the log notes "asked, no answer" at
#                       the input's end, else "asked, answered"
#   wait WORD           writes half its output, starts a child that waits
#                       too (and ignores SIGINT, as a shell's background
#                       child does), adds both process IDs to
#                       stand-in.waiting and waits until it is ended; a
#                       SIGINT, SIGTERM or SIGHUP is noted in the log as
#                       "got SIGINT" (...) and ends it with 1
#   child WORD          leaves the writing to a child that does it a second
#                       later, and ends with 0 at once
#   prepend WORD TEXT   first puts the line TEXT before what enc.bat holds
#   slow WORD SECONDS   grows its output by a byte every 0.2 s for SECONDS,
#                       then writes it
#   busy WORD SECONDS   works SECONDS without writing, then writes it
#   hang WORD           writes half its output, starts a child that waits
#                       too, writes both process IDs to stand-in.waiting and
#                       waits a minute, using no CPU, unless it is ended
#   priority WORD       notes its nice value in the log: "nice N"
#   say WORD TEXT       first prints TEXT, and "error: TEXT" on its error
#                       output
#
# The log notes "over a file already there" when O was there at the start.
# A missing option ends it with 2.
video= audio= output=
while [ $# -ge 2 ]; do
    case $1 in
    --video) video=$2 ;;
    --audio) audio=$2 ;;
    --output) output=$2 ;;
    *) exit 2 ;;
    esac
    shift 2
done
[ $# = 0 ] && [ -n "$video" ] && [ -n "$audio" ] && [ -n "$output" ] || exit 2

call="$video $audio $output"
action=written
over=
[ -e "$output" ] && over=" over a file already there"
final=$(printf '%s' "$output" | sed 's/\.partial//')
if [ -f stand-in.txt ]; then
    while read -r rule word program; do
        case $output in
        *"$word"*) ;;
        *) continue ;;
        esac
        if [ "$rule" = slow ] || [ "$rule" = busy ]; then
            action=$rule seconds=$program
        elif [ "$rule" = say ]; then
            echo "$program"
            echo "error: $program" >&2
        elif [ "$rule" = start ]; then
            sh -c "$program" >/dev/null 2>&1
            echo "$call: $program ended with $?" >>stand-in.log
        elif [ "$rule" = prepend ]; then
            { printf '%s\r\n' "$program"; cat enc.bat; } >enc.bat.new && mv enc.bat.new enc.bat
        else
            action=$rule
        fi
    done <stand-in.txt
fi

if [ "$action" = ask ]; then
    printf 'Overwrite? [y/N] '
    if read -r answer; then action="asked, answered"; else action="asked, no answer"; fi
fi
if [ "$action" = slow ]; then
    i=0
    while [ $i -lt $((seconds * 5)) ]; do
        printf . >>"$output"
        sleep 0.2
        i=$((i + 1))
    done
elif [ "$action" = busy ]; then
    end=$(($(date +%s) + seconds))
    while [ "$(date +%s)" -lt $end ]; do :; done
elif [ "$action" = priority ]; then
    action="nice $(nice)"
fi
if [ "$action" = empty ]; then
    : >"$output"
    echo "$call: empty$over" >>stand-in.log
    exit 0
fi
if [ "$action" = child ]; then
    (sleep 1 && cat "$video" "$audio" >"$output") &
    echo "$call: child$over" >>stand-in.log
    exit 0
fi
if [ "$action" = extension ]; then
    cat "$video" "$audio" >"$output.mp4" || exit 3
    echo "$call: extension$over" >>stand-in.log
    exit 0
fi
if [ "$action" = nothing ]; then
    echo "$call: nothing$over" >>stand-in.log
    exit 0
fi
cat "$video" "$audio" >"$output.whole" || exit 3
case $action in
fail | crash | wait | hang)
    size=$(wc -c <"$output.whole")
    head -c $((size / 2)) "$output.whole" >"$output"
    ;;
*) cat "$output.whole" >"$output" ;;
esac
rm -f "$output.whole"
echo "$call: $action$over" >>stand-in.log
case $action in
fail) exit 7 ;;
crash) kill -SEGV $$ ;;
wait)
    sleep 1000 &
    for signal in INT TERM HUP; do
        trap 'echo "$call: got SIG'$signal'" >>stand-in.log; exit 1' $signal
    done
    echo "$$ $!" >>stand-in.waiting
    while :; do sleep 0.1; done
    ;;
hang)
    sleep 60 &
    echo "$$ $!" >stand-in.waiting
    wait
    ;;
taken) mkdir "$final" ;;
occupied) printf "a file of the user's" >"$final" ;;
late)
    mkdir "$final"
    (sleep 1 && rmdir "$final") >/dev/null 2>&1 &
    ;;
esac
exit 0
