#!/bin/sh
# Runs one program with the SDL back end under a virtual X server and
# measures the processor time it takes:
#   - while the intro video plays (from MOVIE_Play to MOVIE_Stop), less the
#     time its decoding took (the trace's "MOVIE decode us"), from its own
#     trace (with MORVANEL_TRACE_COST each trace line carries the process's
#     processor time and the real time, in microseconds);
#   - in a quiet room: mission 22 in play, nothing pressed, two seconds
#     after the game loop began, for six seconds;
#   - on the main menu: opened with Escape after that, two and a half
#     seconds to open, for six seconds.
# The room and the menu are measured from outside, by the utime and stime
# of /proc/<pid>/stat, which count every thread of the process (the frame
# loop, the sound mixer, the 3D device's workers, the library's own).
# The process's processor time is what the program itself used, however
# busy the machine is.
#
# As a test (the default) it checks that waiting gives the processor back,
# by figures that do not depend on the machine's speed: each share is
# taken in units of the machine's own pace, measured in the same run (the
# share of a processor that 30 frames a second of the same program's play
# take it headless, nothing shown: a percent or two).  A program that
# spins while it waits holds a whole processor, thirty units or more on a
# fast machine (seventy here); one that waits as it should takes one to
# eight, whether it scales the picture or not.  So each of the three
# figures must stay at or below 25 units (and 90%, a processor held whole,
# on a machine so slow that 25 units is more).  How little the program
# takes is a speed goal, held by the benchmark.
# The best of three runs counts.  With --figures it only prints the figures of one
# measurement, "intro <percent> menu <percent> room <percent>", for the
# benchmark that holds them against their goals (bench/idle_bench.cpp):
# the intro from a traced run, the menu and the room from a second run
# without the trace, whose lines for every text drawn would count in them
# (it waits for the game loop as long as the traced run took to reach it,
# and two seconds more).  Skips (77) where Xvfb or xdotool is missing.
#
# The program runs as a player starts it: behind a virtual X server there
# is no graphics card, and the program itself chooses how to present (it
# scales the changed rows of each picture into the window's own pixels,
# rather than through an OpenGL that rasterises on the processor).  Only
# the sound card a player has is stood in for, by SDL's
# dummy sound output, which takes the mix at the card's pace.
#
# The layout: --layout window (the default) is the 640 x 480 window on a
# 1024 x 768 screen with no window manager; maximised, the same screen
# with a window manager that gives every window the whole screen
# (matchbox: 1016 x 744 inside its frame); fullscreen, config.ini's
# Windowed=no on a 1920 x 1080 screen.  The last two scale the picture.
#   sdl_idle_run.sh [--figures] [--layout window|maximised|fullscreen] <program in its game folder>
set -u
figures_only=0
layout=window
while [ $# -gt 1 ]; do
    case "$1" in
    --figures) figures_only=1; shift ;;
    --layout) layout="$2"; shift 2 ;;
    *) break ;;
    esac
done
program="$1"
units=25
ticks=$(getconf CLK_TCK)
if ! command -v Xvfb >/dev/null 2>&1 || ! command -v xdotool >/dev/null 2>&1; then
    echo "Xvfb or xdotool is not installed"
    exit 77
fi
screen=1024x768x24
case "$layout" in
window) ;;
maximised)
    command -v matchbox-window-manager >/dev/null 2>&1 || { echo "matchbox-window-manager is not installed"; exit 77; } ;;
fullscreen) screen=1920x1080x24 ;;
*) echo "unknown layout $layout"; exit 2 ;;
esac
work=$(mktemp -d /tmp/morvanel-idle-XXXXXX)
xpid=""
gpid=""
wmpid=""
cleanup() {
    [ -n "$gpid" ] && kill "$gpid" 2>/dev/null
    [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/xvfb_lib.sh"
copy_game "$program"
cp -r "$folder/video" "$work/"
[ "$layout" = fullscreen ] && sed -i 's/^Windowed=.*/Windowed=no/' "$work/config.ini"
start_xvfb "$screen" || exit 1
if [ "$layout" = maximised ]; then
    matchbox-window-manager >/dev/null 2>&1 &
    wmpid=$!
    # It has taken the screen once it answers for its desktops.
    for i in $(seq 100); do xdotool get_desktop >/dev/null 2>&1 && break; sleep 0.1; done
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
cd "$work"

# The processor and real time of a traced step: "<cpu us> <wall us>".
stamp() {
    grep -m1 "^trace: $1 cpu=" stderr.txt | sed 's/.* cpu=\([0-9]*\) wall=\([0-9]*\)/\1 \2/'
}

# Percent of one processor between two stamps, less `spent` microseconds.
percent() {
    echo "$1 $2 $3" | awk '{ split($1, a, ":"); split($2, b, ":");
        printf "%d", (b[1] - a[1] - $3) * 100 / (b[2] - a[2]) }'
}

# The process's processor time in clock ticks (utime + stime: every
# thread) and the real time in microseconds: "<ticks>:<us>".
proc_stamp() {
    fields=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) || return 1
    set -- $fields
    echo "$((${12} + ${13})):$(($(date +%s%N) / 1000))"
}

# Percent of one processor between two process stamps.
proc_percent() {
    echo "$1 $2 $ticks" | awk '{ split($1, a, ":"); split($2, b, ":");
        printf "%.1f", (b[1] - a[1]) * 100 / $3 * 1000000 / (b[2] - a[2]) }'
}

