// SPDX-License-Identifier: GPL-3.0-or-later
// ramkor-cli run SCRIPT: drives the editor core with a script (see editor/script.h).
#include "cli/command.h"

#include "cli/script/script.h"

#include <fstream>
#include <iostream>

namespace {

// Runs the script named by the single word after "run" and returns the script's status: 0 when
// every line succeeded, 1 when any failed. A UsageError thrown here makes main print the message
// and this command's synopsis, then exit with 2, as the help text promises for a bad argument
// count or an unopenable file.
int runScript(std::span<const std::string> args)
{
    // A wrong argument count is a usage mistake, so it never reaches the script's per-line error
    // reporting. "run a b" and a bare "run" both stop here.
    if (args.size() != 1)
        throw ramkor::cli::UsageError("expected one script file (- for standard input)");
    // What the script prints (state lines, crop rectangles, saved names) goes to standard output,
    // and per-line errors go to standard error, so the two streams can be redirected apart. The
    // script object is built before the file check, so an unopenable file discards it unused.
    ramkor::EditorScript script(std::cout, std::cerr);
    // "-" is tested before any file is opened, so a file literally named - can be run only through
    // a path such as ./-.
    if (args[0] == "-")
        return script.run(std::cin);
    // The stream is opened in text mode. The script itself strips one trailing carriage return
    // from each line, so files with CRLF endings run like LF ones.
    std::ifstream in(args[0]);
    // A missing or unreadable file is reported as a usage mistake with status 2 before any line
    // runs. It is not a script error, which would report a line number and give status 1.
    if (!in)
        throw ramkor::cli::UsageError("cannot open \"" + args[0] + "\"");
    // The stream is read to its end. A failing line is reported and the run goes on, so the status
    // only says whether any line failed.
    return script.run(in);
}

// The script language, for "ramkor-cli help run" and "ramkor-cli run --help".
const char* const scriptHelp = R"(A script drives the same editor the window holds, one command a line, as the window
would: the mouse commands reach the editor's mouse handling, open and save the same
picture files. Blank lines are skipped; a word starting with "#" ends the line (ratio
takes the rest of its line as it stands).

The editor starts as the program constructs it: a 320 x 240 control with no picture,
ratio 3:4, lock on, anchors 11, border 2. The window's editor is 446 x 458 with the lock
off; "control 446 458" and "lock off" give the same start.

Coordinates: X and Y of press, move, release and pixel are control coordinates, pixels
from the control's top-left corner. The picture is fitted into the work area (the
control less the border on every side); crop= and display= are in display coordinates,
pixels of the fitted picture from its top-left corner.

