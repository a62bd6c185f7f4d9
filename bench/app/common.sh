# Shared by the scripts of this folder that drive the real IDE; sourced, not run.
# Sets `build` (the first argument, else build), `ide` and `host` (its programs; IDE=PATH: another build of the IDE) and `work` (a temporary
# folder removed on exit), gives the IDE a home of its own inside `work` (settings, recent files and
# instances of the user's own are neither read nor touched) and runs it offscreen unless QT_QPA_PLATFORM
# names another platform (xcb under xvfb-run for a real window system). Defines longest_gui_block.
build=$(realpath "${1:-build}")
ide=${IDE:-$build/bin/tolvarine-ide}
host=$build/bin/tolvarine-host
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE=
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
mkdir -p "$HOME"

# longest_gui_block PROJECT SCRIPT_LINE...: opens PROJECT in the IDE, runs the test driver's script of those
# lines and prints the longest GUI block its `figures` report, in ms.
longest_gui_block() {
  printf '%s\n' "${@:2}" >"$work/script"
  TOLVARINE_TEST_SCRIPT=$work/script "$ide" "$1" 2>/dev/null >"$work/out"
  awk '/^longest-gui-block-ms/ {print $2}' "$work/out"
}
