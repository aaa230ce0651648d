#pragma once

#include "platform/Controls.h"

#include <functional>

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
    // What the dialog asks of the main window.
    struct Actions {
        std::function<void()> loadData;             // fills the fields from setting.dat
        std::function<void()> saveData;             // writes them to setting.dat
        std::function<void(int context)> showHelp;  // opens a help topic
    };

    static constexpr int kHelpContext = 5;

    explicit TSetting(Actions actions, QWidget *parent = nullptr);

    // Runs once after creation: loads setting.dat into the fields.
    void FormCreate();
    // Saves and closes; a failed save leaves the dialog open.
    void btnOKClick();
    // Closes; the edits stay the current settings for the rest of the run.
    void btnCancelClick();
    void btnHelpClick();

    QComboBox *cmbError;
    QComboBox *cmbCorrect;
    QLineEdit *txtHN;
    QLineEdit *txtMail;
    QLineEdit *txtURL;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QPushButton *btnHelp;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool acceptsCharacter(const QObject *field, QChar c) const;

    Actions m_actions;
};
