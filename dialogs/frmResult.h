#pragma once

#include "core/ScoreLog.h"
#include "platform/Controls.h"

class QLabel;
class QPushButton;

// The result of a finished game, shown modally once; "&Save" appends it to
// the score log as one checksummed line.
class TGameResult : public TDialog
{
    Q_OBJECT
public:
    // `result` holds the texts as the main window shows them at the end of
    // the game; `logPath` is log.dat in the program's folder.
    TGameResult(const ScoreLogEntry &result, QString logPath, QWidget *parent = nullptr);

    // Appends the shown values to the log and closes; a failed append
    // leaves the dialog open.
    void btnOKClick();
    // Closes without writing anything.
    void btnCancelClick();

private:
    QLabel *lblMondai;
    QLabel *lblSeikai;
    QLabel *lblScore;
    QLabel *lblTime;
    QLabel *lblCombo;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QString m_logPath;
};
