// The picture dialogs' preview: the selected file read through our own picture-file layer,
// scaled to fit, with its size below it.
#pragma once

#include <QImage>
#include <QWidget>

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

    // What is shown now (for tests): the scaled picture, or null, and the size line.
    QImage shownPicture() const;
    QString sizeText() const;

  private:
    QLabel* m_picture;
    QLabel* m_size;
};

} // namespace ramkor
