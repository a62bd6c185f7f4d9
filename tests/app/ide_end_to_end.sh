#!/usr/bin/env bash
# Starts the real IDE offscreen on a temporary project and drives it with a script (see the IDE's test
# driver): types a program, runs it, answers its input prompt, reads the console, sets a breakpoint,
# steps, stops, closes the window and checks after reopening that nothing typed was lost; designs a form
# in the form designer and runs it; gives a shape and a button their looks in the inspector and runs them;
# reads a program's code overview and, after a run, its variables.
#   ide_end_to_end.sh IDE_BINARY
set -euo pipefail
ide=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One version: the project's, answered without a display.
env -u DISPLAY -u WAYLAND_DISPLAY "$ide" --version | grep -qx 'Tolvarine IDE [0-9][0-9.]*'
# Without a display the IDE says that it needs one, in one line, and ends with 1 (not Qt's abort).
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$ide" >"$work/no-display" 2>&1 || status=$?
[ "$status" -eq 1 ] && [ "$(wc -l < "$work/no-display")" -eq 1 ] &&
  grep -q '^Tolvarine IDE needs a graphical session' "$work/no-display"
project=$work/Demo.tolvarine
mkdir -p "$project" "$work/home"
printf '// Greets the user\n' > "$project/Main.code"
cat > "$work/script" <<SCRIPT
wait-window
type Var name As String = Console.ReadLine("Name?")\nPrint "Hello, " + name\nFor i = 1 To 3\n    Print i * 10\nNext\n
key Ctrl+R
wait-input
answer Ann
wait-console Hello, Ann
wait-console 30
wait-idle
expect-file $project/Main.code Print i * 10
breakpoint 2
click run
wait-input
answer Bo
wait-paused 2
step
wait-paused 3
wait-console Hello, Bo
click stop
wait-idle
wait-console --- Execution stopped ---
type // typed after the run\n
answer-dialogs Save
close
reopen
wait-window
expect-editor // typed after the run
expect-editor Print "Hello, " + name
expect-file $project/Main.code // typed after the run
quit
SCRIPT
HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE= \
  TOLVARINE_TEST_SCRIPT=$work/script QT_QPA_PLATFORM=offscreen timeout 120 "$ide" "$project"

# The style editor: a new style "Big" with a size and a colour reaches "Styles.style" and a running
# form's label that names it.
styled=$work/Styled.tolvarine
mkdir -p "$styled"
cat > "$styled/Main.code" <<'CODE'
Var f As Object = Form.Window("Styled", 320, 140)
f.AddLabel("big", 20, 20, {"Text": "Hello", "Style": "Big", "Width": 280, "Height": 60})
f.Show()
Print "closed"
CODE
cat > "$work/styles" <<SCRIPT
wait-window
open-item Styles.style
new-style Big
style-type fontSizeField 30
style-click presetGray
wait-file $styled/Styles.style "Big": {\n      "fontSize": 30.0,\n      "foregroundColor": "#666666"\n    }
open Main.code
key Ctrl+R
expect-form-label big 30 #666666
close-forms
wait-console closed
wait-idle
quit
SCRIPT
HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE= \
  TOLVARINE_TEST_SCRIPT=$work/styles QT_QPA_PLATFORM=offscreen timeout 120 "$ide" "$styled"

# Ctrl+Z with the keyboard in a style field that has no typing of its own to take back takes back the
# style's edit.
undone=$work/Undone.tolvarine
mkdir -p "$undone"
echo 'Print 1' > "$undone/Main.code"
cat > "$work/undone" <<SCRIPT
wait-window
open-item Styles.style
new-style Big
style-type fontSizeField 30
press Tab
wait-file $undone/Styles.style "fontSize": 30.0
press Shift+Tab
press Ctrl+Z
wait-file $undone/Styles.style "Big": {}
quit
SCRIPT
HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE= \
  TOLVARINE_TEST_SCRIPT=$work/undone QT_QPA_PLATFORM=offscreen timeout 120 "$ide" "$undone"


