#!/usr/bin/env bash
# The ends of a run in the real IDE (offscreen): Stop ends a run reading a device that never ends or a
# FIFO nobody writes; the process ends with status 0 when its event loop ends while a program runs (the
# test driver's quit, Quit Tolvarine with Ctrl+Q), whatever the program does: hashing (OpenSSL), random
# numbers, counting, or waiting for a FIFO's writer.
#   ide_run_ends.sh IDE_BINARY
source "$(dirname "$0")/ide_script_common.sh"

# project NAME PROGRAM: a project folder holding the program as its Main.code.
project() {
  mkdir -p "$work/$1.tolvarine"
  printf '%b' "$2" > "$work/$1.tolvarine/Main.code"
  echo "$work/$1.tolvarine"
}

# Stop during a read of /dev/zero and of a FIFO without a writer: the run ends as stopped.
mkfifo "$work/fifo"
for source in /dev/zero "$work/fifo"; do
  folder=$(project Reader "Print \"reading\"\nVar t As String = FileAndFolder.ReadFile(\"$source\")\nPrint \"not reached\"\n")
  printf 'wait-window\nclick run\nwait-console reading\nclick stop\nwait-console --- Execution stopped ---\nwait-idle\nexpect-console-without not reached\nquit\n' > "$work/script"
  drive_ide "$folder"
done

# The driver's quit while a program runs: exit status 0 every time, never a crash in the exit handlers.
loops=(
  'Var i As Integer = 0\nWhile True\n  Var h As String = Crypto.SHA256("x" + i)\n  i = i + 1\nEnd While\n'
  'While True\n  Var r As Double = Math.Random()\nEnd While\n'
  'Var i As Integer = 0\nWhile True\n  i = i + 1\nEnd While\n'
  'Var t As String = FileAndFolder.ReadFile("'"$work/fifo"'")\n'
)
for loop in "${loops[@]}"; do
  folder=$(project Loop "Print \"started\"\n$loop")
  printf 'wait-window\nclick run\nwait-console started\nquit\n' > "$work/script"
  for try in 1 2 3 4; do
    drive_ide "$folder"
  done
done

# Quit Tolvarine (Ctrl+Q) while a program waits for a FIFO's writer: the window closes and the process
# ends; the script never reaches its own end.
folder=$(project Quit "Print \"reading\"\nVar t As String = FileAndFolder.ReadFile(\"$work/fifo\")\n")
printf 'wait-window\nclick run\nwait-console reading\nkey Ctrl+Q\nwait-window\n' > "$work/script"
drive_ide "$folder"
echo "every run ended"
