// SPDX-License-Identifier: GPL-3.0-or-later
// The picture dialogs' preview: the selected file read through our own picture-file layer,
// scaled to fit, with its size below it. A picture that takes longer to read than a
// moment (a photo of hundreds of megapixels) is not waited for: the dialog stays quick and
// the preview says the picture is too big to show.
#pragma once

#include <QImage>
#include <QWidget>

#include <chrono>

class QLabel;

namespace ramkor {

class CustomBitmap;

// A copy of the bitmap as a straight-alpha QImage, rows top-down.
QImage toQImage(const CustomBitmap& bitmap);

class PicturePreview : public QWidget {
    Q_OBJECT

  public:
    explicit PicturePreview(QWidget* parent = nullptr);

    // Reads the file and shows it; anything that is not a readable picture shows no preview.
    void showFile(const QString& path);

    // How long a reading may take before it is given up (for tests).
    void setReadingBudget(std::chrono::milliseconds budget) { m_budget = budget; }

    // What is shown now (for tests): the scaled picture, or null, the text in its place,
    // and the size line.
    QImage shownPicture() const;
    QString pictureText() const;
    QString sizeText() const;

  private:
    std::chrono::milliseconds m_budget{400};
    QLabel* m_picture;
    QLabel* m_size;
};

} // namespace ramkor
