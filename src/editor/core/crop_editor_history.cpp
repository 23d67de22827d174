// SPDX-License-Identifier: GPL-3.0-or-later
// Undo and redo. Each entry keeps the editor's state before and after the change (the
// frame, the typed part, the ratio and the lock) and the quarter turns made in between;
// a turn is undone by the opposite turn, which gives back the very same pixels, and the
// frame is then put back as it was rather than carried, so that undoing everything
// returns the first frame exactly.
#include "editor/core/crop_editor_core.h"

namespace ramkor {

namespace {

template <class State> bool sameContent(const State& a, const State& b)
{
    // Where the pointer hovered is no change of its own.
    return a.cropArea == b.cropArea && a.typedPart == b.typedPart && a.aspect == b.aspect &&
           a.keepAspectRatio == b.keepAspectRatio && a.minWidth == b.minWidth && a.minHeight == b.minHeight;
}

} // namespace

CropEditorCore::EditState CropEditorCore::editState() const
{
    // The pointer's part as the last recorded change left it: hovering since is no edit,
    // and undoing gives back the state as it stood when that change was done.
    return EditState{m_cropArea,  m_typedPart,     m_aspect,        m_keepAspectRatio, m_minWidth,
                     m_minHeight, m_restingAnchor, m_restingCursor, m_displayRect};
}

CropEditorCore::EditState CropEditorCore::liveEditState() const
{
    EditState state = editState();
    state.anchorSelected = m_anchorSelected;
    state.cursor = m_cursor;
    return state;
}

void CropEditorCore::restPointer()
{
    m_restingAnchor = m_anchorSelected;
    m_restingCursor = m_cursor;
}

void CropEditorCore::restoreEditState(const EditState& state)
{
    m_cropArea = state.cropArea;
    m_moveOffset = Point{};
    m_aspect = state.aspect;
    m_keepAspectRatio = state.keepAspectRatio;
    m_minWidth = state.minWidth;
    m_minHeight = state.minHeight;
    m_anchorSelected = state.anchorSelected;
    m_typedPart = state.typedPart;
    // The control changed its size since: the frame is carried as a resize carries it.
    if (!empty() && state.displayRect.width() != m_displayRect.width() && state.displayRect.width() > 0 &&
        state.displayRect.height() > 0)
        carryCropArea(m_bitmap->width(), m_bitmap->height(), state.displayRect.width(), state.displayRect.height(),
                      m_displayRect.width(), m_displayRect.height());
    if (m_typedPart)
        showTypedPart();
    setCursor(state.cursor);
    restPointer();
    composeVirtualScreen();
    invalidate();
    frameChanged();
}

void CropEditorCore::record(const EditState& before, std::int32_t turns, Recording kind)
{
    // Without a picture there is nothing to undo on: the next picture starts afresh.
    if (m_restoring || empty())
        return;
    if (kind == Recording::single && m_groupDepth == 0) {
        // Anything else recorded ends a series of keys, and the loupe that went with it.
        m_keySeriesOpen = false;
        if (m_loupeKeys) {
            m_loupeKeys = false;
            invalidate();
        }
    }
    const EditState after = liveEditState();
    restPointer();
    const bool continues = (kind == Recording::keySeries && m_keySeriesOpen) || (m_groupDepth > 0 && m_groupRecorded);
    if (continues && !m_undo.empty()) {
        HistoryEntry& last = m_undo.back();
        last.after = after;
        last.turns += turns;
        m_redo.clear();
        historyChanged();
        return;
    }
    if (turns == 0 && sameContent(before, after))
        return;
    m_undo.push_back(HistoryEntry{before, after, turns});
    m_redo.clear();
    m_keySeriesOpen = kind == Recording::keySeries;
    if (m_groupDepth > 0)
        m_groupRecorded = true;
    historyChanged();
}

bool CropEditorCore::canUndo() const
{
    return !m_undo.empty() && !m_buttonHeld;
}

bool CropEditorCore::canRedo() const
{
    return !m_redo.empty() && !m_buttonHeld;
}

void CropEditorCore::undo()
{
    if (!canUndo())
        return;
    endKeySeries();
    const HistoryEntry entry = m_undo.back();
    m_undo.pop_back();
    m_redo.push_back(entry);
    m_restoring = true;
    try {
        turnBy(-entry.turns);
        restoreEditState(entry.before);
    } catch (...) {
        m_restoring = false;
        historyChanged();
        throw;
    }
    m_restoring = false;
    historyChanged();
}

void CropEditorCore::redo()
{
    if (!canRedo())
        return;
    endKeySeries();
    const HistoryEntry entry = m_redo.back();
    m_redo.pop_back();
    m_undo.push_back(entry);
    m_restoring = true;
    try {
        turnBy(entry.turns);
        restoreEditState(entry.after);
    } catch (...) {
        m_restoring = false;
        historyChanged();
        throw;
    }
    m_restoring = false;
    historyChanged();
}

void CropEditorCore::turnBy(std::int32_t quarterTurns)
{
    for (std::int32_t i = 0; i < quarterTurns; ++i)
        turn(true);
    for (std::int32_t i = 0; i > quarterTurns; --i)
        turn(false);
}

void CropEditorCore::endKeySeries()
{
    m_keySeriesOpen = false;
    if (m_loupeKeys) {
        m_loupeKeys = false;
        invalidate();
    }
}

void CropEditorCore::beginGroup()
{
    if (m_groupDepth++ == 0) {
        m_groupRecorded = false;
        m_keySeriesOpen = false;
    }
}

void CropEditorCore::endGroup()
{
    if (m_groupDepth > 0 && --m_groupDepth == 0)
        m_groupRecorded = false;
}

void CropEditorCore::markSaved()
{
    m_turnsSinceSaved = 0;
}

bool CropEditorCore::turnedSinceSaved() const
{
    return m_turnsSinceSaved % 4 != 0;
}

void CropEditorCore::clearHistory()
{
    const bool had = !m_undo.empty() || !m_redo.empty();
    m_undo.clear();
    m_redo.clear();
    m_keySeriesOpen = false;
    m_groupRecorded = false;
    m_dragBefore.reset();
    restPointer();
    if (had)
        historyChanged();
}

void CropEditorCore::historyChanged()
{
    if (m_host)
        m_host->historyChanged();
}

} // namespace ramkor
