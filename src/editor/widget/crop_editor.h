// SPDX-License-Identifier: GPL-3.0-or-later
// The crop-frame editor as a Qt widget: a thin host around CropEditorCore. It forwards
// size changes, mouse notifications and the frame's keys, supplies cursors and system
// colours, paints the core's virtual screen as it is, and tells when the frame changed.
// Over the composition, never in it, it draws the loupe while the frame is worked.
#pragma once

#include "editor/core/crop_editor_core.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>

class QPainter;

namespace ramkor {

class CropEditor : public QWidget, public EditorHost {
    Q_OBJECT
    // Declared in the order a form description stores them.
    Q_PROPERTY(int anchorSize READ anchorSize WRITE setAnchorSize)
    Q_PROPERTY(int borderSize READ borderSize WRITE setBorderSize)
    Q_PROPERTY(QString aspectRatio READ aspectRatio WRITE setAspectRatio)
    Q_PROPERTY(bool keepAspectRatio READ keepAspectRatio WRITE setKeepAspectRatio)
    Q_PROPERTY(int minHeight READ minHeight WRITE setMinHeight)
    Q_PROPERTY(int minWidth READ minWidth WRITE setMinWidth)
    Q_PROPERTY(bool empty READ isEmpty)

  public:
    explicit CropEditor(QWidget* parent = nullptr);
    ~CropEditor() override;

    int anchorSize() const;
    // Values outside 0..255 are refused with the core's range messages.
    void setAnchorSize(int value);
    int borderSize() const;
    void setBorderSize(int value);
    QString aspectRatio() const;
    void setAspectRatio(const QString& value);
    bool keepAspectRatio() const;
    void setKeepAspectRatio(bool value);
    int minHeight() const;
    void setMinHeight(int value);
    int minWidth() const;
    void setMinWidth(int value);

    CustomBitmap& bitmap();
    void setBitmap(const CustomBitmap& value);
    // Takes the picture over without copying its pixels.
    void setBitmap(std::unique_ptr<CustomBitmap> value);
    // The same with its display copy made beforehand (a picture read ahead).
    void setBitmap(std::unique_ptr<CustomBitmap> value, std::unique_ptr<CustomBitmap> displayCopy);
    // Reads a picture file into the editor; a failed or stopped reading changes nothing.
    void openFile(const std::string& fileName);
    bool isEmpty() const;
    void rotateLeft();
    void rotateRight();
    QString aspectRatioFromPicture(const CustomBitmap& picture) const;

    CropEditorCore& core() { return *m_core; }
    const CropEditorCore& core() const { return *m_core; }

    QSize sizeHint() const override;

    // The device pixels per logical pixel that the editor is composed for: those of the
    // screen the window is on.
    double compositionRatio() const;

    // The loupe's side in device pixels, and how long it stays after the last frame key.
    static constexpr int loupeDeviceSize = 140;
    static constexpr int loupeRestMilliseconds = 1000;
    // Where the loupe is drawn (logical pixels of the widget), or an empty rectangle while
    // none is shown; the picture point's coordinates stand beside it, in `captionRect()`.
    QRect loupeRect() const;
    QRect loupeCaptionRect() const;
    // The frame keys have rested: the key series ends and the loupe goes.
    void endKeySeries();

    // EditorHost
    void invalidate() override;
    void repaintNow() override;
    void repaintParts(const Rect* parts, int count) override;
    void setCursor(Cursor cursor) override;
    using QWidget::setCursor; // the widget's own cursor setter stays reachable
    SystemColors systemColors() const override;
    void frameChanged() override;
    void historyChanged() override;

  signals:
    // The frame, the picture or the lock changed: the part of the picture that the frame
    // marks may be another. Emitted on every drag step and every key.
    void cropChanged();

  signals:
    // setBitmap took a new picture.
    void pictureSet();
    // What Undo and Redo can do changed.
    void undoStateChanged();

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // Composes for the ratio of the screen the widget is on now.
    void followDevicePixelRatio();
    // The point the loupe keeps away from: the pointer while the mouse works the frame,
    // the point being moved while the keys do.
    QPointF loupeAvoids(const LoupeView& view) const;
    void paintLoupe(QPainter& painter, const LoupeView& view);

    std::unique_ptr<CropEditorCore> m_core;
    QPointer<QWindow> m_watchedWindow; // whose screen changes we follow
    QPoint m_pointer;                  // the mouse's last position
    QRect m_paintedLoupe;              // where the last paint put the loupe and its caption
    QTimer m_keyRest;                  // runs from each frame key to the series' end
    std::unique_ptr<CustomBitmap> m_loupe;
};

} // namespace ramkor
