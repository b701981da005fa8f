#!/usr/bin/env bash
# Runs the worked example of the user guide in README.md -- the CH2-CH protons of phenylalanine
# as an ABX system at 100 MHz -- through the built programs from a script, and copies the two
# pictures the suite writes into docs/ (or <output folder>). Prints the listing's page, which the
# guide quotes.
# Usage: docs/make_guide_pictures.sh [<bin folder> [<output folder>]]
#        (defaults: build/bin and docs/ of this repository)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
output=${2:-$here}
mkdir -p "$output"
output=$(cd "$output" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each piece is what a person types: two letters for a command (one in KRV4), one letter for a
# yes/no answer, a line ended by Return for a number or a name, Return alone at a pause.
{
  printf '\n\n'                 # koriven: two pauses
  printf 'AE\n'                 # krv1: AE, auto-entry, and its opening pause
  printf 'Y\n'                  #   load the data set automatically in KRV4, KRV5, KRV6: yes
  printf '3\n\n'                #   three spins
  printf '100\n\n'              #   at 100 MHz
  printf '3.28\n3.12\n3.98\n\n' #   shifts in ppm: A and B (the CH2), X (the CH)
  printf -- '-14.5\n5.2\n8.0\n\n' #   J(1,2), J(1,3), J(2,3) in Hz
  printf 'Y\nN'                 #   basis functions generated, not displayed
  printf 'PHE\n\n'              #   data set name
  printf 'Y\n'                  #   Hamiltonian: the parameters are stored
  printf 'YY'                   #   XC, confirmed twice: on to KRV2
  printf '\n\n\n\n'             # krv2 and krv3: two pauses each, then KRV4
  printf '\n\n'                 # krv4: banner and automatic load
  printf 'SN\n'                 #   S: lines sorted by falling frequency, not stored; its pause
  printf 'LN\n\n\n'             #   L, no printer; pauses before and after the page, summary
  printf 'P'                    #   on to KRV5
  printf '\n\n'                 # krv5: greeting and automatic load
  printf 'DRY\n'                #   DR: ranges shown on the plot
  printf 'HF4.2\n\n'            #   HF: left edge 4.2 ppm
  printf 'LF2.9\n\n'            #   LF: right edge 2.9 ppm
  printf 'TIPhenylalanine CH2-CH (ABX), 100 MHz\n'
  printf 'LP1\n\n '             #   LP: 1 Hz lines; its pause; a key ends the plot
  printf 'EP'                   #   on to KRV6
  printf '\n\n'                 # krv6: start-up and automatic load
  printf 'TRY\n'                #   TR: transitions drawn
  printf 'EN\n '                #   EN: energy-level diagram; a key ends it
  printf 'QM'                   #   back to KRV1
  printf 'QT'                   # krv1: quit
} > "$work/input.txt"

(cd "$work" && "$bin/koriven" < input.txt > transcript.txt)
cp "$work/PHE.lp.png" "$work/PHE.en.png" "$output/"
# The page of the line list: from its heading to the pause after it.
sed -n '/^ Trans    Freq/,/^$/p' "$work/transcript.txt" | sed '$d'
