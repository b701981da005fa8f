#!/usr/bin/env bash
# Runs one whole session of the suite in a real terminal (a tmux pane), as a person types it:
# KORIVEN, KRV1 (AE of an ABX system with the auto-read flag on), KRV2, KRV3, KRV4 (L, S without
# storing, P), KRV5 (SP, LP, EP), KRV6 (TR on, EN, FZ, QM) and KRV1 again (QT). At each program it
# checks a few texts of its screen and the colours, yellow on red, which KRV2 keeps without
# setting them; at each plot the braille drawing on the alternate screen with the picture's name
# under it, and the text screen again after a key; at the end every file of the data set and
# every picture, and the terminal in its normal mode with its own colours.
# Usage: session_terminal_check.sh <bin folder>
set -euo pipefail
bin=$1
source "$(dirname "$0")/tmux_pane.sh"
require_tmux "session terminal check"
folder=$(mktemp -d)
socket="krv-session-$$"
cleanup() { stop_pane; rm -rf "$folder"; }
trap cleanup EXIT

start_pane 100 30 "$folder" "LANG=C.UTF-8 bash --norc --noprofile"

# step <text> <keys...>: waits for a text of the screen that awaits the keys, then types them.
# Keys and lines are read in raw mode, which begins just after the screen shows its question.
step() {
  wait_for "$1"
  shift
  sleep 0.2
  send -- "$@"
}
# in_colours <text> <program>: the text, once shown, is yellow (93) on red (41).
in_colours() {
  wait_for "$1"
  [ "$(colours_at "$1")" = "93 41" ] || fail "$2 not yellow on red at: $1 ($(colours_at "$1"))"
}
# plot <picture>: the plot is drawn in braille with the picture's name under it, and written;
# a key brings the text screen back. The pane's 100 x 29 cells of braille show the frame in every
# cell of their edges and the drawing inside.
plot() {
  wait_for "Picture: $1"
  local all inside
  all=$(braille_count)
  inside=$(braille_inside_frame)
  (( all - inside == 2 * 100 + 2 * 27 )) || fail "the frame of $1 is not whole: $all cells, $inside inside"
  (( inside >= 20 )) || fail "only $inside cells drawn inside the frame of $1"
  [[ -s $folder/$1 ]] || fail "$1 not written"
  sleep 0.2
  send " "
}
text_screen_again() {  # text_screen_again <prompt>
  wait_for "$1"
  [[ $(braille_count) -eq 0 ]] || fail "a plot is still shown at: $1"
}

send "stty -a > before.txt; $bin/koriven; stty -a > after.txt; echo DONE" Enter

# ---- KORIVEN and KRV1: AE --------------------------------------------------------------------
in_colours "Program KORIVEN" koriven
step "Program KORIVEN" Enter
step "To get the menu, execute the 'ME' command." Enter
in_colours "Command ('ME' for menu):" krv1
step "Command ('ME' for menu):" A E
step "Auto-entry of parameters; called in a relatively easy to handle order." Enter
step "Do you wish to have data and calculation files loaded automatically?" Y
step "Automatic file reading performed." Enter
step "Enter number of spins (nuclei):" 3 Enter
step "Hit <Return> to continue." Enter
step "Enter instrument frequency:" 100 Enter
step "Hit <Return> to continue." Enter
step "Enter DEL(1) =" 1 Enter
step "Enter DEL(2) =" 1.1 Enter
step "Enter DEL(3) =" 3.4 Enter
step "Entry complete." Enter
step "Enter J(1,2) =" 12 Enter
step "Enter J(1,3) =" 7 Enter
step "Enter J(2,3) =" -3 Enter
step "Entry of coupling constants completed." Enter
step "Auto-generate?" Y
step "Now setting up basis functions.  Be patient!" Enter
step "Display basis functions?" N
step "Enter data set name:" ABX Enter
step "Spectral parameters and basis functions saved." Enter
step "Have the parameters and basis functions been stored or recalled?" Y
step "Hamiltonian stored.  Now storing other useful information." Enter
step "Ready for calculation of frequencies and intensities?" Y
step "Are you absolutely sure?" Y

