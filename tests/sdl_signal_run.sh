#!/bin/sh
# One program on the SDL back end under a virtual X server, ended by a
# signal at an awkward moment; afterwards no process of the program's and
# no window of its own may be left.  The moments:
#   box-TERM, box-INT, box-HUP: the "Couldn't initialize DirectSound!" box
#     showing (SDL's audio driver named is none there is), which SDL shows
#     from a child process;
#   hang-TERM, hang-KILL: half a second after the start, while the renderer
#     check's child waits for an OpenGL context that never comes (the
#     preloaded shim).
# A program asked to end by SIGTERM, SIGINT or SIGHUP ends by itself (as
# its window's close); one killed leaves its check's child to die with it.
# Then the check's bound: with the child hanging, the first picture comes
# at most the program's bound (a second) and two seconds of room later
# than without the shim, both measured in this run.
# Skips (77) where Xvfb or xdotool is missing.
#   sdl_signal_run.sh <program in its game folder> <gl_hang shim>
set -u
program="$1"
shim="$2"
if ! command -v Xvfb >/dev/null 2>&1 || ! command -v xdotool >/dev/null 2>&1; then
    echo "Xvfb or xdotool is not installed"
    exit 77
fi
work=$(mktemp -d /tmp/morvanel-signal-XXXXXX)
xpid=""
cleanup() {
    pkill -KILL -f "$work/" 2>/dev/null
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/xvfb_lib.sh"
copy_game "$program"
start_xvfb 1024x768x24 || exit 1
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
cd "$work"
# The shim is preloaded after the address sanitizer's runtime where the
# program was built with it, which must come first.
asan=$(ldd "$work/$name" 2>/dev/null | awk '/libasan/ { print $3 }')
preload="${asan:+$asan }$shim"
# A shell's background job ignores SIGINT; the program is started with the
# three signals as a terminal's foreground program has them.
start="env --default-signal=INT,HUP,TERM"
status=0
for moment in box-TERM box-INT box-HUP hang-TERM hang-KILL; do
    signal=${moment#*-}
    rm -f stderr.txt
    if [ "${moment%-*}" = box ]; then
        MORVANEL_HOST=sdl SDL_AUDIODRIVER=none-such $start "$work/$name" >/dev/null 2>stderr.txt &
        gpid=$!
        # The box is up once it is named on standard error and its window
        # is mapped beside the program's.
        for i in $(seq 300); do grep -q '^\[box ' stderr.txt 2>/dev/null && break; sleep 0.1; done
        grep -q '^\[box ' stderr.txt || { echo "$moment: no box came"; status=1; }
        for i in $(seq 100); do
            [ "$(xdotool search --onlyvisible --name Morvanel 2>/dev/null | wc -l)" -ge 2 ] && break
            sleep 0.1
        done
    else
        MORVANEL_HOST=sdl SDL_AUDIODRIVER=dummy LD_PRELOAD="$preload" $start "$work/$name" >/dev/null 2>stderr.txt &
        gpid=$!
        sleep 0.5
    fi
    kill "-$signal" "$gpid" 2>/dev/null || { echo "$moment: the program had ended before the signal"; status=1; }
    for i in $(seq 600); do kill -0 "$gpid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$gpid" 2>/dev/null; then
        echo "$moment: the program did not end"
        status=1
        kill -KILL "$gpid" 2>/dev/null
    fi
    wait "$gpid" 2>/dev/null
    # A child that outlived the program is reparented: it is found by the
    # program's command line, which it keeps.
    sleep 0.5
    left=$(pgrep -f "$work/$name")
    if [ -n "$left" ]; then
        echo "$moment: processes left: $left"
        ps -o pid,ppid,args -p "$(echo $left | tr ' ' ',')"
        status=1
    fi
    windows=$(xdotool search --name Morvanel 2>/dev/null)
    if [ -n "$windows" ]; then
        echo "$moment: windows left: $windows"
        status=1
    fi
    pkill -KILL -f "$work/$name" 2>/dev/null
    echo "$moment: done"
done
# Milliseconds from the start to the first picture, with the shim or not.
first_picture() {
    rm -f stderr.txt
    began=$(date +%s%N)
    if [ "$1" = hang ]; then
        MORVANEL_HOST=sdl SDL_AUDIODRIVER=dummy MORVANEL_TRACE=1 LD_PRELOAD="$preload" "$work/$name" >/dev/null 2>stderr.txt &
    else
        MORVANEL_HOST=sdl SDL_AUDIODRIVER=dummy MORVANEL_TRACE=1 "$work/$name" >/dev/null 2>stderr.txt &
    fi
    gpid=$!
    for i in $(seq 3000); do grep -q '^trace: ShowPicture' stderr.txt 2>/dev/null && break; sleep 0.02; done
    shown=$(date +%s%N)
    kill -KILL "$gpid" 2>/dev/null
    wait "$gpid" 2>/dev/null
    grep -q '^trace: ShowPicture' stderr.txt || { echo "no picture came" >&2; return 1; }
    echo $(((shown - began) / 1000000))
}
plain=$(first_picture plain) && hanging=$(first_picture hang) || status=1
if [ "$status" -eq 0 ]; then
    echo "the first picture: $plain ms after the start, $hanging ms with the check hanging"
    if [ $((hanging - plain)) -gt 3000 ]; then
        echo "the hanging check held the first picture back beyond its bound and two seconds"
        status=1
    fi
fi
[ "$status" -eq 0 ] || { echo "--- stderr of the last"; cat stderr.txt; }
exit $status
