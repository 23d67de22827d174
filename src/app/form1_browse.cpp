// SPDX-License-Identifier: GPL-3.0-or-later
// The main window going through the held picture's folder: PageDown and PageUp (and their
// menu items), the picture read ahead in the direction of the last move, Save beside and
// the label that shows where in the folder the picture stands.
#include "app/dialogs.h"
#include "app/form1.h"
#include "app/texts.h"
#include "editor/files/picture_prefetch.h"
#include "picture_io/beside_name.h"
#include "ui_form1.h"

#include <QFile>
#include <QFileInfo>

namespace ramkor {

namespace {

std::filesystem::path localPath(const QString& fileName)
{
    return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

QString fromLocalPath(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QString shownName(const std::filesystem::path& file)
{
    return fromLocalPath(file.filename());
}

} // namespace

void Form1::MenuItem20Click()
{
    browse(1);
}

void Form1::MenuItem21Click()
{
    browse(-1);
}

void Form1::browse(int step)
{
    if (!m_folder.placed())
        return;
    // As before closing: turns that were never saved are not lost without a question.
    if (!settleUnsavedTurns(texts::unsavedChangesBeforeBrowsing()))
        return;
    const std::optional<std::filesystem::path> file = m_folder.neighbour(step);
    if (!file)
        return; // either end: nothing wraps around
    // Browsing goes on from this file even when it fails to open: the next step passes it.
    m_folder.placeAt(*file);
    m_lastStep = step;
    takePicture(fromLocalPath(*file), step, [&] {
        // Read ahead, the picture is only handed over; a file changed since is read anew.
        if (std::optional<PrefetchedPicture> read = m_ahead->take(*file))
            m_ui->fa->setBitmap(std::move(read->picture), std::move(read->display));
        else
            m_ui->fa->openFile(file->string());
    });
}

void Form1::pictureOpened(const QString& file, int step)
{
    m_heldFile = localPath(QFileInfo(file).absoluteFilePath());
    m_folder.placeAt(m_heldFile);
    m_lastStep = step;
    // What the crop label said of the last save belongs to the picture before.
    m_noticeTimer.stop();
    m_labelSet = false;
    showFolderPlace();
    updateBrowseEnabled();
    showCropPart();
    prefetchLater();
}

void Form1::showFolderPlace()
{
    if (m_heldFile.empty()) {
        m_ui->Label20->clear();
        return;
    }
    const PictureFolder::Place place = m_folder.placeOf(m_heldFile);
    const QString name = shownName(m_heldFile);
    // A file whose extension says nothing (read by its content) has no place in the list.
    m_ui->Label20->setText(place.index > 0 ? texts::folderPlace(static_cast<qsizetype>(place.index),
                                                                static_cast<qsizetype>(place.count), name)
                                           : name);
}

void Form1::updateBrowseEnabled()
{
    const bool placed = m_folder.placed();
    m_ui->MenuItem20->setEnabled(placed);
    m_ui->MenuItem21->setEnabled(placed);
}

void Form1::prefetchLater()
{
    QTimer::singleShot(0, this, &Form1::prefetch);
}

void Form1::prefetch()
{
    // Not in the middle of an open or a turn: each asks for it again when it is over.
    if (m_pictureWork || !m_folder.placed() || m_heldFile.empty())
        return;
    const std::optional<std::filesystem::path> next = m_folder.neighbour(m_lastStep);
    if (!next) {
        dropPrefetch();
        return;
    }
    const CustomBitmap& held = m_ui->fa->bitmap();
    const std::int64_t heldBytes = std::int64_t{held.width()} * held.height() * std::int64_t{sizeof(Pixel)};
    m_ahead->start(*next, m_ui->fa->core().computeWorkArea(), PicturePrefetch::budgetFor(heldBytes));
}

void Form1::dropPrefetch()
{
    m_ahead->drop();
}

void Form1::MenuItem22Click()
{
    // Like Save cropped: nothing without a picture, and a frame off the picture is
    // reported before a file is made.
    if (m_ui->fa->isEmpty() || m_heldFile.empty())
        return;
    m_ui->fa->core().cropRect();
    const QString name = fromLocalPath(besideName(m_heldFile, "-crop"));
    if (writeCropped(name))
        confirmSaved(name);
}

// The names beside the held picture's file that the save dialogs propose.
QString Form1::proposedSaveName() const
{
    return m_pictureFile.isEmpty() ? QString() : shownName(ownNameToWrite(localPath(m_pictureFile)));
}

QString Form1::proposedCropName() const
{
    return m_pictureFile.isEmpty() ? QString() : shownName(besideName(localPath(m_pictureFile), "-crop"));
}

} // namespace ramkor