# The form designer: a button from the palette, dragged, duplicated and the copy sent to the back; the
# code on disk holds both, the copy first; the running window shows both with their texts and places.
shop=$work/Shop.tolvarine
mkdir -p "$shop"
cat > "$shop/Main.code" <<'CODE'
Var win As Object = Form.Window("Shop", 400, 300)
win.Show()
Print "closed"
CODE
cat > "$work/designer" <<SCRIPT
wait-window
form-mode
click-named paletteRowButton
designer-drag button1 60 -80
click-named duplicateButton
click-named sendToBackButton
wait-file $shop/Main.code Form.Window("Shop", 400, 300)\nwin.AddButton("button2", 230, 70)\nwin.AddButton("button1", 210, 50)\nwin.Show()
key Ctrl+R
expect-form-button button1 210 50 Button
expect-form-button button2 230 70 Button
close-forms
wait-console closed
wait-idle
quit
SCRIPT
HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE= \
  TOLVARINE_TEST_SCRIPT=$work/designer QT_QPA_PLATFORM=offscreen timeout 120 "$ide" "$shop"


# Deleting a control that other lines use: only its own statement goes; the If and Print lines that use it
# stay whole, so the program still reads and runs (and reports the missing control by itself).
footer=$work/Footer.tolvarine
mkdir -p "$footer"
cat > "$footer/Main.code" <<'CODE'
Var win As Object = Form.Window("Footer", 400, 300)
win.AddLabel("lblFooter", 10, 10, {"Text": "Thanks"})
win.AddButton("ok", 10, 50)
win.GetControl("lblFooter").Text = "Bye"
Function ShowFooter()
  If win.GetControl("lblFooter").Text <> "" Then
    Print "Footer: " + win.GetControl("lblFooter").Text
  End If
End Function
Print "parsed"
CODE
cat > "$work/footer" <<SCRIPT
wait-window
form-mode
select-control lblFooter
click-named deleteButton
wait-file $footer/Main.code Form.Window("Footer", 400, 300)\nwin.AddButton("ok", 10, 50)\nFunction ShowFooter()\n  If win.GetControl("lblFooter").Text <> "" Then\n    Print "Footer: " + win.GetControl("lblFooter").Text\n  End If\nEnd Function\nPrint "parsed"
wait-file-without $footer/Main.code GetControl("lblFooter").Text = "Bye"
key Ctrl+R
wait-console parsed
wait-idle
quit
SCRIPT
HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE= \
  TOLVARINE_TEST_SCRIPT=$work/footer QT_QPA_PLATFORM=offscreen timeout 120 "$ide" "$footer"

# The inspector's kind rows: a rectangle given a border, a gradient and a shadow, and a button disabled;
# the code on disk holds each as the Add calls' options, and the running window shows them to its end.
looks=$work/Looks.tolvarine
mkdir -p "$looks"
cat > "$looks/Main.code" <<'CODE'
Var win As Object = Form.Window("Looks", 400, 300)
win.Show()
Print "shown to the end"
CODE
cat > "$work/looks" <<SCRIPT
wait-window
form-mode
click-named paletteRowRectangle
inspector-set FILL & STROKE/Stroke=3
inspector-color FILL & STROKE/Border=#FF0000
click-named GRADIENT/Gradient
inspector-color GRADIENT/From=#00AA00
inspector-color GRADIENT/To=#0000CC
click-named SHADOW/Shadow
click-named paletteRowButton
click-named STATES/Enabled
wait-file $looks/Main.code "BorderColor": Color.FromHex("#FF0000")
wait-file $looks/Main.code "BorderWidth": 3
wait-file $looks/Main.code "Gradient": {"From": Color.FromHex("#00AA00"), "To": Color.FromHex("#0000CC")}
wait-file $looks/Main.code "Shadow": {"Blur": 8, "OffsetX": 0, "OffsetY": 4, "Color": Color.FromHex("#00000040")}
wait-file $looks/Main.code "Enabled": False
key Ctrl+R
expect-form-shape rectangle1 border:3 gradient shadow
expect-form-disabled button1
close-forms
wait-console shown to the end
wait-idle
quit
SCRIPT
HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE= \
  TOLVARINE_TEST_SCRIPT=$work/looks QT_QPA_PLATFORM=offscreen timeout 120 "$ide" "$looks"


# The inspector: rename a button that has a handler, give a text field a hint, add the window's OnLoad
# handler and follow its link to the Function line, unbind the button's handler and bind it again; the
# running window then calls the renamed handler, shows the hint and is not stopped.
inspect=$work/Inspect.tolvarine
mkdir -p "$inspect"
cat > "$inspect/Main.code" <<'CODE'
Var win As Object = Form.Window("Inspect", 400, 300)
Function Button1_OnClick(sender As Object, event As Object)
    Print "clicked"
