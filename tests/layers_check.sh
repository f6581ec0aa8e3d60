#!/bin/sh
# Includes point down the layers: host <- platform <- engine3d, render <-
# media, ai <- game <- program.  ai/ and media/ take from game/ only its
# record headers (game/records/), game/ takes from ai/ only managers.h, and
# the data kit takes from the system only its two headers without logic.
# Every module of game/ sits in one of game/'s subfolders.
#   layers_check.sh <source dir>
set -u
cd "$1" || exit 1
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
forbid tools/kit 'host|platform|engine3d|render|ai|game|media|program' 'media/adpcm_tables\.h|game/records/mission_fields\.h'
loose=$(find game -maxdepth 1 -type f)
if [ -n "$loose" ]; then
    printf 'modules outside the subfolders of game/:\n%s\n' "$loose" >&2
    bad=1
fi
[ -n "$(find game/records -name '*.h' 2>/dev/null)" ] || { echo "no record headers in game/records" >&2; bad=1; }
[ "$bad" -eq 0 ] || exit 1
echo "every include points down"
