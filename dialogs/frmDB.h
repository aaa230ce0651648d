#pragma once

#include "platform/Controls.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QToolButton;
class TPerfumeItems;

// The perfume database browser. It lives for the whole run and keeps its
// list, search text and view style between showings; only its close box
// closes it. The owner fills the list when a filter is asked for.
class TPDB : public TDialog
{
    Q_OBJECT
public:
    explicit TPDB(QWidget *parent = nullptr);

    // How the filter text is to be read, as the controls say now.
    struct SearchOptions
    {
        bool containedText; // chkPos: the filter is a text to look for
        bool all; // cmbSearch shows "ALL"
    };
    SearchOptions searchOptions() const;

    // Lists these entries of the perfume folder in this order: the names at
    // once, the pictures as they come into sight.
    void showPerfumes(const QString &perfumeFolder, const QStringList &entries);
    int itemCount() const;

    // A search method was chosen from the combo.
    void cmbSearchChange();
    // Typing into the combo is refused: every character is dropped.
    void cmbSearchKeyPress(QChar &Key);
    // Applies the search text, lower-cased; tells when nothing is listed.
    void pnlPosClick();
    // Enter acts as OK and is dropped; other characters are typed.
    void txtPosKeyPress(QChar &Key);
    // Shared by both view buttons: "spdvslist" shows the list view, the
    // other the icon view.
    void spdvslistClick(QObject *Sender);

signals:
    // The list is to be rebuilt for this filter text (SetPerfumeDB).
    void filterRequested(const QString &filter);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls(QWidget *panel);
    void setListView(bool list);
    void showBroken(const QStringList &entries);

    QComboBox *cmbSearch;
    QCheckBox *chkPos;
    QLineEdit *txtPos;
    TLabel *pnlPos;
    QToolButton *spdvslist;
    QToolButton *spdvsicon;
    QLabel *lblBroken; // names the pictures of the list that cannot be read
    QListView *lsDB;
    TPerfumeItems *Items; // lsDB's items and their image list imlDB
};