End Function
win.AddButton("button1", 20, 20, {"Text": "Go", "OnClick": Button1_OnClick})
win.AddTextField("field1", 20, 80)
win.Show()
Print "closed"
CODE
cat > "$work/inspector" <<SCRIPT
wait-window
form-mode
select-control button1
inspector-type CONTROL/Name okButton
wait-file $inspect/Main.code Function OkButton_OnClick(sender As Object, event As Object)
expect-file $inspect/Main.code win.AddButton("okButton", 20, 20, {"Text": "Go", "OnClick": OkButton_OnClick})
select-control field1
set-hint field1 Your "name"
wait-file $inspect/Main.code win.AddTextField("field1", 20, 80, {"Placeholder": "Your \\"name\\""})
inspector-tab window Events
inspector-click eventCard/OnLoad addHandlerButton
wait-file $inspect/Main.code win.OnLoad = Win_OnLoad
inspector-click eventCard/OnLoad handlerLink
expect-caret-line     // Fires once when the window is displayed
form-mode
select-control okButton
inspector-tab control Events
inspector-click eventCard/OnClick unbindButton
wait-file-without $inspect/Main.code "OnClick"
expect-file $inspect/Main.code Function OkButton_OnClick(
inspector-choose buttonActionPicker CustomFunction
wait-file $inspect/Main.code "OnClick": OkButton_OnClick
key Ctrl+R
click-form-button okButton
wait-console clicked
expect-form-placeholder field1 Your "name"
close-forms
wait-console closed
wait-idle
quit
SCRIPT
HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE= \
  TOLVARINE_TEST_SCRIPT=$work/inspector QT_QPA_PLATFORM=offscreen timeout 120 "$ide" "$inspect"
if grep -q "OkButton_OnClick" "$inspect/Main.code" && [ "$(grep -c 'Function OkButton_OnClick' "$inspect/Main.code")" != 1 ]; then
  echo "the handler was written twice" >&2; exit 1
fi

# The code overview: a program's figures and its form, then, after a run, its variables with their type
# badges once RUNTIME is turned on.
overview=$work/Overview.tolvarine
mkdir -p "$overview"
cat > "$overview/Main.code" <<'CODE'
Var count As Integer = 3
Var title As String = "Hello"
Var ratio As Double = 0.5
Var ready As Boolean = True
Var win As Object = Form.Window("Main", 400, 300)
win.AddButton("ok", 10, 10)
Print title
CODE
cat > "$work/overview" <<SCRIPT
wait-window
expect-overview-stat lines 8
expect-overview-stat characters 199
expect-overview-section FORMS (1)
expect-overview-section STANDARD LIBRARY (1)
expect-overview-section FEATURES
runtime-vars on
key Ctrl+R
wait-console Hello
wait-idle
expect-overview-stat errors 0
expect-runtime-var count In
expect-runtime-var title St
expect-runtime-var ratio Db
expect-runtime-var ready Bl
expect-runtime-var win Fo
quit
SCRIPT
HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE= \
  TOLVARINE_TEST_SCRIPT=$work/overview QT_QPA_PLATFORM=offscreen timeout 120 "$ide" "$overview"

# A second start on the same display hands its project to the running IDE, which opens it in a window of
# its own; a start on another display (another seat, a VNC session) runs an IDE of its own there. The
# socket they meet at lives in the user's runtime folder.
second=$work/Second.tolvarine
mkdir -p "$second" "$work/run"
chmod 700 "$work/run"
printf 'Print "second"\n' > "$second/Main.code"
printf 'wait-window\nwait-windows 2\nquit\n' > "$work/first"
printf 'quit\n' > "$work/alone"
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$work/run WAYLAND_DISPLAY=
unset TOLVARINE_INSTANCE
DISPLAY=:91 TOLVARINE_TEST_SCRIPT=$work/first timeout 180 "$ide" "$project" 2>"$work/first.log" &
first=$!
# The first start listens before its script begins.
for _ in $(seq 1200); do grep -q '^> wait-window' "$work/first.log" && break; sleep 0.05; done
ls "$work/run"/tolvarine-ide-*.socket >/dev/null
DISPLAY=:92 TOLVARINE_TEST_SCRIPT=$work/alone timeout 60 "$ide" "$second" 2>"$work/other.log"
if ! grep -q '^> quit' "$work/other.log"; then echo "a start on another display went to the first IDE" >&2; exit 1; fi
DISPLAY=:91.0 TOLVARINE_TEST_SCRIPT=$work/alone timeout 60 "$ide" "$second" 2>"$work/second.log"
if grep -q '^> quit' "$work/second.log"; then echo "the second start ran an IDE of its own" >&2; exit 1; fi
wait "$first" || { cat "$work/first.log" >&2; exit 1; }
grep -q '^> wait-windows 2' "$work/first.log"
