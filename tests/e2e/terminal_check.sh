#!/usr/bin/env bash
# Runs koriven in a real terminal (a tmux pane) through ME and QT, then checks the screen text
# and that the terminal is back in its normal mode (canonical input with echo); then once more,
# ended by Ctrl-C at the command prompt.
# Usage: terminal_check.sh <bin folder>
set -euo pipefail
bin=$1
if ! command -v tmux >/dev/null; then
  echo "tmux is not installed: terminal check skipped"
  exit 77
fi
folder=$(mktemp -d)
socket="krv-check-$$"
cleanup() { tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$folder"; }
trap cleanup EXIT

tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 -c "$folder" "bash --norc --noprofile"
send() { tmux -L "$socket" send-keys -t 0 "$@"; }
screen() { tmux -L "$socket" capture-pane -p -t 0; }
wait_for() {
  for _ in $(seq 1 100); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
  done
  echo "never saw: $1"; screen; exit 1
}

send "stty -a > before.txt; $bin/koriven; stty -a > after.txt; echo DONE" Enter
wait_for "Program KORIVEN"
send Enter
wait_for "To get the menu, execute the 'ME' command."
send Enter
wait_for "Command ('ME' for menu):"
send m e
wait_for "JJ--Enter and store coupling constants (Hz)."
screen | grep -qF "AE--Auto-entry of parameters.  Keeps track of things for you." || { echo "page 1 wrong"; screen; exit 1; }
send Enter
wait_for "XS--Save current parameters on disk"
send Enter
wait_for "Command ('ME' for menu):"
send Up   # an extended key and a letter: no command
send q
sleep 0.2
send q t
wait_for "End of run.  Returning control to system."
wait_for "DONE"
for mode in icanon echo; do
  grep -qw -- "$mode" "$folder/after.txt" || { echo "terminal left without $mode"; cat "$folder/after.txt"; exit 1; }
done
diff <(tr ' ' '\n' < "$folder/before.txt" | sort) <(tr ' ' '\n' < "$folder/after.txt" | sort) || { echo "terminal mode changed"; exit 1; }

# Ctrl-C while a key is awaited (raw mode) must leave the terminal as it was found, too. The
# mode is read by a plain sh that ignores the interrupt itself: an interactive shell would reset
# the terminal after a program that died of a signal and so hide a fault.
send "clear; sh -c 'trap \"\" INT; $bin/koriven; stty -a > interrupted.txt; echo STOPPED'" Enter
wait_for "Program KORIVEN"
send Enter
wait_for "To get the menu"
send Enter
wait_for "Command ('ME' for menu):"
sleep 0.2
send C-c
wait_for "STOPPED"
diff <(tr ' ' '\n' < "$folder/before.txt" | sort) <(tr ' ' '\n' < "$folder/interrupted.txt" | sort) || { echo "terminal mode changed by Ctrl-C"; exit 1; }
echo "terminal check passed"
