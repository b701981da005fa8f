#!/usr/bin/env bash
# Runs KRV5 in a real terminal (a tmux pane) and checks that a stick plot is drawn in braille on
# the alternate screen, yellow on black, with the picture's name under it, that its PNG is
# written, and that a key brings the text screen back, yellow on red: in a window of 80 x 25 (the
# plot reduced) and of 320 x 51 (the plot at one dot per pixel, the name on the line below).
# Then the window changes: a plot shown is drawn again at the new size when the window is resized,
# and again after Ctrl-Z and `fg`; with TERM=dumb no escape codes and no braille; in a locale that
# is not UTF-8 the plot in ASCII; and a window smaller than 80 x 25 named when the suite starts.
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
  [ "$(colours_at "Picture: AB.sp.png")" = "93 40" ] || fail "$1 x $2: plot not yellow on black ($(colours_at "Picture:"))"
  send " "
  wait_for "Enter command ('ME' for menu):"
  [[ $(braille_count) -eq 0 ]] || fail "$1 x $2: the plot is still shown after the key"
  [ "$(colours_at "Enter command")" = "93 41" ] || fail "$1 x $2: text screen not yellow on red after the plot"
  send Q T
  wait_for "End of run."
}

# 80 x 24 cells of braille hold 160 x 96 dots: every column of the frame is a cell.
check_window 80 25 80
# 320 x 50 cells hold the whole screen; the frame alone takes 2 x 320 + 2 x 48 cells.
check_window 320 51 700

# The lines of braille the pane shows.
braille_lines() { screen | LC_ALL=C grep -c $'^\xe2[\xa0-\xa3]' || true; }

# ---- resized while a plot is shown, then Ctrl-Z and fg -----------------------------------------
stop_pane
start_pane 80 25 "$folder" "LANG=C.UTF-8 bash --norc --noprofile"
send "$bin/krv5" Enter
wait_for "Enter command ('ME' for menu):"
sleep 0.2
send S P
wait_for "Picture: AB.sp.png"
[[ $(braille_lines) -eq 24 ]] || fail "80 x 25: $(braille_lines) lines of braille"
tmux -L "$socket" resize-window -t 0 -x 120 -y 40
for _ in $(seq 1 100); do [[ $(braille_lines) -eq 39 ]] && break; sleep 0.05; done
[[ $(braille_lines) -eq 39 ]] || fail "not drawn again at 120 x 40: $(braille_lines) lines of braille"
wait_for "Picture: AB.sp.png"
send C-z
wait_for "Stopped"
[[ $(braille_count) -eq 0 ]] || fail "the plot stays on the shell's screen while stopped"
send "fg" Enter
for _ in $(seq 1 100); do [[ $(braille_lines) -eq 39 ]] && break; sleep 0.05; done
[[ $(braille_lines) -eq 39 ]] || fail "the plot is not drawn again after fg"
wait_for "Picture: AB.sp.png"
[ "$(colours_at "Picture: AB.sp.png")" = "93 40" ] || fail "plot not yellow on black after fg"
sleep 0.2
send " "   # the key is still awaited in raw mode
wait_for "Enter command ('ME' for menu):"
sleep 0.2
send C-z
wait_for "Stopped"
send "clear; fg" Enter
wait_for "Enter command ('ME' for menu):"   # the text screen drawn again
[ "$(colours_at "Enter command")" = "93 41" ] || fail "text screen not drawn again in its colours after fg"
sleep 0.2
send Q T
wait_for "End of run."

# ---- TERM=dumb: the pipe backend's output -------------------------------------------------------
stop_pane
rm -f "$folder/AB.sp.png"
start_pane 100 30 "$folder" "LANG=C.UTF-8 TERM=dumb $bin/krv5; sleep 30"
wait_for "Enter command ('ME' for menu):"
sleep 0.2
send S P
for _ in $(seq 1 100); do [[ -s $folder/AB.sp.png ]] && break; sleep 0.05; done
[[ -s $folder/AB.sp.png ]] || fail "TERM=dumb: no picture written"
sleep 0.2
[[ $(braille_count) -eq 0 ]] || fail "TERM=dumb: braille shown"
screen | grep -q "Picture:" && fail "TERM=dumb: the plot screen shown"
# The screen was never cleared: the greeting is still there, in the terminal's own colours.
screen | grep -qF "Routine for plotting spectra as either stick plots or as Lorentzians." || fail "TERM=dumb: screen cleared"
[ "$(colours_at "Enter command")" = "39 49" ] || fail "TERM=dumb: colours set"
send " "
sleep 0.2
send Q T
wait_for "End of run."

# ---- a locale that is not UTF-8: the plot in ASCII ----------------------------------------------
stop_pane
start_pane 80 25 "$folder" "LC_ALL=C LANG=C $bin/krv5; sleep 30"
wait_for "Enter command ('ME' for menu):"
sleep 0.2
send S P
wait_for "Picture: AB.sp.png"
[[ $(braille_count) -eq 0 ]] || fail "C locale: the plot is drawn in braille"
[[ $(screen | grep -c '^[:.'"'"' ]*$') -ge 20 ]] || fail "C locale: the plot is not drawn in ASCII"
[[ $(screen | head -1 | tr -cd ":.'" | wc -c) -ge 70 ]] || fail "C locale: no frame along the top"
send " "
wait_for "Enter command ('ME' for menu):"
send Q T
wait_for "End of run."

# ---- a window smaller than 80 x 25 at start-up --------------------------------------------------
stop_pane
start_pane 60 20 "$folder" "$bin/koriven; sleep 30"
wait_for "Program KORIVEN"
screen | grep -qxF "The suite needs 80 x 25 characters; this window is 60 x 20." ||
  fail "the small window is not named"
send C-c

echo "plot terminal check passed"
