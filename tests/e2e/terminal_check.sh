#!/usr/bin/env bash
# Runs the suite in a real terminal (a tmux pane) and checks what only a terminal shows:
#  - ME and QT, the screen text, and the terminal back in its normal mode (canonical input with
#    echo) at the end; a line edited with the cursor keys; a pause answered with two fields;
#  - Ctrl-C at a key wait leaves the terminal as it was found, colours included;
#  - Ctrl-Z at a key wait gives the shell the terminal in its normal mode, and after `fg` the
#    screen is drawn again and keys are taken one by one again;
#  - the reason line of the error trap after the screen text before it, and the end-of-input
#    line on a line of its own;
#  - the colours kept across a transfer to KRV2, which does not set them itself, and normal
#    colours again when the suite ends.
# Usage: terminal_check.sh <bin folder>
set -euo pipefail
bin=$1
source "$(dirname "$0")/tmux_pane.sh"
require_tmux "terminal check"
folder=$(mktemp -d)
socket="krv-check-$$"
cleanup() { stop_pane; rm -rf "$folder"; }
trap cleanup EXIT

start_pane 100 30 "$folder" "bash --norc --noprofile"

same_mode() {  # same_mode <stty -a file> <what>
  diff <(tr ' ' '\n' < "$folder/before.txt" | sort) <(tr ' ' '\n' < "$folder/$1" | sort) || fail "terminal mode changed $2"
}
# Up to the command prompt of KRV1 through the launcher's two pauses.
start_suite() {
  wait_for "Program KORIVEN"
  send Enter
  wait_for "To get the menu, execute the 'ME' command."
  send Enter
  wait_for "Command ('ME' for menu):"
  sleep 0.2  # raw mode is entered right after the prompt is shown
}

# ---- ME, a line edited with the cursor keys, a pause with two fields, QT ------------------------
send "stty -a > before.txt; $bin/koriven; stty -a > after.txt; echo DONE" Enter
start_suite
send m e
wait_for "JJ--Enter and store coupling constants (Hz)."
screen | grep -qF "AE--Auto-entry of parameters.  Keeps track of things for you." || fail "page 1 wrong"
send Enter
wait_for "XS--Save current parameters on disk"
send Enter
wait_for "Command ('ME' for menu):"
send Up   # an extended key and a letter: no command
send q
sleep 0.2
send n s
wait_for "Enter number of spins (nuclei):"
sleep 0.2
# "3", Left, Delete, "2", Home, End: the line is "2", not the keys' escape sequences.
send 3 Left DC 2 Home End Enter
wait_for "Hit <Return> to continue."
screen | grep -q "Redo from start" && fail "an edited line was not taken"
screen | grep -qx "Enter number of spins (nuclei): 2" || fail "the edited line is not shown as typed"
send "a,b" Enter
wait_for "?Redo from start"
screen | grep -qx "Hit <Return> to continue.a,b" || fail "the pause answer is not shown as typed"
send Enter
wait_for "Command ('ME' for menu):"
sleep 0.2
send q t
wait_for "End of run.  Returning control to system."
wait_for "DONE"
for mode in icanon echo; do
  grep -qw -- "$mode" "$folder/after.txt" || fail "terminal left without $mode"
done
same_mode after.txt "by the run"
[ "$(background_at DONE)" = 49 ] || fail "colours not reset at the end of the suite"

# ---- Ctrl-C -----------------------------------------------------------------------------------
# Ctrl-C while a key is awaited (raw mode) must leave the terminal as it was found, too. The
# mode is read by a plain sh that ignores the interrupt itself: an interactive shell would reset
# the terminal after a program that died of a signal and so hide a fault.
send "clear; sh -c 'trap \"\" INT; $bin/koriven; stty -a > interrupted.txt; echo STOPPED'" Enter
start_suite
send C-c
wait_for "STOPPED"
same_mode interrupted.txt "by Ctrl-C"

# ---- Ctrl-Z and fg ----------------------------------------------------------------------------
# A non-interactive sh with job control: unlike an interactive shell it leaves the terminal mode
# alone when the program stops, so the mode it reads is the one the program left.
send "clear; sh -mc '$bin/koriven; stty -a > stopped.txt; echo STOPPED; fg; echo RESUMED'" Enter
start_suite
send C-z
# The shell's lines last only until `fg`, after which the screen is drawn again: the mode the
# program left is looked for in the file.
for _ in $(seq 1 100); do [[ -s $folder/stopped.txt ]] && break; sleep 0.05; done
same_mode stopped.txt "while stopped by Ctrl-Z"
for _ in $(seq 1 100); do screen | grep -q "STOPPED" || break; sleep 0.05; done
screen | grep -q "STOPPED" && fail "the screen is not drawn again after fg"
wait_for "Command ('ME' for menu):"
sleep 0.2
send m e   # one key at a time again: the menu comes without Return
wait_for "JJ--Enter and store coupling constants (Hz)."
send Enter
wait_for "XS--Save current parameters on disk"
send Enter
wait_for "Command ('ME' for menu):"
sleep 0.2
send q t
wait_for "RESUMED"

# ---- the error trap's reason line and the end-of-input line ------------------------------------
send "clear; $bin/koriven; echo STATUS \$?" Enter
start_suite
send x s
wait_for "Enter number of spins (nuclei):"
send 2 Enter
wait_for "Hit <Return> to continue."
send Enter
wait_for "Enter instrument frequency:"
send 100 Enter
wait_for "Hit <Return> to continue."
send Enter
wait_for "Enter data set name:"
mkdir -p "$folder/TAKEN.0/inside"
send "TAKEN" Enter   # a folder in the parameter file's place: it cannot be written
wait_for "Error encountered!"
saved=$(screen | grep -n "^Data saved in file:  TAKEN.0$" | cut -d: -f1)
reason=$(screen | grep -n "^krv1: TAKEN.0: " | cut -d: -f1)
[ -n "$saved" ] && [ -n "$reason" ] && [ "$saved" -lt "$reason" ] || fail "reason line not after the screen text"
send Enter
wait_for "Command ('ME' for menu):"
sleep 0.2
send n s
wait_for "Enter number of spins (nuclei):"
sleep 0.2
send C-d   # end of input at a line question
wait_for "STATUS 2"
screen | grep -qx "krv1: end of input while waiting for a key or a line" || fail "end-of-input line not on a line of its own"

# ---- colours across a transfer ----------------------------------------------------------------
# XC hands over to KRV2, which only clears the screen; it fails for want of the data set's files
# and waits at its trap's pause. Ctrl-C there ends the suite.
send "clear; sh -c 'trap \"\" INT; $bin/koriven; echo ENDED'" Enter
start_suite
send x c
wait_for "Ready for calculation of frequencies and intensities?"
send y
wait_for "Are you absolutely sure?"
send y
wait_for "Hit <Return> to continue."
[ "$(background_at "Now ready to diagonalize")" = 41 ] || fail "KRV2 runs without the colours"
send Enter
wait_for "Error encountered!  Cannot continue.  Will return to main I/O routine."
sleep 0.2
send C-c
wait_for "ENDED"
[ "$(background_at ENDED)" = 49 ] || fail "colours not reset when the suite ends by Ctrl-C in KRV2"
echo "terminal check passed"
