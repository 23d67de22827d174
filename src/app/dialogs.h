// Everything the program asks the user through a modal dialog. The windows talk to this
// interface, so that tests can answer in the user's place.
#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace ramkor {

class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // The chosen file, or nothing when the user cancelled.
    virtual std::optional<QString> openPictureFile(QWidget* parent) = 0;
    virtual std::optional<QString> savePictureFile(QWidget* parent) = 0;
    // A plain message with OK only.
    virtual void showMessage(QWidget* parent, const QString& text) = 0;
    // The error box: true for OK (carry on), false for Cancel (end the program).
    virtual bool showError(const QString& title, const QString& text) = 0;
};

// The real thing: Qt's own file dialogs with a picture preview, and QMessageBox.
class QtDialogs : public Dialogs {
  public:
    std::optional<QString> openPictureFile(QWidget* parent) override;
    std::optional<QString> savePictureFile(QWidget* parent) override;
    void showMessage(QWidget* parent, const QString& text) override;
    bool showError(const QString& title, const QString& text) override;
};

} // namespace ramkor