# ---- KRV2 and KRV3 -------------------------------------------------------------------------
in_colours "Now ready to diagonalize the sub-blocks of the Hamiltonian" krv2
step "Now ready to diagonalize the sub-blocks of the Hamiltonian" Enter
in_colours "Storage of eigenvalues and eigenvectors completed." krv2
step "Storage of eigenvalues and eigenvectors completed." Enter
in_colours "Calculation of frequencies and intensities finished." krv3
step " 15 transitions calculated and listed." Enter
step "The following files are saved:" Enter

# ---- KRV4: L, S without storing, P -----------------------------------------------------------
in_colours "Display routine for frequencies and intensities." krv4
step "Display routine for frequencies and intensities." Enter
step "Reading from disk completed." Enter
step "Command ('M' for menu):" L
step "Do you desire printed output?" N
step " 15 spectrum lines" Enter
wait_for "  8>  7   88.34     0.08912         15"
screen | grep -qx -- " Trans    Freq     Intensity      Line#" || fail "no heading on the listing's page"
screen | grep -qx -- "  2>  1  105.48     0.48645          1" || fail "first line of the listing wrong"
step "  8>  7   88.34     0.08912         15" Enter
in_colours "Sum of intensities:  3.00000" krv4
step "Sum of intensities:  3.00000" Enter
step "Command ('M' for menu):" S
wait_for "Sorting completed."
step "Put sorted lines on disk?" N
step "Hit <Return> to continue." Enter
step "Command ('M' for menu):" P

# ---- KRV5: SP, LP, EP --------------------------------------------------------------------------
in_colours "Routine for plotting spectra as either stick plots or as Lorentzians." krv5
step "Routine for plotting spectra as either stick plots or as Lorentzians." Enter
step "Spectrum lines now loaded." Enter
step "Enter command ('ME' for menu):" S P
plot ABX.sp.png
text_screen_again "Enter command ('ME' for menu):"
in_colours "Enter command ('ME' for menu):" krv5
step "Enter command ('ME' for menu):" L P
step "Enter new linewidth (or hit <Return> to keep old):" 1 Enter
step "After plot completed, hit any key to resume with text screen." Enter
plot ABX.lp.png
text_screen_again "Enter command ('ME' for menu):"
step "Enter command ('ME' for menu):" E P

# ---- KRV6: TR on, EN, FZ, QM --------------------------------------------------------------------
in_colours "Routine to generate energy level (and Fz-level) diagrams." krv6
step "Routine to generate energy level (and Fz-level) diagrams." Enter
step "Preliminary reading finished." Enter
step "Enter command ('ME' for menu):" T R
step "This option is currently OFF" Y
step "Hit <Return> to continue." Enter
step "Enter command ('ME' for menu):" E N
step "Energy level plotting mode selected." Enter
plot ABX.en.png
text_screen_again "Enter command ('ME' for menu):"
step "Enter command ('ME' for menu):" F Z
step "Fz-level plotting mode selected." Enter
plot ABX.fz.png
text_screen_again "Enter command ('ME' for menu):"
in_colours "Enter command ('ME' for menu):" krv6
step "Enter command ('ME' for menu):" Q M

# ---- KRV1 again: QT ----------------------------------------------------------------------------
step "Command ('ME' for menu):" Q T
wait_for "End of run.  Returning control to system."
wait_for "DONE"

# ---- the files, the terminal -------------------------------------------------------------------
for file in ABX.0 ABX.inf ABX.1 ABX.2 ABX.3 ABX.4 ABX.lin ABX.sp.png ABX.lp.png ABX.en.png ABX.fz.png; do
  [[ -s $folder/$file ]] || fail "$file missing"
done
[ "$(wc -l < "$folder/ABX.lin")" = 45 ] || fail "ABX.lin does not hold 15 lines"
head -1 "$folder/ABX.lin" | grep -q "^ 2\.001" || fail "ABX.lin was stored sorted"
[ "$(cat "$folder/scratch.nmr")" = $' 0 \r\n 1 \r\nABX\r' ] || fail "scratch.nmr: $(od -c "$folder/scratch.nmr")"
diff <(tr ' ' '\n' < "$folder/before.txt" | sort) <(tr ' ' '\n' < "$folder/after.txt" | sort) ||
  fail "terminal mode changed by the session"
[ "$(colours_at DONE)" = "39 49" ] || fail "colours not reset at the end of the session"
echo "session terminal check passed"
