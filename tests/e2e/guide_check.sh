#!/usr/bin/env bash
# Runs the worked example of the user guide (docs/make_guide_pictures.sh) into a folder of its own
# and checks that the line list README.md quotes is the one the suite prints, and that both
# pictures are written.
# Usage: guide_check.sh <bin folder> <source folder>
set -euo pipefail
bin=$1
source_folder=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

"$source_folder/docs/make_guide_pictures.sh" "$bin" "$folder" > "$folder/page.txt"
sed -n '/^     Trans    Freq/,/^$/p' "$source_folder/README.md" | sed -e '$d' -e 's/^    //' > "$folder/quoted.txt"
[[ $(wc -l < "$folder/page.txt") -eq 17 ]] || { echo "the listing's page has not 17 lines"; cat "$folder/page.txt"; exit 1; }
diff "$folder/quoted.txt" "$folder/page.txt" || { echo "README.md quotes another line list"; exit 1; }
for picture in PHE.lp.png PHE.en.png; do
  [[ -s $folder/$picture ]] || { echo "$picture not written"; exit 1; }
done
echo "guide check passed"
