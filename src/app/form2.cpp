// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/form2.h"

#include "app/resources.h"
#include "app/texts.h"
#include "app/window_placement.h"
#include "ui_form2.h"

namespace ramkor {

Form2::Form2(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::Form2>())
{
    ensureResources();
    m_ui->setupUi(this);
    m_ui->Label2->setText(texts::version(QStringLiteral(RAMKOR_VERSION)));
    setWindowIcon(exactIcon(QStringLiteral(":/icons/about.svg"), QSize(16, 16)));
    showSharpPicture();
    setFixedSize(size());
    move(557, 277);
    // The program ends with the main window, whether or not the about box is open.
    setAttribute(Qt::WA_QuitOnClose, false);
}

Form2::~Form2() = default;

void Form2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    keepOnScreen(*this);
    showSharpPicture();
}

void Form2::showSharpPicture()
{
    // Drawn from the SVG at the device size of the screen the box is on.
    const QSize size = m_ui->Image1->size();
    m_ui->Image1->setPixmap(exactPixmap(QStringLiteral(":/icons/ramkor.svg"), size, devicePixelRatioF()));
}

} // namespace ramkor
