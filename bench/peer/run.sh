#!/usr/bin/env bash
# Our keyboard against Qt Virtual Keyboard, alternately under one Xvfb server with openbox, timed
# from outside the processes by ovolan-peer-watch; prints each run, then one line per ratio with
# both figures. Run through scripts/bench --peer.
# Usage: bench/peer/run.sh [rounds] [presses]
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-3}
presses=${2:-200}

scripts/install-deps libxtst-dev libxext-dev qt6-virtualkeyboard-plugin \
    qml6-module-qtqml-workerscript qml6-module-qtquick qml6-module-qtquick-layouts \
    qml6-module-qtquick-window qml6-module-qt-labs-folderlistmodel qml6-module-qtquick-controls \
    qml6-module-qtquick-templates qml6-module-qtquick-virtualkeyboard
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVOLAN_WERROR=ON \
    -DOVOLAN_BUILD_BENCH=ON -DOVOLAN_BUILD_TESTS=OFF -DOVOLAN_BUILD_PEER_BENCH=ON >/dev/null
cmake --build build/bench --target ovolan-peer-field ovolan-peer-qtvk ovolan-peer-watch \
    -j "$(nproc)" >&2
bin=build/bench/bin

displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$displayfile" 2>/dev/null &
xvfb=$!
wm=
trap 'kill $wm "$xvfb" 2>/dev/null; rm -f "$displayfile"' EXIT
for _ in $(seq 100); do
    [ -s "$displayfile" ] && break
    sleep 0.1
done
[ -s "$displayfile" ] || { echo "bench --peer: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(tr -d '\n' <"$displayfile")"
unset QT_QPA_PLATFORM QT_IM_MODULE
openbox >/dev/null 2>&1 &
wm=$!
sleep 1

# Where each program shows its field and its keyboard on the 1600 x 1000 screen, its "g" and
# its Backspace. The floor is the same line edit without an on-screen keyboard, typed into
# with the server's own keys: what any key costs on its way through X into a Qt field.
field=4,4,1500,14
ours=(--key 562,350 --erase 1206,178 --field "$field" --board 0,30,1600,540 --
      "$bin/ovolan-peer-field" examples/pc-keyboard.kly)
qtvk=(--key 798,696 --erase 1476,810 --field "$field" --board 0,510,1600,480 --
      env QT_IM_MODULE=qtvirtualkeyboard)
floor=(--type --key 0,0 --erase 0,0 --field "$field" --board 0,0,1600,20 --
       "$bin/ovolan-peer-qtvk")

results=$(mktemp)
trap 'kill $wm "$xvfb" 2>/dev/null; rm -f "$displayfile" "$results"' EXIT
run() { # name watcher-arguments...
    local name=$1 line
    shift
    line=$("$bin/ovolan-peer-watch" --presses "$presses" "$@" 2>/dev/null) || {
        echo "bench --peer: $name did not run" >&2
        return 1
    }
    echo "$name $line" | tee -a "$results" >&2
}
for r in $(seq "$rounds"); do
    echo "round $r of $rounds" >&2
    run ours "${ours[@]}"
    run qtvk "${qtvk[@]}" QT_QUICK_BACKEND=software "$bin/ovolan-peer-qtvk"
    # Qt Quick's default backend: OpenGL, through whatever GL the server offers.
    run qtvk_gl "${qtvk[@]}" "$bin/ovolan-peer-qtvk" || true
    run floor "${floor[@]}"
done

python3 - "$results" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    name, *fields = line.split()
    runs.setdefault(name, []).append({k: float(v) for k, v in (f.split("=") for f in fields)})
def med(name, key):
    return statistics.median(r[key] for r in runs[name])
figures = [("start", "start_ms", "ms"), ("memory", "rss_kib", "KiB"),
           ("press_to_screen", "press_ms", "ms"), ("press_cpu", "cpu_ms", "ms")]
for peer, label in (("qtvk", "software"), ("qtvk_gl", "OpenGL")):
    if peer not in runs:
        print(f"Qt Virtual Keyboard with the {label} backend did not run")
        continue
    suffix = "" if peer == "qtvk" else "_gl"
    for what, key, unit in figures:
        ours, theirs = med("ours", key), med(peer, key)
        ratio = ours / theirs
        print(f"ratio peer_{what}_vs_qtvk{suffix}: {ratio:.2f} (goal <= 0.5) rounds "
              f"{len(runs[peer])}, ours {ours:g} {unit}, Qt Virtual Keyboard ({label}) "
              f"{theirs:g} {unit}{'' if ratio <= 0.5 or suffix else '  MISSED'}")
print("screen still (start to the last change of the screen): " + ", ".join(
    f"{name} {med(name, 'still_ms'):g} ms" for name in runs))
print("floor (the line edit alone, typed with X keys): " + ", ".join(
    f"{what} {med('floor', key):g} {unit}" for what, key, unit in figures[1:]))
PY
