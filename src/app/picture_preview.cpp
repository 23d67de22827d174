// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/picture_preview.h"
#include "picture_io/picture_file.h"

#include "app/texts.h"

#include "raster/core/bitmap.h"
#include "raster/core/progress.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <QtMath>

#include <algorithm>
#include <cstring>
#include <exception>

namespace ramkor {

namespace {

constexpr int previewSide = 200;

// Stops a reading once its time is up.
class Deadline : public ProgressObserver {
  public:
    explicit Deadline(std::chrono::milliseconds budget) : m_budget(budget.count()) { m_clock.start(); }
    bool progress(std::int64_t, std::int64_t) noexcept override { return m_clock.elapsed() < m_budget; }

  private:
    QElapsedTimer m_clock;
    qint64 m_budget;
};

} // namespace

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
    const QSize box = m_picture->contentsRect().size();
    QImage shown;
    QSize size;
    try {
        ScreenBitmap picture;
        try {
            Deadline deadline(m_budget);
            const ProgressScope scope(&deadline);
            loadFromFile(picture, QFile::encodeName(path).toStdString());
        } catch (const Cancelled&) {
            // No size either: the one read so far may be the stored one of a turned photo.
            m_picture->setText(texts::tooBigForPreview());
            return;
        }
        size = QSize(picture.width(), picture.height());
        // The logical size it is shown at, and its device pixels on this screen.
        const QSize logical =
            size.boundedTo(box) == size ? size : size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        const qreal ratio = std::max<qreal>(devicePixelRatioF(), 1);
        const QSize device(qCeil(logical.width() * ratio), qCeil(logical.height() * ratio));
        if (size.width() >= device.width() && size.height() >= device.height() && size != device) {
            // Shrunk by the engine's own area average before the copy for Qt: a large
            // picture is never copied whole.
            shown = toQImage(*picture.resample(device.width(), device.height(), rmFineResample));
            shown.setDevicePixelRatio(ratio);
        } else {
            // No more pixels than the screen shows it with: as it is, Qt enlarges it.
            shown = toQImage(picture);
            shown.setDevicePixelRatio(static_cast<qreal>(size.width()) / logical.width());
        }
    } catch (const std::exception&) {
        // A preview is a courtesy: a file we cannot read is reported when it is opened.
    }
    if (shown.isNull()) {
        m_picture->setText(texts::noPreview());
        return;
    }
    m_picture->setPixmap(QPixmap::fromImage(shown));
    m_size->setText(texts::pictureSize(size.width(), size.height()));
}

QImage PicturePreview::shownPicture() const
{
    return m_picture->pixmap().toImage();
}

QString PicturePreview::pictureText() const
{
    return m_picture->text();
}

QString PicturePreview::sizeText() const
{
    return m_size->text();
}

} // namespace ramkor
