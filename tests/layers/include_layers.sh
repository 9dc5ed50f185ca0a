#!/usr/bin/env bash
# include_layers.sh <src directory>: fails where a source folder includes a
# header of a folder it does not link. Each folder's library names the ones
# it uses in its CMakeLists.txt (vantrel_library(<folder> DEPENDS ...)); a
# folder may include its own headers and those of every folder it reaches
# through them, never one that comes after it in the build's order.
set -u
src=${1:?usage: include_layers.sh <src directory>}

declare -A depends
for list in "$src"/*/CMakeLists.txt; do
    folder=$(basename "$(dirname "$list")")
    line=$(tr '\n' ' ' <"$list" | grep -oE "vantrel_library\\($folder[^)]*\\)") || continue
    words=${line#*(}
    words=${words%)}
    # The words between DEPENDS and the next keyword (or the end).
    deps=$(awk '{ on = 0; for (i = 1; i <= NF; i++) { if ($i == "DEPENDS") { on = 1; continue } if ($i == "LIBS") on = 0; else if (on) printf "%s ", $i } }' <<<"$words")
    depends[$folder]=$deps
done
((${#depends[@]} > 0)) || { echo "include_layers: no library found under $src" >&2; exit 2; }

# reach <folder>: the folder and every folder it reaches, one a line.
reach() {
    local todo=("$1") seen=" " next dep
    while ((${#todo[@]} > 0)); do
        next=${todo[0]}
        todo=("${todo[@]:1}")
        case $seen in *" $next "*) continue ;; esac
        seen+="$next "
        for dep in ${depends[$next]:-}; do todo+=("$dep"); done
    done
    printf '%s\n' $seen
}

bad=0 checked=0
for folder in "${!depends[@]}"; do
    allowed=" $(reach "$folder" | tr '\n' ' ') "
    while IFS=: read -r file number text; do
        included=${text#*\"}
        included=${included%%/*}
        checked=$((checked + 1))
        case $allowed in
        *" $included "*) ;;
        *)
            echo "${file#"$src"/}:$number: $folder includes a header of $included, which it does not link"
            bad=$((bad + 1))
            ;;
        esac
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[A-Za-z_]+/' "$src/$folder" --include='*.h' --include='*.cpp')
done
((checked > 0)) || { echo "include_layers: no include found under $src" >&2; exit 2; }
echo "include_layers: $checked includes of ${#depends[@]} folders read, $bad crossing a layer"
((bad == 0))
