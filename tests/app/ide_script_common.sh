# Sourced by the end-to-end scripts that drive the real IDE (NAME.sh IDE_BINARY): the IDE in $ide, a
# scratch folder $work that goes at exit, a home of its own inside it (so no setting, mail store or
# instance key of the user's is read or written), and the offscreen platform.
set -euo pipefail
ide=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config HOME=$work/home \
  QT_QPA_PLATFORM=offscreen TOLVARINE_INSTANCE=
mkdir -p "$XDG_DATA_HOME"

# drive_ide PROJECT [SECONDS]: the IDE opened on PROJECT, driven by the script $work/script to its end
# (60 seconds unless told); when it does not finish, its log is shown and the test fails.
drive_ide() {
  if ! TOLVARINE_TEST_SCRIPT=$work/script timeout "${2:-60}" "$ide" "$1" 2>"$work/log"; then
    cat "$work/log" >&2
    echo "the IDE did not finish the script: $1" >&2
    exit 1
  fi
}
