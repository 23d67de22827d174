#include "picture_preview.h"

#include "texts.h"

#include "raster/bitmap.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <cstring>
#include <exception>

namespace ramkor {

namespace {
constexpr int previewSide = 200;
}

QImage toQImage(const CustomBitmap& bitmap)
{
    // Pixel's memory order blue, green, red, alpha is Format_ARGB32 on a little-endian machine.
    static_assert(sizeof(Pixel) == 4);
    QImage image(bitmap.width(), bitmap.height(), QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    for (int y = 0; y < bitmap.height(); ++y)
        std::memcpy(image.scanLine(y), bitmap.scanline(y), static_cast<std::size_t>(bitmap.width()) * 4);
    return image;
}

PicturePreview::PicturePreview(QWidget* parent) : QWidget(parent), m_picture(new QLabel(this)), m_size(new QLabel(this))
{
    m_picture->setObjectName(QStringLiteral("previewPicture"));
    m_size->setObjectName(QStringLiteral("previewSize"));
    m_picture->setFixedSize(previewSide, previewSide);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setFrameShape(QFrame::StyledPanel);
    m_size->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_picture);
    layout->addWidget(m_size);
    layout->addStretch();
}

void PicturePreview::showFile(const QString& path)
{
    m_picture->clear();
    m_size->clear();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    QImage image;
    try {
        ScreenBitmap picture;
        picture.loadFromFile(QFile::encodeName(path).toStdString());
        image = toQImage(picture);
    } catch (const std::exception&) {
        // A preview is a courtesy: a file we cannot read is reported when it is opened.
    }
    if (image.isNull()) {
        m_picture->setText(texts::noPreview());
        return;
    }
    const QSize box = m_picture->contentsRect().size();
    QImage shown = image;
    if (image.width() > box.width() || image.height() > box.height())
        shown = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_picture->setPixmap(QPixmap::fromImage(shown));
    m_size->setText(texts::pictureSize(image.width(), image.height()));
}

QImage PicturePreview::shownPicture() const
{
    return m_picture->pixmap().toImage();
}

QString PicturePreview::sizeText() const
{
    return m_size->text();
}

} // namespace ramkor
