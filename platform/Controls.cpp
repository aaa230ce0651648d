/*
 * Builds the program's black-themed controls and placement helpers: clickable labels and images,
 * drawn shapes and bevels, framed buttons, one-line edits and a dialog base that ignores Esc
 * unless told otherwise. The placement helpers name each widget and set its pixel geometry or size
 * it to its text. TLabel keeps a flag across press, double-click and release so that the release
 * ending a double-click emits no clicked.
 */
#include "Controls.h"

#include "Fonts.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>
#include <QValidator>

#include <utility>

TLabel::TLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {}

void TLabel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // A new press clears the flag, so only the release right after a double-click is skipped.
    m_doubleClick = false;
}

void TLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    // Qt delivers press, release, double-click, release; the flag set here makes that second
    // release no click.
    m_doubleClick = event->button() == Qt::LeftButton;
}

void TLabel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const Qt::MouseButton button = event->button();
    // std::exchange reads and clears the flag in one step; the contains check drops a press that
    // was dragged off the label before release.
    if (button == Qt::LeftButton && !std::exchange(m_doubleClick, false)
        && rect().contains(event->position().toPoint()))
        emit clicked();
    emit released(button);
}

TImage::TImage(QWidget *parent) : TLabel(QString(), parent)
{
    setAlignment(Qt::AlignCenter);
}

TShape::TShape(Kind kind, QColor pen, QColor brush, QWidget *parent)
    : QWidget(parent),
      m_kind(kind),
      m_pen(pen),
      m_brush(brush)
{}

void TShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Only circles are antialiased, so rectangle edges stay crisp on whole pixels.
    painter.setRenderHint(QPainter::Antialiasing, m_kind == Kind::Circle);
    painter.setPen(m_pen);
    // An invalid brush colour, as framedButton passes, draws an outline only.
    painter.setBrush(m_brush.isValid() ? QBrush(m_brush) : QBrush(Qt::NoBrush));
    // The half-pixel inset puts the one-pixel pen on pixel centres inside the widget: a 10 x 10
    // widget draws a box from 0.5 to 9.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_kind == Kind::Circle)
        painter.drawEllipse(box);
    else
        painter.drawRect(box);
}

void TShape::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    emit released(event->button());
}

TBevel::TBevel(Edge edge, QWidget *parent) : QWidget(parent), m_edge(edge)
{
    // Clicks pass through to the controls under the bevel.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor light(0xA0, 0xA0, 0xA0);
    const QColor dark(0x40, 0x40, 0x40);
    // r and b are the last pixel column and row; Right and Bottom draw dark one pixel in and light
    // on the edge, while Box draws light top-left and dark bottom-right.
    const int r = width() - 1;
    const int b = height() - 1;
    switch (m_edge) {
    case Edge::Right:
        painter.setPen(dark);
        painter.drawLine(r - 1, 0, r - 1, b);
        painter.setPen(light);
        painter.drawLine(r, 0, r, b);
        break;
    case Edge::Bottom:
        painter.setPen(dark);
        painter.drawLine(0, b - 1, r, b - 1);
        painter.setPen(light);
        painter.drawLine(0, b, r, b);
        break;
    case Edge::Box:
        painter.setPen(light);
        painter.drawLine(0, 0, r, 0);
        painter.drawLine(0, 0, 0, b);
        painter.setPen(dark);
        painter.drawLine(r, 0, r, b);
        painter.drawLine(0, b, r, b);
        break;
    }
}

QPalette blackPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::Button, Qt::black);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::ButtonText, Qt::white);
    return p;
}

QLabel *placeLabel(QWidget *parent, const QString &text, int left, int top, const char *name)
{
    return placeText(new QLabel(text, parent), name, left, top);
}

QPushButton *framedButton(QWidget *parent, const char *name, const QString &caption, int left, int top, int width,
                          int height, Qt::CursorShape cursor)
{
    const QByteArray frameName = QByteArray(name) + "Frame";
    // The frame is one pixel larger on every side: with left 10 and width 80 it spans pixels 9 to
    // 90. It is created before the button, so the button paints above it.
    place(new TShape(TShape::Kind::Rectangle, Qt::white, QColor(), parent), frameName.constData(), left - 1, top - 1,
          width + 2, height + 2);
    auto *button = place(new QPushButton(caption, parent), name, left, top, width, height);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(cursor);
    return button;
}

void TDialog::setDesign(const char *name, const QString &caption, int width, int height)
{
    setDesign(name, caption);
    setFixedSize(width, height);
}

void TDialog::setDesign(const char *name, const QString &caption)
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
    setFont(uiFont(12));
    setPalette(blackPalette());
    setAutoFillBackground(true);
}

void TDialog::keyPressEvent(QKeyEvent *event)
{
    // Ignoring Esc stops QDialog::keyPressEvent from rejecting the dialog.
    if (event->key() == Qt::Key_Escape && !m_closesOnEscape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

namespace {

// A validator may change the text it is given; the field then takes the
// changed text, with the cursor where it was.
class OneLineValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &) const override
    {
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            // Each character is replaced in place, keeping the length, so the cursor position
            // stays valid. Returning Acceptable means no text is ever refused.
            if (c == u'\r' || c == u'\n' || c == u'\t')
                input[i] = u' ';
        }
        return Acceptable;
    }
};

} // namespace

void keepOnOneLine(QLineEdit *edit)
{
    // The validator's parent is the edit, so it is deleted with it.
    edit->setValidator(new OneLineValidator(edit));
}

QString plainToolTip(const QString &text)
{
    // Converting escapes markup characters, and no-wrap keeps each line as written.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

QLineEdit *darkLineEdit(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    auto *edit = place(new QLineEdit(parent), name, left, top, width, height);
    keepOnOneLine(edit);
    edit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid gray; background: black; color: white; }"));
    return edit;
}