# Sends one key to the program's window.
key() {
    xdotool search --name Morvanel windowfocus >/dev/null 2>&1
    xdotool keydown "$1" >/dev/null 2>&1
    sleep 0.2
    xdotool keyup "$1" >/dev/null 2>&1
    sleep 0.1
}

# One run: prints "<intro percent> <menu percent> <room percent>" (the
# intro "-" when untraced).  Traced, it waits for the game loop's trace
# line and leaves the seconds it took in the file loop_seconds; untraced
# it waits that long.
measure() {
    traced=$1
    rm -f stderr.txt
    if [ "$traced" = 1 ]; then
        MORVANEL_HOST=sdl SDL_AUDIODRIVER=dummy \
            MORVANEL_TRACE=1 MORVANEL_TRACE_COST=1 "./$name" >stdout.txt 2>stderr.txt &
    else
        MORVANEL_HOST=sdl SDL_AUDIODRIVER=dummy \
            "./$name" >stdout.txt 2>stderr.txt &
    fi
    gpid=$!
    started=$(date +%s)
    # Into the game loop (after the logo's four seconds and the intro).
    if [ "$traced" = 1 ]; then
        for i in $(seq 300); do
            grep -q "^trace: GameLoop" stderr.txt 2>/dev/null && break
            sleep 0.1
        done
        grep -q "^trace: GameLoop" stderr.txt || { echo "the game loop was not reached" >&2; cat stderr.txt >&2; return 1; }
        echo $(($(date +%s) - started + 1)) >loop_seconds
    else
        sleep "$(cat loop_seconds)"
    fi
    sleep 2
    room_from=$(proc_stamp "$gpid") || { echo "the program ended early" >&2; return 1; }
    sleep 6
    room_to=$(proc_stamp "$gpid") || { echo "the program ended early" >&2; return 1; }
    key Escape
    sleep 2.5
    menu_from=$(proc_stamp "$gpid") || { echo "the program ended early" >&2; return 1; }
    sleep 6
    menu_to=$(proc_stamp "$gpid") || { echo "the program ended early" >&2; return 1; }
    # The menu's Quit (Up from its first line), Return, y; should a key be
    # lost, Escape first closes or opens the menu and the keys go again.
    for i in $(seq 20); do
        [ "$i" -gt 1 ] && { key Escape; sleep 1.0; }
        for k in Up Return y; do key "$k"; done
        sleep 0.5
        kill -0 "$gpid" 2>/dev/null || break
    done
    kill "$gpid" 2>/dev/null
    wait "$gpid" 2>/dev/null
    gpid=""
    intro=-
    if [ "$traced" = 1 ]; then
        play=$(stamp MOVIE_Play | tr ' ' ':')
        stop=$(stamp MOVIE_Stop | tr ' ' ':')
        decode=$(grep -m1 "^trace: MOVIE decode us " stderr.txt | sed 's/.* //')
        leave=$(stamp LeaveMission)
        if [ -z "$play" ] || [ -z "$stop" ] || [ -z "$decode" ] || [ -z "$leave" ]; then
            echo "the trace lacks a step" >&2
            cat stderr.txt >&2
            return 1
        fi
        intro=$(percent "$play" "$stop" "$decode")
    fi
    echo "$intro $(proc_percent "$menu_from" "$menu_to") $(proc_percent "$room_from" "$room_to")"
}

if [ "$figures_only" = 1 ]; then
    traced=$(measure 1) || exit 1
    figures=$(measure 0) || exit 1
    set -- $traced $figures
    echo "intro $1 menu $5 room $6"
    exit 0
fi

# The machine's pace: the processor time of one frame of play of the same
# program headless, in microseconds, from a run of 900 frames less one of
# 300 (the start, the logo and the intro), the least of three of each.
frame_cost() {
    for frames in 300 900; do
        for i in 1 2 3; do
            MORVANEL_HOST=headless MORVANEL_FRAMES=$frames bash -c \
                'TIMEFORMAT="%3U %3S"; { time "./$0" >/dev/null 2>&1; } 2>&1' "$name"
        done | awk '{ t = ($1 + $2) * 1000000; if (NR == 1 || t < least) least = t } END { printf "%d ", least }'
    done | awk '{ printf "%d", ($2 - $1) / 600 }'
}

cost=$(frame_cost)
# A unit: percent of one processor that 30 such frames a second take.
unit=$(awk -v c="$cost" 'BEGIN { printf "%.2f", c * 30 / 10000 }')
limit=$(awk -v u="$unit" -v n="$units" 'BEGIN { a = n * u; printf "%.0f", a < 90 ? a : 90 }')
awk -v u="$unit" 'BEGIN { exit !(u > 0) }' || { echo "no measure of the machine's pace ($cost us a frame)"; exit 1; }
for run in 1 2 3; do
    figures=$(measure 1) || exit 1
    set -- $figures
    echo "$name: intro $1% of one processor beyond its decoding, main menu $2%, quiet room $3%" \
         "(a frame of play takes $cost us headless: 30 a second are $unit%; limit $limit% each," \
         "$units of those)"
    awk -v i="$1" -v m="$2" -v r="$3" -v l="$limit" 'BEGIN { exit !(i <= l && m <= l && r <= l) }' && exit 0
done
echo "over the limits in every run (load average $(cut -d' ' -f1-3 /proc/loadavg))"
exit 1
