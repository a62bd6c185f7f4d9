#!/usr/bin/env bash
# The form designer as a hand uses it: the real IDE offscreen, driven with real key presses, mouse presses,
# drags and wheel turns (the test driver's input commands), one scenario a project:
#   undo     Ctrl+Z and Ctrl+Shift+Z take back and bring back the designer's writes one gesture a step,
#            in the designer and in the code, and the typing before them stays undoable
#   select   a click on a control shows it in the inspector at once; a name typed there renames it
#   drag     a drag from inside a small control moves it; a drag on its edge handle resizes it
#   wheel    the wheel over an inspector picker or slider scrolls and changes nothing; a slider dragged and a
#            list row typed into write once
#   focus    Delete keeps the keys on the canvas; a badge opens the code with the caret in the handler
#   handler  "Add Handler" binds the event in place and the designer stays on show
#   dividers the window's dividers are seen in its picture
#   crlf     in a file with "\r\n" line ends the designer's writes replace only their statement in the
#            editor: the undo steps stay, and the file keeps its line ends
#   handlers the designer shows the window as it opens, not as a click handler's statements leave it, and
#            its colour, switch and text writes never touch a line of a Function
#   pages    a control moved onto a tab page is placed inside the page
#   colours  the colour dialog: colours clicked then Cancel leave the file's bytes (a border that had no
#            colour gets none); colours clicked then OK are one write, which one Ctrl+Z takes back
#   commit   Ctrl+Z right after a name typed into the inspector takes the rename back
#   stylewheel  the wheel over the style editor's pickers scrolls and writes nothing
#   keys     Tab reaches the pin grid and the switches; arrows, Space and Return set them
#   ends     after typing in the editor, the designer's writes, its Ctrl+Z and Ctrl+Shift+Z keep the file's
#            "\r\n" and its byte-order mark
#   stops    the designer's Ctrl+Z takes back its own writes and stops at the typing before them (Edit > Undo
#            greyed there); the editor's Ctrl+Z takes the typing back
#   tabs     each open file keeps its undo history, in the editor and in the designer, across tab switches;
#            Edit > Undo is greyed where there is nothing to take back
#   designer_by_hand.sh IDE_BINARY
set -euo pipefail
ide=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"

# run NAME: the project $work/NAME.tolvarine (Main.code from stdin) driven by the script $work/NAME, in a
# main window of 1280 by 800 (the offscreen screen is smaller, and a new window keeps within its screen).
run() {
  local project=$work/$1.tolvarine
  mkdir -p "$project"
  cat > "$project/Main.code"
  sed -i '1{/^wait-window$/a set-size 1280 800
}' "$work/$1"
  HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE= \
    TOLVARINE_TEST_SCRIPT=$work/$1 QT_QPA_PLATFORM=offscreen timeout 120 "$ide" "$project"
}

shop='Var win As Object = Form.Window("Shop", 400, 300)
win.AddButton("button1", 40, 40)
win.Show()'

