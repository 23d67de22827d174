// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the editor fa on the gradient panel, the command buttons, the ratio
// controls and the menu. Each handler is thin and leaves the work to the editor.
#pragma once

#include "editor/core/crop_editor_core.h"
#include "editor/files/picture_folder.h"

#include "app/settings.h"

#include <QMainWindow>
#include <QTimer>

class QSpinBox;

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class Form1;
}

namespace ramkor {

class Dialogs;
class Form2;
class PicturePrefetch;

class Form1 : public QMainWindow {
    Q_OBJECT

  public:
    explicit Form1(Dialogs& dialogs, QWidget* parent = nullptr);
    ~Form1() override;

    // The about box that MenuItem14Click shows.
    void setAboutBox(Form2* aboutBox) { m_aboutBox = aboutBox; }

    // What Open does once it has a file name; the command line and a drop use it as well.
    // False when the file could not be read (the user was told) or the reading was stopped.
    bool openPicture(const QString& fileName);
    // Opens the file from the event loop, like a command: its errors reach the error box.
    void openPictureLater(const QString& fileName);
    // The picture being read ahead, for tests.
    const PicturePrefetch& picturePrefetch() const { return *m_ahead; }

    // Remembers the settings in `file` between runs: reads them now, writes them when the
    // window closes (form1_settings.cpp).
    void useSettings(const QString& file);
    void writeSettings();
    // Whether the program may end now: turns never saved are asked about first, as before
    // closing. False when the user stays.
    bool mayEnd();

  public slots:
    void Button1Click();    // open
    void Button4Click();    // save
    void Button7Click();    // save the part inside the frame
    void Button2Click();    // turn left
    void Button3Click();    // turn right
    void Button5Click();    // apply the typed ratio
    void Button6Click();    // take the ratio from the picture
    void CheckBox1Click();  // lock
    void MenuItem5Click();  // exit
    void MenuItem14Click(); // about
    void MenuItem20Click(); // the next picture of the folder
    void MenuItem21Click(); // the previous picture of the folder
    void MenuItem22Click(); // save the part beside the picture's file
    // The part of a JPEG on its block grid, for Save cropped without loss.
    void LosslessCheckBoxClick();
    // The typed part: X, Y, Ширина, Висота (form1_part.cpp).
    void SpinEdit1Change();
    void SpinEdit2Change();
    void SpinEdit3Change();
    void SpinEdit4Change();
    void ComboBox1Select(); // a ratio preset
    void Button8Click();    // swap the ratio's numbers
    void MenuItem24Click(); // undo
    void MenuItem25Click(); // redo

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void connectCommands();
    void connectPartCommands();
    void useExactPictures();
    void setToolTips();
    // Runs the save dialog and saves; false when the user cancelled or the file could not
    // be written (the user was told). Unexpected errors propagate.
    bool savePicture();
    // Turns that were never saved: save them, throw them away, or stay (false); `question`
    // says what is about to happen.
    bool settleUnsavedTurns(const QString& question);
    // Save is offered only while there is a picture to save.
    void updateSaveEnabled();
    // The folders the dialogs start in: the last of this run or of an earlier one; before
    // any, the working directory.
    QString openFolder() const;
    QString pictureFolder() const;
    // The names the save dialogs propose for the held picture's file (none without one):
    // the picture's own name, and NAME-crop.EXT beside it.
    QString proposedSaveName() const;
    QString proposedCropName() const;
    // A drag or drop event that the window handles as a dropped file; false for any other.
    bool handleFileDrop(QEvent* event);
    // The label with the part that Save cropped writes, and whether that command is
    // available; run on every change of the frame.
    void showCropPart();
    // Writes the part inside the frame: Save cropped and Save beside alike. False when the
    // file could not be written (the user was told) or the writing was stopped.
    bool writeCropped(const QString& fileName);
    // A file was written: the crop label says so for a moment.
    void confirmSaved(const QString& fileName);
    // The settings remembered between runs, one line each.
    std::vector<RememberedSetting> rememberedSettings();
    // The held picture has quarter turns that its file does not.
    bool unsavedTurns() const;

    // The typed part, the presets and the history (form1_part.cpp).
    // The fields show `part` (empty and disabled without one); their arrows step as the
    // lock has it.
    void showPartFields(const std::optional<CropPart>& part);
    void typePartField(PartField field, const QSpinBox& box);
    void fillPresets();
    // The drop-down follows the lock and the ratio field: "Довільні" while unlocked, else
    // the entry of the field's ratio or none.
    void showPresetOfField();
    // The check box's click in the user's place.
    void setLock(bool locked);
    // Undo (back) or redo one step of the editor's history.
    void stepHistory(bool back);
    // After undo and redo: the lock and the ratio field show what the editor holds.
    void showHistoryState(const std::string& ratioBefore);
    void updateHistoryEnabled();

    // Browsing the held picture's folder (form1_browse.cpp).
    void browse(int step);
    // Reads the picture with `read` (under the progress feedback); a file that cannot be
    // read is told in the plain box, and false returned. Open and browsing alike.
    bool takePicture(const QString& fileName, int step, const std::function<void()>& read);
    // A picture was opened from `file`, going `step` through its folder (1 after Open).
    void pictureOpened(const QString& file, int step);
    // The browsing label: the held picture's place and name.
    void showFolderPlace();
    void updateBrowseEnabled();
    // The neighbour in the direction of the last move is read once the window is idle.
    void prefetchLater();
    void prefetch();
    // Gives up what was read ahead: another picture is wanted, or memory is.
    void dropPrefetch();

    std::unique_ptr<Ui::Form1> m_ui;
    Dialogs& m_dialogs;
    Form2* m_aboutBox = nullptr;
    QString m_lastOpenedFolder;
    QString m_lastSaveFolder;
    // The file the held picture is: the one it was opened from, or last saved to.
    QString m_pictureFile;
    QString m_settingsFile; // none: nothing is remembered
    // What the label shows: nothing (no picture) or a part, kept so that a drag step
    // which leaves the part as it was does not touch the label.
    std::optional<CropPart> m_shownPart;
    bool m_labelSet = false;

    PictureFolder m_folder;
    std::filesystem::path m_heldFile; // the file the held picture was opened from
    int m_lastStep = 1;
    // A picture is being opened or turned: the reading ahead waits (its timer may fire in
    // the middle, while the progress dialog lets events through).
    bool m_pictureWork = false;
    std::unique_ptr<PicturePrefetch> m_ahead;
    QTimer m_noticeTimer;  // how long the crop label says what a save wrote
    QString m_fieldSuffix; // the fields' " пікс.", taken away while they are empty
    // A preset is being applied: its own fills of the ratio field leave the drop-down be.
    bool m_choosingPreset = false;
};

} // namespace ramkor
