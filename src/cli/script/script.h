// SPDX-License-Identifier: GPL-3.0-or-later
// The editor driven by a script, one command a line (ramkor-cli run). The commands reach
// the real editor core exactly as the program's window would. The editor starts as
// constructed (320 x 240); a line whose first word starts with "#" is a comment, and so is
// the rest of a line after a word starting with "#" (except for ratio, which takes the
// rest of its line as it stands).
//
//   control W H                     the platform reports a new size
//   scale R                         the screen's device pixel ratio (a decimal, 1 at
//                                   the start): dump and pixel then show the editor
//                                   composed at device resolution
//   border N | anchor N             the BorderSize and AnchorSize setters
//   ratio TEXT                      the AspectRatio setter (TEXT: the rest after one space)
//   lock on|off                     the KeepAspectRatio setter
//   lossless on|off                 the part of a JPEG starts on its block grid (the
//                                   window's check box "Без втрат (JPEG)")
//   minwidth N | minheight N        the MinWidth and MinHeight setters
//   open FILE                       what Open does: load into a new bitmap, set it, free it
//   rotate left|right               the quarter turns
//   take-ratio                      prints the picture's own ratio (nothing while empty)
//   preset NAME                     a ratio of the window's list "Пропорції" (free,
//                                   picture, 1:1, 4:5, ...), chosen as the window does
//   swap                            the window's "⇄": the ratio's numbers swapped, applied
//   part X Y W H                    the typed part, in picture pixels (kept inside)
//   undo | redo                     the window's Undo and Redo; fail when there is nothing
//   loupe                           prints "loupe=X,Y zoom=Z" for the point the loupe
//                                   shows, or "loupe=none"
//   press X Y [right] [double]      mouse button down, control coordinates
//   move X Y                        mouse move
//   release X Y [right]             mouse button up
//   next | previous                 opens the next or previous picture of the folder of the
//                                   picture opened last; prints "file=NAME index=I of=N"
//   save FILE                       saves the held picture
//   save-beside                     saves the part as NAME-crop.EXT beside the picture's
//                                   file; prints the name written
//   crop-rect                       prints "rect=X0,Y0,X1,Y1 lossless=yes|no": the part of
//                                   the picture that the frame marks (CropEditorCore::cropRect)
//                                   and whether save-crop moves a JPEG's blocks; or fails
//   save-crop FILE                  saves that part
//   key left|right|up|down [shift|alt]
//                                   the key sent to the focused editor
//   dump FILE                       the editor's screen as a 32-bit PNG, bytes as they are
//                                   (the virtual screen, or its device-resolution form)
//   pixel X Y                       prints "X,Y: B G R A" of that screen
//   state                           prints crop, anchor, cursor, held, ratio, min, display,
//                                   empty and size on one line
//
// A failing command prints "line N: MESSAGE" and the script goes on.
#pragma once

#include "editor/core/crop_editor_core.h"
#include "editor/files/picture_folder.h"

#include <filesystem>
#include <iosfwd>
#include <string>

namespace ramkor {

struct RatioPreset;

class EditorScript {
  public:
    // Printing commands write to `out`; failures go to `err` as "line N: MESSAGE".
    EditorScript(std::ostream& out, std::ostream& err);
    ~EditorScript();

    // Runs every line; returns 0, or 1 when any command failed.
    int run(std::istream& in);
    // One line; false when it failed (the failure is already reported).
    bool runLine(const std::string& line, int lineNumber);

    CropEditorCore& core() { return *m_core; }
    // The `state` line.
    std::string stateLine() const;

  private:
    void execute(const std::string& line);
    void browse(int step);
    void applyPreset(const RatioPreset& preset);

    std::ostream& m_out;
    std::ostream& m_err;
    std::unique_ptr<CropEditorCore> m_core;
    PictureFolder m_folder;
    std::filesystem::path m_heldFile; // the file the held picture was opened from
};

// Writes a bitmap as a 32-bit RGBA PNG, every byte as it is (alpha kept).
void writeExactPng(const CustomBitmap& bitmap, const std::string& fileName);

} // namespace ramkor
