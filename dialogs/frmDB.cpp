#include "frmDB.h"

#include "platform/Controls.h"
#include "platform/ErrorDisplay.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace {

// Client size for the outer size 684 x 409 with a sizeable frame of four
// pixels a side and a 19-pixel caption.
constexpr int kClientWidth = 676;
constexpr int kClientHeight = 382;
constexpr int kPanelWidth = 161;

// The icon view's cell, the spacing of large icons.
constexpr QSize kIconCell(76, 64);

QImage fitted(const QImage &picture, int side)
{
    if (picture.width() == side && picture.height() == side)
        return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage box(side, side, QImage::Format_ARGB32_Premultiplied);
    box.fill(Qt::transparent);
    QPainter painter(&box);
    painter.drawImage((side - picture.width()) / 2, (side - picture.height()) / 2, picture);
    return box;
}

// In the icon view every item is one grid cell with its caption just below
// the picture, wrapped and cut inside the cell; so the view need not measure
// thousands of captions.
class PerfumeCells : public QStyledItemDelegate
{
public:
    explicit PerfumeCells(QListView *view)
        : QStyledItemDelegate(view), m_view(view)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (iconView())
            return m_view->gridSize();
        return QStyledItemDelegate::sizeHint(option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (iconView())
            option->displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
    }

private:
    bool iconView() const { return m_view->viewMode() == QListView::IconMode; }

    QListView *m_view;
};

// The fields, buttons and scroll bars keep the usual black text on white
// and grey, so they stand out on the black window.
QPalette fieldColours(QPalette palette)
{
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Button, QColor(0xC0, 0xC0, 0xC0));
    palette.setColor(QPalette::ButtonText, Qt::black);
    return palette;
}

QChar typedCharacter(const QKeyEvent &event)
{
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
        return QChar(u'\r');
    return event.text().isEmpty() ? QChar() : event.text().at(0);
}

} // namespace

int TPerfumeItems::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown);
}

QVariant TPerfumeItems::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown)
        return {};
    switch (role) {
    case Qt::DisplayRole: return m_captions.at(index.row());
    case Qt::DecorationRole: return m_images.at(index.row());
    default: return {};
    }
}

void TPerfumeItems::clear()
{
    beginResetModel();
    m_captions.clear();
    m_images.clear();
    m_shown = 0;
    endResetModel();
}

void TPerfumeItems::add(const QString &caption, const QImage &picture)
{
    m_captions.append(caption);
    m_images.append(QPixmap::fromImage(fitted(picture, kImageSize), Qt::NoFormatConversion));
    if (m_updates == 0)
        showAdded();
}

void TPerfumeItems::showAdded()
{
    if (m_shown == m_captions.size())
        return;
    beginInsertRows(QModelIndex(), int(m_shown), int(m_captions.size() - 1));
    m_shown = m_captions.size();
    endInsertRows();
}

TPerfumeItems::Update::Update(TPerfumeItems &items)
    : m_items(items)
{
    ++m_items.m_updates;
}

TPerfumeItems::Update::~Update()
{
    if (--m_items.m_updates == 0)
        m_items.showAdded();
}

