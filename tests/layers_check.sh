#!/bin/sh
# Includes point down the layers: host <- platform <- engine3d, render <-
# media, ai <- game <- program.  ai/ and media/ take from game/ only its
# record headers (game/records/), which take nothing from game/'s other
# folders, ai/ or media/; game/ takes from ai/ only managers.h, and the
# data kit takes from the system only its two headers without logic.  No
# include climbs out of its folder ("../").  Every module of game/ sits in
# one of game/'s subfolders.
#   layers_check.sh <source dir>            the tree as it is, then the check
#                                           itself: on a copy of the tree, one
#                                           wrong include planted for each rule
#                                           must be refused
#   layers_check.sh --only <source dir>     the tree as it is
set -u
if [ "$1" = --only ]; then
    cd "$2" || exit 1
    bad=0
    # forbid <folders> <includes they may not make> [<the exceptions>]
    forbid() {
        found=$(grep -rnE "^#include \"($2)" $1 --include='*.h' --include='*.cpp' | grep -vE "#include \"(${3:-^})")
        if [ -n "$found" ]; then
            printf 'an include against the layers (%s may not include %s):\n%s\n' "$1" "$2" "$found" >&2
            bad=1
        fi
    }
    forbid host 'platform|engine3d|render|media|ai|game|program|tools'
    forbid platform 'engine3d|render|media|ai|game|program|tools'
    forbid "engine3d render" 'media|ai|game|program|tools'
    forbid "media ai" 'game/|program|tools' 'game/records/'
    forbid media 'ai/'
    forbid ai 'media/'
    forbid game 'program|tools|ai/' 'ai/managers\.h'
    forbid game/records 'game/|ai/|media/' 'game/records/'
    forbid tools/kit 'host|platform|engine3d|render|ai|game|media|program' 'media/adpcm_tables\.h|game/records/mission_fields\.h'
    forbid "host platform engine3d render media ai game program tools/kit" '[^"]*\.\./'
    loose=$(find game -maxdepth 1 -type f)
    if [ -n "$loose" ]; then
        printf 'modules outside the subfolders of game/:\n%s\n' "$loose" >&2
        bad=1
    fi
    [ -n "$(find game/records -name '*.h' 2>/dev/null)" ] || { echo "no record headers in game/records" >&2; bad=1; }
    [ "$bad" -eq 0 ] || exit 1
    echo "every include points down"
    exit 0
fi

source=$1
sh "$0" --only "$source" || exit 1
copy=$(mktemp -d /tmp/morvanel-layers-XXXXXX)
trap 'rm -rf "$copy"' EXIT
for folder in host platform engine3d render media ai game program tools; do
    cp -r "$source/$folder" "$copy/"
done
sh "$0" --only "$copy" >/dev/null || { echo "the copy of the tree is refused"; exit 1; }
# One wrong include for each rule: <file planted>|<its line>.
failed=0
while IFS='|' read -r file line; do
    [ -n "$file" ] || continue
    printf '%s\n' "$line" > "$copy/$file"
    if sh "$0" --only "$copy" >/dev/null 2>&1; then
        echo "not refused: $line in $file"
        failed=1
    fi
    rm -f "$copy/$file"
done <<'EOF'
host/planted.cpp|#include "platform/errors.h"
platform/planted.cpp|#include "engine3d/dqx_3d.h"
engine3d/planted.cpp|#include "media/movie.h"
render/planted.cpp|#include "ai/managers.h"
media/planted.cpp|#include "game/world/characters.h"
ai/planted.cpp|#include "game/loop/game_loop.h"
media/planted.cpp|#include "ai/managers.h"
ai/planted.cpp|#include "media/movie.h"
game/loop/planted.cpp|#include "program/winmain.h"
game/loop/planted.cpp|#include "ai/em_core.h"
game/records/planted.h|#include "game/frontend/menu.h"
game/records/planted.h|#include "media/movie.h"
tools/kit/planted.cpp|#include "platform/errors.h"
media/planted.cpp|#include "../game/world/characters.h"
game/planted.cpp|// a module outside game/'s subfolders
EOF
[ "$failed" -eq 0 ] || exit 1
echo "each planted wrong include is refused"
