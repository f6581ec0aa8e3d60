# What the scripts that run a program under a virtual X server share;
# sourced, with `work` the script's own temporary folder.

# The program and its game folder's settings, registry file and archives
# copied into $work; `folder` and `name` say where it came from and what
# it is called.
copy_game() {
    folder=$(dirname "$1")
    name=$(basename "$1")
    cp "$1" "$folder/config.ini" "$folder/registry.ini" "$folder"/*.res "$work/"
}

# A virtual X server of the script's own on a screen of $1
# (<width>x<height>x<depth>): its process in `xpid`, DISPLAY naming it.
# Fails when it does not start.
start_xvfb() {
    Xvfb -displayfd 5 -screen 0 "$1" -nolisten tcp 5>"$work/display" 2>/dev/null &
    xpid=$!
    for i in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || { echo "Xvfb did not start"; return 1; }
    DISPLAY=":$(cat "$work/display")"
    export DISPLAY
}
