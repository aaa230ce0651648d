#include "frmDB.h"

#include "PerfumeItems.h"

#include "platform/Controls.h"
#include "platform/ErrorDisplay.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QResizeEvent>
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
// The list view's cell: a picture and a caption cut to fit. One size for
// every item, so laying out the list takes the same short time per item.
constexpr QSize kListCell(220, 34);

// Rows a new listing places at once. The first batch covers a whole screen,
// even maximised, so it is painted straight away; the rest of a large
// catalogue is placed batch by batch between other events, never holding
// them up.
constexpr int kLayoutBatch = 1000;

// How many unreadable files the note names before it only counts the rest.
constexpr int kBrokenNamed = 5;

// Every item is one cell of a fixed size: in the icon view a grid cell with
// the caption just below the picture, wrapped and cut inside the cell; in
// the list view a picture with its caption beside it. So the view never
// measures captions, however many there are. Both views are laid out as
// QListView's plain list (the icon view flowing left to right in rows):
// its icon mode keeps a placement tree that costs several times as much
// to build for a large catalogue.
class PerfumeCells : public QStyledItemDelegate
{
public:
    explicit PerfumeCells(QListView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        Q_UNUSED(option);
        Q_UNUSED(index);
        return iconView() ? m_view->gridSize() : kListCell;
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (iconView()) {
            option->decorationPosition = QStyleOptionViewItem::Top;
            option->decorationAlignment = Qt::AlignCenter;
            option->displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
        }
    }

private:
    bool iconView() const { return m_view->flow() == QListView::LeftToRight; }

    QListView *m_view;
};

// The list of perfumes. Its cells have a fixed size, so a picture that
// arrives needs only its cell drawn again, not the whole list laid out anew
// as QListView does for any change of an item.
class PerfumeList : public QListView
{
public:
    explicit PerfumeList(QWidget *parent) : QListView(parent) { setBatchSize(kLayoutBatch); }

    void doItemsLayout() override
    {
        // A list shown from its top (a new listing) is placed in batches. A
        // list scrolled elsewhere (a resize, the other view) is placed in
        // one go: placing it in batches would bring it back near the top.
        const bool atTop = verticalScrollBar()->value() == 0 && horizontalScrollBar()->value() == 0;
        setLayoutMode(atTop ? Batched : SinglePass);
        QListView::doItemsLayout();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // A scroll bar coming or going narrows or widens the viewport by its
        // width: while as many cells fit in a line, every cell keeps its
        // place and nothing needs placing again.
        if (cellsPerLine(event->size()) == cellsPerLine(event->oldSize()))
            QAbstractItemView::resizeEvent(event);
        else
            QListView::resizeEvent(event);
    }

    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) override
    {
        if (roles == QList<int>{Qt::DecorationRole})
            QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        else
            QListView::dataChanged(topLeft, bottomRight, roles);
    }

private:
    int cellsPerLine(QSize viewport) const
    {
        const QSize cell = gridSize().isValid() ? gridSize() : kListCell;
        return flow() == LeftToRight ? viewport.width() / cell.width() : viewport.height() / cell.height();
    }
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

TPDB::TPDB(QWidget *parent) : TDialog(parent)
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
    lsDB = new PerfumeList(this);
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
    lsDB->setMovement(QListView::Static);
    lsDB->setWrapping(true);
    lsDB->setResizeMode(QListView::Adjust);
    lsDB->setUniformItemSizes(true);
    setListView(false);
    Items->setShownRows(
        [this](int row) { return lsDB->viewport()->rect().intersects(lsDB->visualRect(Items->index(row))); });
    connect(Items, &TPerfumeItems::brokenEntriesChanged, this, &TPDB::showBroken);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(lsDB, 1);

    connect(cmbSearch, &QComboBox::activated, this, guarded([this] { cmbSearchChange(); }));
    connect(pnlPos, &TLabel::clicked, this, guarded([this] { pnlPosClick(); }));
    for (QToolButton *button : {spdvslist, spdvsicon})
        connect(button, &QToolButton::clicked, this, guarded([this, button] { spdvslistClick(button); }));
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
                         QStringLiteral("サ"), QStringLiteral("タ"), QStringLiteral("ナ"), QStringLiteral("ハ"),
                         QStringLiteral("マ"), QStringLiteral("ヤ"), QStringLiteral("ラ"), QStringLiteral("ワ"),
                         QStringLiteral("ALL")});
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

    // Below the groups: which pictures of the list cannot be read.
    lblBroken = place(new QLabel(panel), "lblBroken", 16, 304, 129, 72);
    lblBroken->setFont(small);
    lblBroken->setTextFormat(Qt::PlainText);
    lblBroken->setWordWrap(true);
    lblBroken->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblBroken->hide();
}

void TPDB::setListView(bool list)
{
    lsDB->setFlow(list ? QListView::TopToBottom : QListView::LeftToRight);
    lsDB->setWordWrap(!list);
    lsDB->setGridSize(list ? QSize() : kIconCell);
}

TPDB::SearchOptions TPDB::searchOptions() const
{
    return {chkPos->isChecked(), cmbSearch->currentText() == QLatin1String("ALL")};
}

void TPDB::showPerfumes(const QString &perfumeFolder, const QStringList &entries)
{
    Items->setEntries(perfumeFolder, entries);
}

int TPDB::itemCount() const
{
    return Items->rowCount();
}

void TPDB::showBroken(const QStringList &entries)
{
    QStringList named = entries.mid(0, kBrokenNamed);
    if (entries.size() > kBrokenNamed)
        named.append(QStringLiteral("ほか%1件").arg(entries.size() - kBrokenNamed));
    lblBroken->setText(QStringLiteral("画像を読み込めないファイル：") + named.join(QStringLiteral("、")));
    lblBroken->setVisible(!entries.isEmpty());
}

void TPDB::cmbSearchChange()
{
    emit filterRequested(cmbSearch->currentText());
}

void TPDB::cmbSearchKeyPress(QChar &Key)
{
    Key = QChar();
}

void TPDB::pnlPosClick()
{
    emit filterRequested(txtPos->text().toLower());
    if (itemCount() == 0)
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
