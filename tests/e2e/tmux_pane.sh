# tmux_pane.sh -- what the checks in a real terminal share, sourced by them: a tmux server of
# their own with one pane, the pane's screen as text and with its colours, waiting for a text,
# the braille characters of a plot. The sourcing script sets $socket, the server's name.

# Ends the check as skipped (exit status 77) where tmux is not installed.
require_tmux() {  # require_tmux <what is skipped>
  if ! command -v tmux >/dev/null; then
    echo "tmux is not installed: $1 skipped"
    exit 77
  fi
}
start_pane() {  # start_pane <columns> <rows> <folder> <command>
  tmux -L "$socket" -f /dev/null new-session -d -x "$1" -y "$2" -c "$3" "$4"
}
# Ends the server and removes its socket, which the server leaves behind.
stop_pane() {
  local path
  path=$(tmux -L "$socket" display-message -p '#{socket_path}' 2>/dev/null) || true
  tmux -L "$socket" kill-server 2>/dev/null || true
  if [ -n "$path" ]; then rm -f "$path"; fi
}
send() { tmux -L "$socket" send-keys -t 0 "$@"; }
screen() { tmux -L "$socket" capture-pane -p -t 0; }
coloured_screen() { tmux -L "$socket" capture-pane -e -p -t 0; }
fail() { echo "$1"; screen; exit 1; }
wait_for() {  # wait_for <text>: up to 5 s
  for _ in $(seq 1 100); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
  done
  fail "never saw: $1"
}
# The colours the pane shows where a text begins, as "<foreground> <background>" SGR codes: 93 41
# for the yellow on red of the start-up screen, 39 49 for the terminal's own. The pane's escape
# codes mark only the changes, so they are followed from the start of the text's line.
colours_at() {  # colours_at <text>
  coloured_screen | awk -v text="$1" '
    BEGIN { fg = 39; bg = 49 }
    {
      line = $0; at = index(line, text); if (at) line = substr(line, 1, at - 1)
      while (match(line, /\033\[[0-9;]*m/)) {
        n = split(substr(line, RSTART + 2, RLENGTH - 3), codes, ";")
        if (n == 0) { fg = 39; bg = 49 }
        for (k = 1; k <= n; k++) {
          c = codes[k] + 0
          if (c == 0) { fg = 39; bg = 49 }
          else if ((c >= 30 && c <= 39) || (c >= 90 && c <= 97)) fg = c
          else if ((c >= 40 && c <= 49) || (c >= 100 && c <= 107)) bg = c
        }
        line = substr(line, RSTART + RLENGTH)
      }
      if (at) { print fg, bg; exit }
    }'
}
background_at() { colours_at "$1" | cut -d' ' -f2; }
# The number of braille characters with dots (U+2801..U+28FF) the pane shows: the cells of a plot
# that hold some of its drawing.
braille_count() {
  screen | LC_ALL=C grep -o $'\xe2[\xa0-\xa3][\x80-\xbf]' | LC_ALL=C grep -vc $'\xe2\xa0\x80' || true
}
# The same, inside the plot frame: without the first and the last line of braille and without the
# first and the last cell of each line.
braille_inside_frame() {
  screen | LC_ALL=C grep $'^\xe2[\xa0-\xa3]' | LC_ALL=C sed -e '1d' -e '$d' -e 's/^...//' -e 's/...$//' |
    LC_ALL=C grep -o $'\xe2[\xa0-\xa3][\x80-\xbf]' | LC_ALL=C grep -vc $'\xe2\xa0\x80' || true
}
