#!/usr/bin/env bash
# What runs is what the editor shows: another program (a script, git, a second IDE) writes Main.code
# while the IDE has it open. Run takes the new text into an unedited editor first and says so in one
# console line; with edits in the editor Run asks (Cancel: no run, both texts stay; Reload: the other
# text runs). Coming back to the window and switching tabs take changes in the same way.
#   ide_disk_changes.sh IDE_BINARY
source "$(dirname "$0")/ide_script_common.sh"
project=$work/Shared.tolvarine
mkdir -p "$project"
printf 'Print "old"\n' > "$project/Main.code"
printf 'Print "other"\n' > "$project/Other.code"
reloaded='"Main.code" was changed on disk by another program and has been reloaded.'
cat > "$work/script" <<SCRIPT
wait-window
expect-editor Print "old"
write-file $project/Main.code Print "new from git"\n
click run
wait-console new from git
wait-console $reloaded
expect-editor Print "new from git"
wait-idle
cursor-end
type Print "mine"
write-file $project/Main.code Print "third, from a script"\n
answer-dialogs Cancel
click run
wait-idle
expect-console-without third, from a script
expect-editor Print "mine"
expect-file $project/Main.code third, from a script
answer-dialogs Reload
click run
wait-console third, from a script
expect-editor-without Print "mine"
wait-idle
write-file $project/Main.code Print "fourth, while away"\n
come-back
wait-editor fourth, while away
open Other.code
expect-editor Print "other"
write-file $project/Main.code Print "fifth, behind the tab"\n
mouse-click tab:Main.code
wait-editor fifth, behind the tab
wait-console $reloaded
quit
SCRIPT
drive_ide "$project" 120
