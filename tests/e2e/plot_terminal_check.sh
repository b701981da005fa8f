#!/usr/bin/env bash
# Runs KRV5 in a real terminal (a tmux pane) and checks that a stick plot is drawn in braille on
# the alternate screen, with the picture's name under it, that its PNG is written, and that a
# key brings the text screen back: in a window of 80 x 25 (the plot reduced) and of 320 x 51
# (the plot at one dot per pixel, the name on the line below).
# Usage: plot_terminal_check.sh <bin folder>
set -euo pipefail
bin=$1
source "$(dirname "$0")/tmux_pane.sh"
require_tmux "plot terminal check"
folder=$(mktemp -d)
socket="krv-plot-$$"
cleanup() { stop_pane; rm -rf "$folder"; }
trap cleanup EXIT

# An AB quartet at 300 MHz, with the pause flag and the auto-read flag on.
printf ' 1 \r\n 1 \r\nAB\r\n' > "$folder/scratch.nmr"
printf ' 2 \r\n 300 \r\n' > "$folder/AB.0"
printf ' 2 \r\n 4 \r\n 1 \r\n 2 \r\n 1 \r\n 1 \r\n 0 \r\n-1 \r\n' > "$folder/AB.inf"
printf ' 2.001 \r\n 607 \r\n .3 \r\n 3.001 \r\n 593 \r\n .7 \r\n 4.002 \r\n 307 \r\n .7 \r\n 4.003 \r\n 293 \r\n .3 \r\n' \
  > "$folder/AB.lin"

check_window() {  # check_window <columns> <rows> <least braille characters>
  stop_pane
  rm -f "$folder/AB.sp.png"
  start_pane "$1" "$2" "$folder" "LANG=C.UTF-8 $bin/krv5; sleep 30"
  wait_for "Enter command ('ME' for menu):"
  send S P
  wait_for "Picture: AB.sp.png"
  local count
  count=$(braille_count)
  [[ $count -ge $3 ]] || fail "$1 x $2: only $count braille characters"
  [[ -s $folder/AB.sp.png ]] || fail "$1 x $2: no picture written"
  send " "
  wait_for "Enter command ('ME' for menu):"
  [[ $(braille_count) -eq 0 ]] || fail "$1 x $2: the plot is still shown after the key"
  send Q T
  wait_for "End of run."
}

# 80 x 24 cells of braille hold 160 x 96 dots: every column of the frame is a cell.
check_window 80 25 80
# 320 x 50 cells hold the whole screen; the frame alone takes 2 x 320 + 2 x 48 cells.
check_window 320 51 700
echo "plot terminal check passed"
