#!/usr/bin/env bash
# Qt Designer itself with the built plugin, under the X server xvfb-run gives it and a window
# manager: "Edit Keys…" from the placed keyboard's context menu, New Key, close the editor, save;
# the form holds one more key. Then Undo and save again: the old keys, byte for byte.
# Usage: xvfb-run -a qt-designer-host.sh DESIGNER PLUGIN_DIR FORM.ui
set -euo pipefail
designer=$1
plugins=$2
form=$3

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "qt-designer-host: $*" >&2
    exit 1
}

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config QT_PLUGIN_PATH=$plugins
export QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_CONFIG_HOME/QtProject"
# One window per form, so that the form is an X window of its own to find and click.
printf '[UI]\ncurrentMode=1\n' >"$XDG_CONFIG_HOME/QtProject/Designer.conf"
cp "$form" "$work/form.ui"

openbox >/dev/null 2>&1 &
pids+=($!)
# Windows are activated through the window manager: wait until it runs.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
"$designer" "$work/form.ui" >"$work/designer.log" 2>&1 &
pids+=($!)

window() { # the visible window whose name matches $1, waiting for it
    local id
    for _ in $(seq 150); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return
        fi
        sleep 0.1
    done
    fail "no window '$1' appeared; Qt Designer said: $(cat "$work/designer.log")"
}
gone() { # waits until no visible window's name matches $1
    for _ in $(seq 150); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "the window '$1' stayed open"
}
keys() { # the keys a form's KeysLayout holds: one line each, as the plugin writes them
    grep -cE '^\{(&quot;|")' "$1" || true
}
layout() { # a form's KeysLayout
    sed -n '/name="KeysLayout"/,/<\/cstring>/p' "$1"
}
activate() { # gives window $1 the focus; a busy machine may need more than one request
    for _ in $(seq 20); do
        timeout 5 xdotool windowactivate --sync "$1" >/dev/null 2>&1 && return
        sleep 0.2
    done
    fail "window $1 could not be activated"
}
save() {
    local stamp
    stamp=$(stat -c %y "$work/form.ui")
    activate "$formWindow"
    xdotool key ctrl+s
    for _ in $(seq 100); do
        if [ "$(stat -c %y "$work/form.ui")" != "$stamp" ]; then
            sleep 0.3
            return
        fi
        sleep 0.1
    done
    fail "Qt Designer did not save the form"
}

before=$(keys "$work/form.ui")
[ "$before" -gt 0 ] || fail "$form holds no keys to start from"
formWindow=$(window 'form\.ui')
# Saved once as it was opened: the old keys in the bytes Qt Designer holds for them.
save
cp "$work/form.ui" "$work/original.ui"
eval "$(xdotool getwindowgeometry --shell "$formWindow")"
# The keyboard fills the form below its text field.
activate "$formWindow"
shown=$(xdotool search --onlyvisible --class designer 2>/dev/null | wc -l)
xdotool mousemove --window "$formWindow" $((WIDTH / 2)) $((HEIGHT * 3 / 5)) click 3
for _ in $(seq 100); do
    [ "$(xdotool search --onlyvisible --class designer 2>/dev/null | wc -l)" -gt "$shown" ] && break
    sleep 0.1
done
sleep 0.3
# "Edit Keys…" leads the context menu.
xdotool key Down Return
editor=$(window 'Keyboard Layout Editor')
sleep 0.5
# New Key is the first button of the toolbar, in the top left corner.
xdotool mousemove --window "$editor" 45 20 click 1
sleep 0.5
xdotool key Escape
gone 'Keyboard Layout Editor'

save
after=$(keys "$work/form.ui")
[ "$after" -eq $((before + 1)) ] || fail "the saved form holds $after keys, not $((before + 1))"

activate "$formWindow"
xdotool key ctrl+z
save
[ "$(layout "$work/form.ui")" == "$(layout "$work/original.ui")" ] ||
    fail "after Undo the saved KeysLayout differs from the original"
# The keyboard was selected and its properties shown: every one of them is one Qt Designer edits.
if grep -q 'is not supported yet' "$work/designer.log"; then
    fail "Qt Designer said: $(grep 'is not supported yet' "$work/designer.log" | sort -u)"
fi
echo "qt-designer-host: $before keys, $after after New Key, $before again after Undo"
