# Drives Tovarin.exe under Wine with xdotool (sourced, not run). Everything goes through the
# keyboard: the window's own shortcuts, the tab widget's Ctrl+Tab and the focus order, never
# screen positions. Each step says on the standard error stream which step failed.
# Needs DISPLAY, WINEPREFIX and the Tovarin version in VERSION.

# The first visible window titled exactly $1, waited for up to $2 seconds.
window_of() {
  local i id
  for ((i = 0; i < $2 * 2; i++)); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.5
  done
  return 1
}

# A visible dialog that window $1 owns (a file dialog, a message box), waited for up to $2 s
# (0: looked for once).
dialog_of() {
  local i w owner hex
  hex=$(printf '0x%x' "$1")
  for ((i = 0; i <= $2 * 2; i++)); do
    ((i == 0)) || sleep 0.5
    for w in $(xdotool search --onlyvisible --class 'tovarin\.exe' 2>/dev/null); do
      owner=$(xprop -id "$w" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # //p')
      [[ $owner == "$hex" ]] && { echo "$w"; return 0; }
    done
  done
  return 1
}

# Waits up to $2 s until window $1 is gone (closed or hidden).
gone() {
  local i
  for ((i = 0; i < $2 * 2; i++)); do
    xdotool search --onlyvisible --class 'tovarin\.exe' 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.5
  done
  return 1
}

# Keys to window $1, one at a time with a pause (a tab switch must settle before the next key
# moves the focus); the X focus is set before each, as no window manager keeps it.
keys_to() {
  local id=$1 k
  shift
  for k in "$@"; do
    xdotool windowfocus --sync "$id" 2>/dev/null || true
    xdotool key "$k"
    sleep 1.2
  done
}

# Answers the file dialog that window $1 has open: $2 typed into its name field (a name in
# the folder the dialog shows, or a full path).
answer_file_dialog() {
  local dlg
  dlg=$(dialog_of "$1" 30) || { echo "no file dialog opened" >&2; return 1; }
  sleep 1
  xdotool windowfocus --sync "$dlg" 2>/dev/null || true
  xdotool key ctrl+a
  xdotool type --delay 20 "$2"
  xdotool key Return
  gone "$dlg" 30 || { echo "the file dialog stayed open" >&2; return 1; }
}

# Waits up to $3 s for file $2 to exist and stop growing; a message box of window $1 instead
# (a failed save says why in one) ends the wait, its picture kept beside the file.
file_written() {
  local i size=-1 box
  for ((i = 0; i < $3 * 2; i++)); do
    if [[ -f $2 ]] && [[ $(stat -c %s "$2") == "$size" ]]; then return 0; fi
    [[ -f $2 ]] && size=$(stat -c %s "$2")
    if box=$(dialog_of "$1" 0); then
      import -window "$box" "$2.message.png" 2>/dev/null || true
      echo "a message box instead of $2 (picture: $2.message.png)" >&2
      return 1
    fi
    sleep 0.5
  done
  echo "not written: $2" >&2
  return 1
}

# Sets TOVARIN_WINDOW to Tovarin's main window once shown (waited for up to 120 s).
await_tovarin() {
  TOVARIN_WINDOW=
  local id
  id=$(window_of "Tovarin $VERSION" 120) || { echo "no main window" >&2; return 1; }
  sleep 3 # the start-up screen hands over to the filled window
  TOVARIN_WINDOW=$id
}

# Starts Tovarin.exe from folder $1 (its log in $2; further arguments are the program's) and
# sets TOVARIN_WINDOW to its main window once shown. (Not printed: a command substitution's
# pipe would stay open in the program and never end.)
start_tovarin() {
  local dir=$1 log=$2
  shift 2
  (cd "$dir" && exec wine ./Tovarin.exe "$@") </dev/null >"$log" 2>&1 &
  await_tovarin
}

# True when window $1 lies wholly on the screen (Xvfb has no window manager, so the window's
# geometry is its frame's).
inside_screen() {
  local geo pos size screen
  geo=$(xdotool getwindowgeometry "$1") || return 1
  pos=$(sed -n 's/.*Position: \([0-9-]*,[0-9-]*\).*/\1/p' <<<"$geo")
  size=$(sed -n 's/.*Geometry: //p' <<<"$geo")
  screen=$(xdotool getdisplaygeometry)
  echo "window at $pos, $size on a screen of ${screen/ /x}"
  local x=${pos%,*} y=${pos#*,} w=${size%x*} h=${size#*x} sw=${screen% *} sh=${screen#* }
  ((x >= 0 && y >= 0 && x + w <= sw && y + h <= sh))
}

# Fails when a visible top-level window belongs to none of Tovarin's programs (a console
# window beside the program, say), naming it.
only_our_windows() {
  local w class bad=0
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    class=$(xprop -id "$w" WM_CLASS 2>/dev/null | sed -n 's/.*= //p')
    [[ -z $class || ${class,,} == *tovarin* ]] && continue
    echo "another window: $class \"$(xdotool getwindowname "$w" 2>/dev/null)\""
    bad=1
  done
  return "$bad"
}

# Without a window manager nothing activates a window that opens by itself: a dialog opened
# and cancelled leaves window $1 active, with the focus on the tab bar, as a user's first
# click would.
settle_focus() {
  keys_to "$1" ctrl+shift+o
  local dlg
  dlg=$(dialog_of "$1" 30) || { echo "no file dialog opened" >&2; return 1; }
  sleep 1
  xdotool windowfocus --sync "$dlg" 2>/dev/null || true
  xdotool key Escape
  gone "$dlg" 30 || { echo "the file dialog stayed open" >&2; return 1; }
}

# Opens workbook $2 (a Windows path, or one from the program's folder) in window $1 through
# "Open Excel..." (Ctrl+Shift+O).
open_workbook() {
  keys_to "$1" ctrl+shift+o
  answer_file_dialog "$1" "$2"
}

# Runs the analysis: Ctrl+Tab from the tab bar, which holds the focus from the start, to the
# Analysis tab, whose first control is "Run Probit Analysis".
run_analysis() {
  keys_to "$1" ctrl+Tab Tab space
}

# From the run button (focused by run_analysis): Shift+Tab back to the tab bar, two tabs on to
# Export, then its three buttons in order, each answered with a name typed into the file
# dialog, which opens in the program's folder ($2, as this system names it): the table as CSV
# ($3), as XLSX ($4) and the report ($5). Each file is waited for before the next button.
# (xdotool types letters outside ASCII unreliably, so the names stay ASCII; the folder need not.)
export_all() {
  local id=$1 here=$2 keys=(shift+Tab Right Right Tab space) name
  shift 2
  for name in "$@"; do
    keys_to "$id" "${keys[@]}"
    answer_file_dialog "$id" "$name" || return 1
    file_written "$id" "$here/$name" 60 || return 1
    keys=(Tab space)
  done
}
