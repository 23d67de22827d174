// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's settings remembered between runs. A control more is a line more in
// rememberedSettings(); the order is the order in which they are given back.
#include "app/form1.h"
#include "ui_form1.h"

#include "raster/core/errors.h"

namespace ramkor {

std::vector<RememberedSetting> Form1::rememberedSettings()
{
    const Ui::Form1& ui = *m_ui;
    return {
        // The ratio in effect, given back silently: one the editor refuses leaves "3:4".
        {QStringLiteral("frame/ratio"), [this] { return m_ui->fa->aspectRatio(); },
         [this](const QString& ratio) {
             try {
                 m_ui->fa->setAspectRatio(ratio);
             } catch (const Error&) {
             }
         }},
        // The field as the user left it, applied or not.
        rememberText(QStringLiteral("frame/ratioText"), ui.Edit1),
        rememberCheckBox(QStringLiteral("frame/lock"), ui.CheckBox1, [this] { CheckBox1Click(); }),
        rememberCheckBox(QStringLiteral("frame/lossless"), ui.LosslessCheckBox, [this] { LosslessCheckBoxClick(); }),
        rememberFolder(QStringLiteral("folders/open"), &m_lastOpenedFolder),
        rememberFolder(QStringLiteral("folders/save"), &m_lastSaveFolder),
    };
}

void Form1::useSettings(const QString& file)
{
    m_settingsFile = file;
    readSettings(file, rememberedSettings());
}

void Form1::writeSettings()
{
    if (!m_settingsFile.isEmpty())
        ramkor::writeSettings(m_settingsFile, rememberedSettings());
}

} // namespace ramkor
