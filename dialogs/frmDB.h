#pragma once

#include "platform/Controls.h"

#include <QAbstractListModel>
#include <QList>
#include <QPixmap>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QImage;
class QLineEdit;
class QListView;
class QToolButton;

// The items of the perfume list together with imlDB, the image list they
// draw from: item k has caption k and shows image k, 32 x 32.
class TPerfumeItems : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int kImageSize = 32;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Empties the items and the image list.
    void clear();

    // Appends an item. Its picture is fitted into a 32 x 32 image: a smaller
    // one is centred, a larger one is cut around its centre, as the quiz
    // shows it.
    void add(const QString &caption, const QImage &picture);

    // The image list, one image per item.
    const QList<QPixmap> &images() const { return m_images; }

    // Suspends the list's redrawing while it is rebuilt: items added
    // meanwhile reach the views all at once when the last Update ends,
    // however the rebuild ends.
    class Update
    {
    public:
        explicit Update(TPerfumeItems &items);
        ~Update();
        Update(const Update &) = delete;
        Update &operator=(const Update &) = delete;

    private:
        TPerfumeItems &m_items;
    };

private:
    void showAdded();

    QStringList m_captions;
    QList<QPixmap> m_images;
    qsizetype m_shown = 0; // the items the views have been told of
    int m_updates = 0;
};

// The perfume database browser. It lives for the whole run and keeps its
// list, search text and view style between showings; only its close box
// closes it.
class TPDB : public TDialog
{
    Q_OBJECT
public:
    explicit TPDB(QWidget *parent = nullptr);

    // Rebuilds the list for a filter text; the main window supplies it.
    // Errors raised by it reach the top-level display through the handler
    // that asked.
    std::function<void(const QString &filter)> onFilter;

    QComboBox *cmbSearch;
    QCheckBox *chkPos;
    QLineEdit *txtPos;
    TLabel *pnlPos;
    QToolButton *spdvslist;
    QToolButton *spdvsicon;
    QListView *lsDB;
    TPerfumeItems *Items; // lsDB's items and their image list imlDB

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls(QWidget *panel);
    void setListView(bool list);
    void applyFilter(const QString &filter);
};
