/*
 * Builds the settings dialog at fixed positions: two editable display-time combos, three text
 * fields, and OK, Cancel and Help buttons. The dialog filters key presses on both combos and their
 * line edits; eventFilter drops any typed character that acceptsCharacter rejects, keeping the
 * time fields to digits. settings() and setSettings() read and write the five fields directly. OK
 * emits saveRequested for a receiver to save and close, Cancel rejects, and Help emits
 * helpRequested with the game-settings topic.
 */
#include "frmSetting.h"

#include "core/HelpFile.h"
#include "platform/ErrorDisplay.h"
#include "platform/Picture.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include <optional>

namespace {

// These are the preset times offered in both combos, in milliseconds as the labels say. A typed
// value does not have to be one of them.
const QStringList kDisplayTimes = {"250",  "500",  "750",  "1000", "1500", "2000",
                                   "2500", "3000", "3500", "4000", "4500", "5000"};

// A title that sits on a group's top border, hiding the line behind it.
void groupTitle(QWidget *parent, const QString &text, int left, int top)
{
    QLabel *title = placeLabel(parent, text, left, top);
    title->setAutoFillBackground(true);
}

// The character a key press types into a field. Keys that type nothing
// (Delete, the arrows) and Tab, which moves the focus, have none.
std::optional<QChar> typedCharacter(const QKeyEvent *event)
{
    switch (event->key()) {
    // Backspace is turned into character 8 so that acceptsCharacter can judge it like any typed
    // character.
    case Qt::Key_Backspace: return QChar(8);
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return std::nullopt;
    default: break;
    }
    if (event->text().isEmpty())
        return std::nullopt;
    // Only the first character of the key's text is judged; for example, a key press whose text is
    // "5" yields '5'.
    return event->text().front();
}

} // namespace

TSetting::TSetting(QWidget *parent) : TDialog(parent)
{
    setDesign("Setting", QStringLiteral("ｾｯﾃｨﾝｸﾞ"), 508, 261);

    place(new TShape(TShape::Kind::Rectangle, Qt::gray, QColor(), this), "Shape1", 16, 16, 369, 233);
    place(new TShape(TShape::Kind::Rectangle, Qt::gray, QColor(), this), "Shape2", 32, 32, 337, 89);
    place(new TShape(TShape::Kind::Rectangle, Qt::gray, QColor(), this), "Shape3", 32, 136, 337, 98);
    groupTitle(this, QStringLiteral(" ﾀｲﾑｾｯﾃｨﾝｸﾞ "), 40, 28);
    groupTitle(this, QStringLiteral(" ｲﾝﾀｰﾈｯﾄﾗﾝｷﾝｸﾞ "), 40, 131);

    auto *picture = place(new TImage(this), "Image1", 48, 56, 64, 41);
    picture->setPixmap(artworkPixmap(QStringLiteral("setting")));
    // Labels and fields sit a little further apart than designed, so the
    // longer label fits the available Japanese fonts.
    placeLabel(this, QStringLiteral("・不正解時の表示時間（ms）"), 116, 56);
    placeLabel(this, QStringLiteral("・正解時の表示時間（ms）"), 116, 88);
    cmbError = place(new QComboBox(this), "cmbError", 280, 52, 81, 20);
    cmbCorrect = place(new QComboBox(this), "cmbCorrect", 280, 84, 81, 20);
    for (QComboBox *combo : {cmbError, cmbCorrect}) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr); // typed digits stay as typed
        combo->addItems(kDisplayTimes);
        // The fields take digits only; an input method would bypass the key filter.
        combo->setAttribute(Qt::WA_InputMethodEnabled, false);
        combo->lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
        keepOnOneLine(combo->lineEdit()); // a paste bypasses the key filter
        // Filtering both the combo and its line edit catches key presses whichever of the two
        // receives them.
        combo->installEventFilter(this);
        combo->lineEdit()->installEventFilter(this);
    }

    placeLabel(this, QStringLiteral("・ﾊﾝﾄﾞﾙﾈｰﾑ"), 48, 154);
    placeLabel(this, QStringLiteral("・ﾒｰﾙｱﾄﾞﾚｽ"), 48, 178);
    placeLabel(this, QStringLiteral("・ﾎｰﾑﾍﾟｰｼﾞｱﾄﾞﾚｽ"), 48, 202);
    txtHN = darkLineEdit(this, "txtHN", 160, 151, 193, 20);
    txtMail = darkLineEdit(this, "txtMail", 160, 175, 193, 20);
    txtURL = darkLineEdit(this, "txtURL", 160, 199, 193, 20);
    // The fields start with a default-constructed GameSettings until the owner calls setSettings.
    setSettings(GameSettings());

    setTabOrder(cmbError, cmbCorrect);
    setTabOrder(cmbCorrect, txtHN);
    setTabOrder(txtHN, txtMail);
    setTabOrder(txtMail, txtURL);

    btnOK = framedButton(this, "btnOK", QStringLiteral("&OK"), 408, 32, 81, 22, Qt::PointingHandCursor);
    btnCancel = framedButton(this, "btnCancel", QStringLiteral("&Cancel"), 408, 64, 81, 22, Qt::PointingHandCursor);
    btnHelp = framedButton(this, "btnHelp", QStringLiteral("&Help"), 408, 208, 81, 22, Qt::WhatsThisCursor);
    connect(btnOK, &QPushButton::clicked, this, guarded([this] { btnOKClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, guarded([this] { btnCancelClick(); }));
    connect(btnHelp, &QPushButton::clicked, this, guarded([this] { btnHelpClick(); }));
}

GameSettings TSetting::settings() const
{
    // The times are returned as typed, with no check that they read as numbers.
    return {cmbError->currentText(), cmbCorrect->currentText(), txtHN->text(), txtMail->text(), txtURL->text()};
}

void TSetting::setSettings(const GameSettings &settings)
{
    cmbError->setEditText(settings.wrongDisplayTime);
    cmbCorrect->setEditText(settings.rightDisplayTime);
    txtHN->setText(settings.handleName);
    txtMail->setText(settings.mail);
    txtURL->setText(settings.url);
}

void TSetting::btnOKClick()
{
    emit saveRequested();
}

void TSetting::btnCancelClick()
{
    reject();
}

void TSetting::btnHelpClick()
{
    emit helpRequested(helptopic::kGameSettings);
}

bool TSetting::acceptsCharacter(const QObject *field, QChar c) const
{
    // Only ASCII 0 to 9 count as digits, so full-width digits are rejected.
    const bool digit = c >= u'0' && c <= u'9';
    // The combo and its line edit both count as the wrong-answer field, since the filter may see
    // either one.
    if (field == cmbError || field == cmbError->lineEdit())
        return digit || c == QChar(8);
    return digit;
}

bool TSetting::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const std::optional<QChar> c = typedCharacter(static_cast<QKeyEvent *>(event));
        // Keys with no typed character, such as Delete, the arrows and Tab, fall through
        // unfiltered.
        if (c && !acceptsCharacter(watched, *c))
            return true; // dropped: the text does not change
    }
    return TDialog::eventFilter(watched, event);
}
