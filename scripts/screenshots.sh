#!/usr/bin/env bash
# Starts the program on the demo application on a virtual X display with a window manager,
# logs in through the real login window as a user would, and saves screenshots into docs/:
# the login window, the main window, the about box, the orders list, the filter dialog,
# the print preview of an order and the order's edit window on its lines tab. Nearly everything
# after the login is done with the keyboard, as a user could. The program's settings and
# its database live in a temporary folder, so every run starts as a first start.
#
#   KV_BUILD_DIR   build folder holding bin/KV_Application (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
program=${KV_BUILD_DIR:-build}/bin/KV_Application
[ -x "$program" ] || { echo "screenshots: build the program first ($program)" >&2; exit 2; }
for tool in Xvfb openbox xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${KV_KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

# A free display number.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
export DISPLAY=:$display
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
unset KV_DATA_SOURCE KV_ADMIN_PASSWORD
password='Demo-2024!'

"$program" "ApplicationPath=$repo/demo\$RegisterName=KVDemo" >"$work/program.log" 2>&1 &
pids+=($!)

# Waits for a window whose title matches $1 and prints its id.
window() {
  local id
  id=$(timeout 60 xdotool search --sync --onlyvisible --name "$1" | head -1) || {
    echo "screenshots: no window \"$1\" appeared" >&2
    cat "$work/program.log" >&2
    import -window root "$work/failure.png" 2>/dev/null || true
    exit 1
  }
  echo "$id"
}

# Lets the program paint before the picture is taken.
settle() { sleep 1.5; }

login=$(window '^Вход в систему$')
xdotool windowactivate --sync "$login"
# The user name is filled in, so the password box has the focus; at the first start the
# window says that this password becomes the administrator's.
xdotool type --delay 40 "$password"
settle
import -frame -window "$login" docs/login-window.png
xdotool key --window "$login" Return

main=$(window '^Учёт заказов')
xdotool windowactivate --sync "$main"
settle
import -window root docs/main-window.png

# The about box, reached from the keyboard: F10 opens the first menu, Left wraps round to
# the last one ("?"), Up wraps to its last item.
xdotool key F10
sleep 0.5
xdotool key Left
sleep 0.5
xdotool key Up Return
settle
import -window root docs/about-box.png

xdotool key Escape
settle

# A click into the tree gives it the keys: "Справочники", "Клиенты", "Товары",
# "Документы", "Заказы".
xdotool mousemove --window "$main" 150 500 click 1
xdotool key --delay 150 Home Down Down Down Down Return
settle
import -window "$main" docs/list-window.png

# The list's filter (Ctrl+Shift+F; Ctrl+F is find): a dialog of its own.
xdotool key ctrl+shift+f
filter=$(window 'Заказы.*фильтр')
settle
import -frame -window "$filter" docs/filter-dialog.png
xdotool windowactivate --sync "$filter"
xdotool key Escape
settle

# The first order (Ctrl+Home, Enter).
xdotool key ctrl+Home Return
settle

# Ctrl+Shift+P: the print form is asked for, then the preview.
xdotool key ctrl+shift+p
selection=$(window '^Выбор печатной формы$')
xdotool windowactivate --sync "$selection"
xdotool key Return
preview=$(window '^Предварительный просмотр$')
xdotool windowsize "$preview" 900 760
settle
import -frame -window "$preview" docs/print-preview.png
xdotool windowactivate --sync "$preview"
xdotool key Escape
settle

# Back in the order: its lines tab (Ctrl+PgDown).
xdotool windowactivate --sync "$main"
xdotool key ctrl+Next
settle
import -window "$main" docs/edit-window.png

echo "screenshots: docs/login-window.png docs/main-window.png docs/about-box.png" \
  "docs/list-window.png docs/filter-dialog.png docs/print-preview.png docs/edit-window.png"
