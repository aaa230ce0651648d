#pragma once

#include "core/RankingRecord.h"
#include "core/SettingsFile.h"
#include "net/FtpClient.h"
#include "platform/Controls.h"

#include <QString>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TScoreLogItems;

// The internet ranking: the player picks a saved result of one question
// count from log.dat and sends it, with a handle name, addresses and a
// comment, as one record appended to the ranking server's file of that count.
// Created for one showing; the FTP connection ends when it is destroyed.
class TRanking : public TDialog
{
    Q_OBJECT
public:
    // `appDir` is the program folder, ending in a separator.
    explicit TRanking(const QString &appDir, QWidget *parent = nullptr);
    ~TRanking() override;

    // Fills the question counts and the list from log.dat. False, after a
    // message, when there is no log: the dialog is then not to be shown.
    // Throws when the log cannot be read.
    bool OpenScoreLog();

    // The player's handle name and addresses, copied: what is typed here
    // never reaches the settings.
    void setIdentity(const GameSettings &player);

    // Refills the list for the chosen question count from log.dat as it is now.
    void cmbMondaiChange();
    // Sends the selected result; stays open for another one.
    void btnOKClick();
    void btnCancelClick();
    void btnHelpClick();
    // Offers the ranking page once the append has succeeded.
    void FtpClient1Success(QObject *Sender, TCmdType Trans_Type);
    bool IsInternetConnected() const;
    bool IsGlobalOffline() const;

    const QString &AppDir() const { return m_appDir; }
    // Where submissions go and the page offered after one: the ranking server
    // in effect when the dialog opens (tests point the dialog at a local
    // server; its port is FtpClient1's Port).
    const QString &RankingHost() const { return m_rankingHost; }
    const QString &RankingPage() const { return m_rankingPage; }
    void setRankingHost(const QString &host) { m_rankingHost = host; }

signals:
    void helpRequested(int context);

protected:
    // Closing during a submission ends it at once.
    void done(int r) override;

private:
    void createControls();
    // The selected result with the player's texts; none, after a message,
    // when nothing is selected or the handle name is missing.
    std::optional<RankingEntry> selectedEntry();
    // Asks the player to confirm and makes sure the machine is online.
    bool readyToSend();
    void connectHandlers();
    void fillList(const QList<QByteArray> &logLines);
    void sendRecord(const QByteArray &record, const QString &remotePath);
    // Keeps the comment within its byte limit after every edit.
    void memCommentChange();

    QString m_appDir;
    QString m_rankingHost;
    QString m_rankingPage;

    QTableView *lsRanking;
    QComboBox *cmbMondai;
    QLineEdit *txtHN;
    QLineEdit *txtMail;
    QLineEdit *txtURL;
    QPlainTextEdit *memComment;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QPushButton *btnHelp;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label5;
    QLabel *Label6;
    QLabel *Label7;
    TShape *Shape1;
    TShape *Shape2;
    TShape *Shape3;
    TShape *Shape7;
    TFtpClient *FtpClient1;

    TScoreLogItems *Items; // lsRanking's rows
    QString m_acceptedComment;
    bool m_sending = false;
    bool m_leftWhileSending = false;
};
