#pragma once

#include "core/SettingsFile.h"
#include "platform/Controls.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// The settings dialog. It lives for the whole run; its five fields are the
// live settings that the game and the ranking dialog read: there is no copy
// that OK commits or Cancel throws away.
class TSetting : public TDialog
{
    Q_OBJECT
public:
    // The display times used when a field does not read as a number.
    static constexpr int kWrongDisplayFallback = GameSettings::kWrongDisplayFallback;
    static constexpr int kRightDisplayFallback = GameSettings::kRightDisplayFallback;

    explicit TSetting(QWidget *parent = nullptr);

    // The five fields as they stand, and filling them.
    GameSettings settings() const;
    void setSettings(const GameSettings &settings);

    // Asks for the settings to be saved; the saver closes the dialog, so a
    // failed save leaves it open.
    void btnOKClick();
    // Closes; the edits stay the current settings for the rest of the run.
    void btnCancelClick();
    void btnHelpClick();

signals:
    // The receiver saves the settings and then accept()s the dialog.
    void saveRequested();
    void helpRequested(int context);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool acceptsCharacter(const QObject *field, QChar c) const;

    QComboBox *cmbError;
    QComboBox *cmbCorrect;
    QLineEdit *txtHN;
    QLineEdit *txtMail;
    QLineEdit *txtURL;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QPushButton *btnHelp;
};