cat > "$work/undo" <<SCRIPT
wait-window
cursor-end
type \n// typed first
form-mode
click-named paletteRowLabel
expect-control label1 140 139 120 22
wait-file $work/undo.tolvarine/Main.code win.AddLabel("label1", 140, 139,
mouse-drag 40 60 canvas:label1
expect-control label1 180 200 120 22
wait-file $work/undo.tolvarine/Main.code win.AddLabel("label1", 180, 200,
press Ctrl+Z
expect-control label1 140 139 120 22
wait-file $work/undo.tolvarine/Main.code win.AddLabel("label1", 140, 139,
press Ctrl+Z
expect-no-control label1
wait-file-without $work/undo.tolvarine/Main.code label1
press Ctrl+Shift+Z
expect-control label1 140 139 120 22
press Ctrl+Z
expect-no-control label1
code-mode
expect-editor // typed first
press Ctrl+Z
expect-editor-without // typed first
expect-editor win.AddButton("button1", 40, 40)
quit
SCRIPT
run undo <<<"$shop"

cat > "$work/select" <<SCRIPT
wait-window
form-mode
click-named paletteRowLabel
expect-selected label1
expect-inspector-name label1
mouse-click canvas:button1
expect-selected button1
expect-inspector-name button1
inspector-type CONTROL/Name okButton
wait-file $work/select.tolvarine/Main.code win.AddButton("okButton", 40, 40)
expect-file $work/select.tolvarine/Main.code win.AddLabel("label1",
mouse-click canvas:label1
expect-inspector-name label1
quit
SCRIPT
run select <<<"$shop"

cat > "$work/drag" <<SCRIPT
wait-window
form-mode
click-named paletteRowLabel
expect-control label1 140 139 120 22
mouse-drag 30 40 canvas:label1
expect-control label1 170 180 120 22
mouse-drag 0 20 canvas:label1@bottom
expect-control label1 170 180 120 40
mouse-drag 20 0 canvas:label1+10,20
expect-control label1 190 180 120 40
quit
SCRIPT
run drag <<<"$shop"

cat > "$work/wheel" <<SCRIPT
wait-window
form-mode
click-named paletteRowRadioButton
expect-selected radiobutton1
wheel -3 named:STYLE/Style
wheel 3 named:STYLE/Style
wheel -2 named:APPEARANCE/Opacity
slider 500 named:APPEARANCE/Opacity
wait-file $work/wheel.tolvarine/Main.code win.Opacity = 0.50
inspector-type CONTROL/Name choice
wait-file $work/wheel.tolvarine/Main.code win.AddRadioButton("choice",
wait-file-without $work/wheel.tolvarine/Main.code "Style"
quit
SCRIPT
run wheel <<<"$shop"

cat > "$work/rows" <<SCRIPT
wait-window
form-mode
mouse-click canvas:choice
expect-inspector-name choice
mouse-click row:ITEMS (2)/Entries@1
press Ctrl+A
keys Deep blue\n
wait-file $work/rows.tolvarine/Main.code {"Items": ["Red", "Deep blue"]}
quit
SCRIPT
run rows <<'CODE'
Var win As Object = Form.Window("Shop", 400, 300)
win.AddComboBox("choice", 40, 100, {"Items": ["Red", "Green"]})
win.Show()
CODE

cat > "$work/focus" <<SCRIPT
wait-window
form-mode
click-named paletteRowLabel
expect-selected label1
mouse-click canvas:label1
press Delete
expect-no-control label1
wait-file-without $work/focus.tolvarine/Main.code label1
expect-focus tolvarine::DesignCanvas
click-named eventsModeButton
mouse-click canvas:button1!OnClick
expect-mode code
expect-focus tolvarine::TolvarineEditorView
keys Print "typed in the body"
expect-editor Function Button1_OnClick(sender As Object, event As Object)\n    Print "typed in the body"
quit
SCRIPT
run focus <<'CODE'
Var win As Object = Form.Window("Shop", 400, 300)
Function Button1_OnClick(sender As Object, event As Object)
    Print "clicked"
End Function
win.AddButton("button1", 40, 40, {"OnClick": Button1_OnClick})
win.Show()
CODE

cat > "$work/handler" <<SCRIPT
wait-window
form-mode
mouse-click canvas:button1
expect-selected button1
inspector-tab control Events
inspector-click eventCard/OnRightClick addHandlerButton
wait-file $work/handler.tolvarine/Main.code "OnRightClick": Button1_OnRightClick
expect-mode form
expect-selected button1
inspector-click eventCard/OnRightClick handlerLink
expect-mode code
expect-caret-line     // Fires on right-click (context menu)
quit
SCRIPT
run handler <<<"$shop"

# Every divider of the main window (the designer, the code overview, the console, the debugger and its
# breakpoints) and of the welcome, about, documentation and settings windows, light and then dark.
dividers='set-size 1280 800
form-mode
expect-dividers 6
code-mode
panel console
pause 200
expect-dividers 18
panel debugger
pause 200
expect-dividers 20
debugger-tab 1
pause 200
expect-dividers 21
open-window welcome
pause 300
expect-dividers 2 Welcome to Tolvarine IDE
open-window about
pause 300
expect-dividers 1 About Tolvarine IDE
open-window documentation
pause 300
expect-dividers 2 Documentation
open-window settings
pause 300
expect-dividers 1 Settings
quit'
printf 'wait-window\n%s\n' "$dividers" > "$work/dividers"
run dividers <<<"$shop"
printf 'wait-window\ntheme dark\nclose\nreopen\nwait-window\n%s\n' "$dividers" > "$work/dividers-dark"
run dividers-dark <<<"$shop"

cat > "$work/crlf" <<SCRIPT
wait-window
form-mode
mouse-drag 40 60 canvas:button1
wait-file $work/crlf.tolvarine/Main.code win.AddButton("button1", 80, 100)
mouse-drag 10 10 canvas:button1
wait-file $work/crlf.tolvarine/Main.code win.AddButton("button1", 90, 110)
press Ctrl+Z
expect-control button1 80 100 100 32
wait-file $work/crlf.tolvarine/Main.code win.AddButton("button1", 80, 100)
press Ctrl+Z
expect-control button1 40 40 100 32
wait-file $work/crlf.tolvarine/Main.code win.AddButton("button1", 40, 40)
quit
SCRIPT
crlf() {
  printf '%s\r\n' "// $(printf 'x%.0s' {1..3000})" 'Var win As Object = Form.Window("Shop", 400, 300)' \
    'win.AddButton("button1", 40, 40)' 'win.Show()'
}
crlf | run crlf

# The file keeps "\r\n" on every line through the designer's writes.
cat > "$work/crlfends" <<SCRIPT
wait-window
form-mode
mouse-drag 40 60 canvas:button1
wait-file $work/crlfends.tolvarine/Main.code win.AddButton("button1", 80, 100)
quit
SCRIPT
crlf | run crlfends
[[ $(grep -c $'\r$' "$work/crlfends.tolvarine/Main.code") == 4 ]] || { echo "crlfends: the line ends changed" >&2; exit 1; }

# A click handler sets the window's colour, a switch and the label's text: none of it is designed.
cat > "$work/handlers" <<SCRIPT
wait-window
form-mode
mouse-click canvas:lblFooter
expect-inspector-field TEXT/Text=Ready
mouse-click canvas:empty
expect-selected none
mouse-click named:BEHAVIOR/Resizable
wait-file $work/handlers.tolvarine/Main.code win.Resizable = False\nwin.BackgroundColor
mouse-click named:BEHAVIOR/Resizable
wait-file-without $work/handlers.tolvarine/Main.code win.Resizable = False\nwin.BackgroundColor
inspector-color APPEARANCE/BG Color=#336699
wait-file $work/handlers.tolvarine/Main.code win.BackgroundColor = Color.FromHex("#336699")
mouse-click canvas:lblFooter
inspector-type TEXT/Text Total
wait-file $work/handlers.tolvarine/Main.code win.AddLabel("lblFooter", 10, 170, {"Text": "Total"})
expect-file $work/handlers.tolvarine/Main.code     win.BackgroundColor = Color.FromHex("#000000")\n    win.Resizable = False\n    win.GetControl("lblFooter").Text = "Calculated"\n
quit
SCRIPT
run handlers <<'CODE'
Var win As Object = Form.Window("Tips", 300, 200)
win.BackgroundColor = Color.FromHex("#FFFFFF")
win.AddLabel("lblFooter", 10, 170, {"Text": "Ready"})
win.AddButton("btnCalc", 10, 100, {"OnClick": BtnCalc_OnClick})
win.Show()

Function BtnCalc_OnClick(sender As Object, event As Object)
    win.BackgroundColor = Color.FromHex("#000000")
    win.Resizable = False
    win.GetControl("lblFooter").Text = "Calculated"
End Function
CODE

# A combo box 160 wide taken onto a 200-wide page where it would stand at page x 110 goes inside the page.
cat > "$work/pages" <<SCRIPT
wait-window
form-mode
mouse-click canvas:cbo
expect-selected cbo
inspector-choose TAB/Parent=tc
wait-file $work/pages.tolvarine/Main.code pages.AddComboBox("cbo", 40, 72, {"Tab": 0, "Width": 160})
expect-control cbo 40 72 160 28
quit
SCRIPT
run pages <<'CODE'
Var win As Object = Form.Window("Pages", 400, 300)
Var pages As Object = win.AddTabControl("tc", 10, 10, {"Width": 200, "Height": 160, "Tabs": ["One", "Two"]})
win.AddComboBox("cbo", 120, 110, {"Width": 160})
win.Show()
CODE
cat > "$work/colours" <<SCRIPT
wait-window
form-mode
click-named paletteRowRectangle
expect-selected rectangle1
wait-file $work/colours.tolvarine/Main.code win.AddRectangle("rectangle1",
snapshot-file $work/colours.tolvarine/Main.code
mouse-click named:FILL & STROKE/Border
mouse-click class:QWellArray+10,10
mouse-click class:QWellArray+40,40
pause 200
mouse-click button:Cancel
pause 300
expect-file-unchanged $work/colours.tolvarine/Main.code
mouse-click named:FILL & STROKE/Fill
mouse-click class:QWellArray+10,10
mouse-click class:QWellArray+40,40
mouse-click class:QWellArray+70,10
mouse-click button:OK
wait-file-without $work/colours.tolvarine/Main.code "FillColor": Color.FromHex("#4488FF")
press Ctrl+Z
wait-file $work/colours.tolvarine/Main.code "FillColor": Color.FromHex("#4488FF")
expect-file-unchanged $work/colours.tolvarine/Main.code
quit
SCRIPT
run colours <<<"$shop"

cat > "$work/commit" <<SCRIPT
wait-window
form-mode
mouse-click canvas:button1
expect-inspector-name button1
inspector-type CONTROL/Name okButton
wait-file $work/commit.tolvarine/Main.code win.AddButton("okButton", 40, 40)
press Ctrl+Z
wait-file $work/commit.tolvarine/Main.code win.AddButton("button1", 40, 40)
quit
SCRIPT
run commit <<<"$shop"

cat > "$work/stylewheel" <<SCRIPT
wait-window
set-size 1100 560
open-item Styles.style
new-style Big
wheel -3 named:fontWeightPicker
wheel 3 named:textTransformPicker
wheel -2 named:fontFamilyPicker
style-click italicBox
wait-file $work/stylewheel.tolvarine/Styles.style "fontItalic": true
quit
SCRIPT
run stylewheel <<<"$shop"
if grep -qE 'fontWeight|textTransform|fontFamily' "$work/stylewheel.tolvarine/Styles.style"; then
  echo "stylewheel: the wheel changed a picker" >&2
  exit 1
fi

cat > "$work/keys" <<SCRIPT
wait-window
form-mode
mouse-click canvas:button1
expect-inspector-name button1
mouse-click named:CONTROL/Name
tab-to PIN/Pin
press Right
press Space
wait-file $work/keys.tolvarine/Main.code win.AddButton("button1", 40, 40, {"Pin": "TopLeftRight"})
expect-focus PIN/Pin
press Up
press Return
wait-file $work/keys.tolvarine/Main.code win.AddButton("button1", 40, 40, {"Pin": "LeftRight"})
tab-to STATES/Enabled
press Space
wait-file $work/keys.tolvarine/Main.code "Enabled": False
quit
SCRIPT
run keys <<<"$shop"
# The file keeps "\r\n" and its byte-order mark through typing, a designer write, Ctrl+Z and Ctrl+Shift+Z.
ends=$work/ends.tolvarine/Main.code
cat > "$work/ends" <<SCRIPT
wait-window
cursor-end
type // typed in the code\n
form-mode
mouse-drag 40 60 canvas:button1
wait-file $ends win.AddButton("button1", 80, 100)
expect-line-ends $ends crlf bom
expect-file $ends // typed in the code
press Ctrl+Z
wait-file $ends win.AddButton("button1", 40, 40)
expect-line-ends $ends crlf bom
press Ctrl+Shift+Z
wait-file $ends win.AddButton("button1", 80, 100)
expect-line-ends $ends crlf bom
quit
SCRIPT
{ printf '\xEF\xBB\xBF'; printf '%s\r\n' '// The shop' 'Var win As Object = Form.Window("Shop", 400, 300)' \
  'win.AddButton("button1", 40, 40)' 'win.Show()'; } | run ends

# Two lines typed, a label added: the designer's second Ctrl+Z finds the typing and leaves it (and the file) be.
stops=$work/stops.tolvarine/Main.code
cat > "$work/stops" <<SCRIPT
wait-window
cursor-end
type Print "one"\nPrint "two"\n
form-mode
click-named paletteRowLabel
wait-file $stops win.AddLabel("label1",
expect-menu Edit Undo enabled
press Ctrl+Z
expect-no-control label1
wait-file-without $stops label1
press Ctrl+Z
expect-menu Edit Undo disabled
expect-control button1 40 40 100 32
expect-file $stops Print "one"\nPrint "two"\n
press Ctrl+Shift+Z
wait-file $stops win.AddLabel("label1",
code-mode
key Ctrl+Z
expect-editor-without label1
expect-editor Print "two"\n
key Ctrl+Z
key Ctrl+Z
expect-editor-without Print "two"
expect-editor Print "one"\n
quit
SCRIPT
run stops <<<"$shop"

# Main.code and Other.code: typing in one and a designer drag are still undoable after visits to the other.
tabs=$work/tabs.tolvarine/Main.code
cat > "$work/tabs" <<SCRIPT
wait-window
cursor-end
type // typed in main\n
expect-menu Edit Undo enabled
open-item Other.code
expect-editor Print "other"
expect-menu Edit Undo disabled
mouse-click tab:Main.code
expect-editor // typed in main
expect-menu Edit Undo enabled
key Ctrl+Z
key Ctrl+Z
expect-editor-without // typed in main
form-mode
mouse-drag 40 60 canvas:button1
wait-file $tabs win.AddButton("button1", 80, 100)
mouse-click tab:Other.code
expect-editor Print "other"
mouse-click tab:Main.code
form-mode
mouse-click canvas:empty
press Ctrl+Z
expect-control button1 40 40 100 32
wait-file $tabs win.AddButton("button1", 40, 40)
quit
SCRIPT
mkdir -p "$work/tabs.tolvarine"
printf 'Print "other"\n' > "$work/tabs.tolvarine/Other.code"
run tabs <<<"$shop"
