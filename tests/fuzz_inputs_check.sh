#!/bin/sh
# The fuzz targets are built again when a file they compile changes: every
# source and header of the folders the fuzz project compiles is named in
# the list of its inputs (fuzz-inputs.txt) and is an input of the project's
# build step in the Ninja build.  A file missing from either would let the
# targets run on a system older than the one being tested.
#   fuzz_inputs_check.sh <ninja> <build dir> <source dir> <input list> <build step>
set -u
ninja=$1 build=$2 source=$3 list=$4 step=$5
query=$("$ninja" -C "$build" -t query "$step") || exit 1
# The step's inputs one a line, without the query's indent and the marks
# of implicit and order-only inputs.
inputs=$(printf '%s\n' "$query" | sed 's/^ *//; s/^|| *//; s/^| *//')
checked=0 missing=0
# The list itself, rewritten when a file comes or goes, named as Ninja
# names a file of the build folder.
if ! printf '%s\n' "$inputs" | grep -qxF -e "$list" -e "${list#"$build"/}"; then
    echo "not an input of $step: $list" >&2
    missing=1
fi
for folder in host platform engine3d render game ai media program tools/kit tests/fuzz; do
    for file in $(find "$source/$folder" \( -name '*.cpp' -o -name '*.h' \) | sort); do
        checked=$((checked + 1))
        if ! grep -qxF "$file" "$list"; then
            echo "not in $list: $file" >&2
            missing=$((missing + 1))
        fi
        if ! printf '%s\n' "$inputs" | grep -qxF "$file"; then
            echo "not an input of $step: $file" >&2
            missing=$((missing + 1))
        fi
    done
done
[ "$checked" -gt 0 ] || { echo "no sources found under $source" >&2; exit 1; }
[ "$missing" -eq 0 ] || exit 1
echo "$checked files, each an input of the fuzz build"