TPDB::TPDB(QWidget *parent)
    : TDialog(parent)
{
    setObjectName(QStringLiteral("PDB"));
    setWindowTitle(QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ"));
    setFont(uiFont(12));
    setAutoFillBackground(true);
    setPalette(blackPalette());
    resize(kClientWidth, kClientHeight);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedWidth(kPanelWidth);
    createControls(panel);

    Items = new TPerfumeItems(this);
    Items->setObjectName(QStringLiteral("imlDB"));
    lsDB = new QListView(this);
    lsDB->setObjectName(QStringLiteral("lsDB"));
    lsDB->setModel(Items);
    lsDB->setItemDelegate(new PerfumeCells(lsDB));
    lsDB->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lsDB->setIconSize(QSize(TPerfumeItems::kImageSize, TPerfumeItems::kImageSize));
    lsDB->setTextElideMode(Qt::ElideRight);
    QPalette listPalette;
    listPalette.setColor(QPalette::Base, Qt::black);
    listPalette.setColor(QPalette::Text, Qt::white);
    lsDB->setPalette(listPalette);
    for (QScrollBar *bar : {lsDB->horizontalScrollBar(), lsDB->verticalScrollBar()})
        bar->setPalette(fieldColours(palette()));
    setListView(false);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(lsDB, 1);

    connect(cmbSearch, &QComboBox::activated, this, guarded([this] { cmbSearchChange(); }));
    connect(pnlPos, &TLabel::clicked, this, guarded([this] { pnlPosClick(); }));
    for (QToolButton *button : {spdvslist, spdvsicon})
        connect(button, &QToolButton::clicked, this,
                guarded([this, button] { spdvslistClick(button); }));
    cmbSearch->installEventFilter(this);
    txtPos->installEventFilter(this);
}

void TPDB::createControls(QWidget *panel)
{
    const QPalette fieldPalette = fieldColours(palette());

    // Search method.
    place(new TShape(TShape::Kind::Rectangle, Qt::gray, QColor(), panel), "Shape1", 16, 16, 129, 73);
    placeText(new QLabel(QStringLiteral("検索方法（行順）"), panel), "Label1", 40, 32);
    cmbSearch = place(new QComboBox(panel), "cmbSearch", 40, 52, 81, 20);
    cmbSearch->addItems({QString(), QStringLiteral("#"), QStringLiteral("ア"), QStringLiteral("カ"),
                         QStringLiteral("サ"), QStringLiteral("タ"), QStringLiteral("ナ"),
                         QStringLiteral("ハ"), QStringLiteral("マ"), QStringLiteral("ヤ"),
                         QStringLiteral("ラ"), QStringLiteral("ワ"), QStringLiteral("ALL")});
    cmbSearch->setCurrentText(QStringLiteral("ア"));
    cmbSearch->setPalette(fieldPalette);

    // Search condition, in smaller type.
    place(new TShape(TShape::Kind::Rectangle, Qt::gray, QColor(), panel), "Shape2", 16, 96, 129, 113);
    const QFont small = uiFont(11);
    chkPos = place(new QCheckBox(QStringLiteral("検索条件を付ける"), panel), "chkPos", 24, 109, 113, 17);
    txtPos = place(new QLineEdit(panel), "txtPos", 24, 128, 113, 20);
    auto *contains = new QLabel(QStringLiteral("の文字列を含む"), panel);
    pnlPos = place(new TLabel(QStringLiteral("OK"), panel), "pnlPos", 40, 176, 81, 17);
    for (QWidget *w : std::initializer_list<QWidget *>{chkPos, txtPos, contains, pnlPos})
        w->setFont(small);
    chkPos->setPalette(fieldPalette);
    txtPos->setPalette(fieldPalette);
    placeText(contains, "Label2", 64, 152);
    pnlPos->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlPos->setAlignment(Qt::AlignCenter);
    pnlPos->setCursor(Qt::PointingHandCursor);

    // Display style: two buttons, exactly one pressed.
    place(new TShape(TShape::Kind::Rectangle, Qt::gray, QColor(), panel), "Shape3", 16, 216, 129, 81);
    placeText(new QLabel(QStringLiteral("表示形式"), panel), "Label3", 56, 232);
    spdvslist = place(new QToolButton(panel), "spdvslist", 32, 256, 49, 22);
    spdvslist->setText(QStringLiteral("ﾘｽﾄ"));
    spdvsicon = place(new QToolButton(panel), "spdvsicon", 82, 256, 49, 22);
    spdvsicon->setText(QStringLiteral("ｱｲｺﾝ"));
    auto *group = new QButtonGroup(this);
    group->setObjectName(QStringLiteral("ViewStyle"));
    for (QToolButton *button : {spdvslist, spdvsicon}) {
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setPalette(fieldPalette);
        button->setAutoFillBackground(true);
        group->addButton(button);
    }
    spdvsicon->setChecked(true);
}

void TPDB::setListView(bool list)
{
    // Every property is set for both views: QListView remembers properties
    // set explicitly across a change of its view mode.
    lsDB->setViewMode(list ? QListView::ListMode : QListView::IconMode);
    lsDB->setMovement(QListView::Static);
    lsDB->setFlow(list ? QListView::TopToBottom : QListView::LeftToRight);
    lsDB->setWrapping(true);
    lsDB->setResizeMode(QListView::Adjust);
    lsDB->setWordWrap(!list);
    lsDB->setGridSize(list ? QSize() : kIconCell);
}

void TPDB::applyFilter(const QString &filter)
{
    if (onFilter)
        onFilter(filter);
}

void TPDB::cmbSearchChange()
{
    applyFilter(cmbSearch->currentText());
}

void TPDB::cmbSearchKeyPress(QChar &Key)
{
    Key = QChar();
}

void TPDB::pnlPosClick()
{
    applyFilter(txtPos->text().toLower());
    if (Items->rowCount() == 0)
        showNotice(QStringLiteral("検索条件に一致するものがありませんでした。"), this);
}

void TPDB::txtPosKeyPress(QChar &Key)
{
    if (Key != QChar(u'\r'))
        return;
    Key = QChar();
    pnlPosClick();
}

void TPDB::spdvslistClick(QObject *Sender)
{
    setListView(Sender->objectName() == QStringLiteral("spdvslist"));
}

bool TPDB::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || (watched != cmbSearch && watched != txtPos))
        return TDialog::eventFilter(watched, event);
    QChar key = typedCharacter(*static_cast<QKeyEvent *>(event));
    if (key.isNull())
        return false;
    guarded([&] {
        if (watched == cmbSearch)
            cmbSearchKeyPress(key);
        else
            txtPosKeyPress(key);
    })();
    return key.isNull();
}
