// SPDX-License-Identifier: GPL-3.0-or-later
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

    // The chosen file, or nothing when the user cancelled. The dialog starts in `folder`
    // and proposes no file name.
    virtual std::optional<QString> openPictureFile(QWidget* parent, const QString& folder) = 0;
    // The save dialog starts in `folder` with `name` proposed (none when empty) and the
    // filter of the name's format selected. A name given without an extension gets the
    // selected filter's.
    virtual std::optional<QString> savePictureFile(QWidget* parent, const QString& folder, const QString& name) = 0;
    // The same dialog for the part inside the frame, under its own title.
    virtual std::optional<QString> saveCroppedPictureFile(QWidget* parent, const QString& folder,
                                                          const QString& name) = 0;
    // A plain message with OK only.
    virtual void showMessage(QWidget* parent, const QString& text) = 0;
    // The same for a file that could not be read or written: the program carries on.
    virtual void showFailure(QWidget* parent, const QString& text) = 0;
    // The error box: true for OK (carry on), false for Cancel (end the program).
    virtual bool showError(const QString& title, const QString& text) = 0;

    enum class SaveChanges { Save, Discard, Cancel };
    // Closing (or leaving the picture) while it has turns that were never saved: save them
    // first, throw them away, or stay. `question` says what is about to happen.
    virtual SaveChanges askToSaveChanges(QWidget* parent, const QString& question) = 0;
};

// The real thing: Qt's own file dialogs with a picture preview, and QMessageBox.
class QtDialogs : public Dialogs {
  public:
    std::optional<QString> openPictureFile(QWidget* parent, const QString& folder) override;
    std::optional<QString> savePictureFile(QWidget* parent, const QString& folder, const QString& name) override;
    std::optional<QString> saveCroppedPictureFile(QWidget* parent, const QString& folder, const QString& name) override;
    void showMessage(QWidget* parent, const QString& text) override;
    void showFailure(QWidget* parent, const QString& text) override;
    bool showError(const QString& title, const QString& text) override;
    SaveChanges askToSaveChanges(QWidget* parent, const QString& question) override;
};

} // namespace ramkor
