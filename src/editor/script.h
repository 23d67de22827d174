// The editor driven by a script, one command a line (ramkor-cli run). The commands reach
// the real editor core exactly as the program's window would.
#pragma once

#include "editor/crop_editor_core.h"

#include <iosfwd>
#include <string>

namespace ramkor {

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

    std::ostream& m_out;
    std::ostream& m_err;
    std::unique_ptr<CropEditorCore> m_core;
};

// Writes a bitmap as a 32-bit RGBA PNG, every byte as it is (alpha kept).
void writeExactPng(const CustomBitmap& bitmap, const std::string& fileName);

} // namespace ramkor
