// SPDX-License-Identifier: GPL-3.0-or-later
// The about box: the program's name, version and what it does. Closing it only hides it.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class Form2;
}

namespace ramkor {

class Form2 : public QDialog {
    Q_OBJECT

  public:
    explicit Form2(QWidget* parent = nullptr);
    ~Form2() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void showSharpPicture();

    std::unique_ptr<Ui::Form2> m_ui;
};

} // namespace ramkor