Commands:
  control W H                  the control gets a new size (the platform's resize)
  scale R                      the screen's device pixel ratio, a decimal from 1 to 8
                               (1 at the start; 2 for a screen at 200 %): the display
                               copy is made at device size and dump and pixel show the
                               editor composed at device resolution, in device pixels;
                               mouse coordinates, crop= and display= stay logical
  border N                     BorderSize
  anchor N                     AnchorSize
  ratio TEXT                   AspectRatio: TEXT is the rest of the line after one space
  lock on|off                  KeepAspectRatio
  lossless on|off              the window's check box Без втрат (JPEG): while on, the
                               part of a picture opened from a JPEG starts on the file's
                               block grid (its left and top edges moved left and up to it;
                               under the lock it then grows right and down to the ratio)
  minwidth N                   MinWidth
  minheight N                  MinHeight
  open FILE                    open a picture, as the window's Open does
  rotate left|right            a quarter turn of the picture
  take-ratio                   print the picture's own ratio (nothing without a picture)
  preset NAME                  a ratio of the window's list Пропорції, as choosing it
                               there does: free turns the lock off; picture, 1:1, 4:5,
                               3:4, 2:3, 9:16, 5:4, 4:3, 3:2 and 16:9 turn it on and apply
                               that ratio (picture: the picture's own, as take-ratio
                               prints it)
  swap                         the window's ⇄: the ratio's two numbers swapped (4:5 to
                               5:4) and applied
  part X Y W H                 the typed part, in picture pixels: W x H from (X, Y), as
                               the window's fields X, Y, Ширина, Висота set it. Values
                               beyond the picture are clamped: the corner kept inside,
                               then the size cut at the picture's edges (at least 1 x 1);
                               under the lock the size is whole ratio blocks, the largest
                               that fits in W x H and there. crop-rect and save-crop use the
                               part as it stands, until the frame is changed by the mouse
                               or the keys, the ratio or lock changes or a picture is
                               opened; rotate turns it with the picture
  undo, redo                   the window's Undo and Redo: a drag, a series of keys (one
                               key after another with nothing else between), a part, a
                               ratio, lock or preset change, a quarter turn; open clears
                               them. Fails when there is nothing to undo or redo
  loupe                        print "loupe=X,Y zoom=Z", the picture point the window's
                               loupe shows (the corner being drawn or dragged, the middle
                               of a dragged side, the frame's top-left corner for a move,
                               in picture pixels) and its screen pixels per picture pixel
                               (2, or 1 when the fitted picture is enlarged), or
                               "loupe=none": the loupe shows while the button is held
                               after a move, and after a key until another command
                               records a change or the mouse is pressed
  press X Y [right] [double]   a mouse button goes down (left unless right; double: the
                               second press of a double click)
  move X Y                     the mouse moves (with the left button held, if it is)
  release X Y [right]          the mouse button comes up
  key NAME [shift|alt]         a key to the editor, NAME left, right, up or down: an arrow
                               moves the frame by one display pixel (shift: by ten), alt
                               moves its east (left/right) or south (up/down) anchor by one
  save FILE                    save the whole picture; the extension picks the format
  crop-rect                    print "rect=X0,Y0,X1,Y1 lossless=yes|no": the part of the
                               picture inside the frame, in picture pixels, right and
                               bottom exclusive, and whether save-crop writes it without
                               loss (moving the blocks of the JPEG it was opened from)
  save-crop FILE               save that part, as the window's Save cropped does
  save-beside                  save that part beside the picture's file as NAME-crop.EXT
                               (the picture's own format when it is written, else PNG;
                               NAME-crop-2.EXT and so on when the name is taken); prints
                               the name written
  next, previous               open the next or previous picture of the folder of the
                               picture opened last (files whose extension is read, in
                               natural order: IMG_2 before IMG_10); prints
                               "file=NAME index=I of=N"; fails at either end. A file that
                               fails to open is passed over by the next step
  dump FILE                    the editor's screen as a 32-bit PNG, bytes as they are
                               (at the device pixel ratio that scale set)
  pixel X Y                    print "X,Y: B G R A" of the editor's screen (device
                               pixels after scale)
  state                        print the state line

The state line:
  crop=L,T,R,B anchor=N cursor=NAME held=yes|no ratio=TEXT min=WxH display=WxH empty=yes|no size=WxH
  crop       the frame in display coordinates, right and bottom exclusive
  anchor     the anchor under the mouse: 1 north, 2 south, 4 west, 8 east added up
             (9 is the north-east corner), 15 the whole frame, 0 none
  cursor     the editor's cursor: crDefault, crCross, crSizeNESW, crSizeNS, crSizeNWSE,
             crSizeWE or crSizeAll
  held       whether the left button is down
  ratio      the ratio text; min the frame's minimum size
  display    the fitted picture's size; size the picture's own size in pixels
  empty      yes while every pixel of the picture is fully transparent, as before
             any open

Errors: a command that fails prints "line N: MESSAGE" on standard error, N counting
from 1, and the script goes on with the next line; at the end ramkor-cli exits with 1 if
any line failed, else 0. A script that cannot be opened, or a wrong number of arguments
to run, exits with 2.

Example:
  control 446 458
  lock off
  open photo.jpg
  press 100 50
  move 300 250
  release 300 250
  state
  rotate left
  save turned.png
)";

// A namespace-scope object, so the command is registered during static initialization, before main
// searches the registry. "run" is the word findCommand matches exactly. "run SCRIPT" is the
// synopsis shown in the usage list and after a usage mistake. scriptHelp is the text printed by
// "help run" and "run --help".
const ramkor::cli::CommandRegistration registration({"run", "run SCRIPT",
                                                     "drive the crop-frame editor with a script (- for stdin)",
                                                     runScript, scriptHelp});

} // namespace
