#pragma once

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QPalette>
#include <QWidget>

class QLineEdit;
class QPushButton;

// Toolkit equivalents of the original window controls: a text and a picture
// that can be clicked, a drawn shape and a raised bevel line.

// A text that can be clicked. On a button release `clicked` comes first
// (left button, inside it), then `released` (any button), so a click action
// runs before a release action. The release that ends a double-click is no
// click, so a double-click acts once. A disabled one reacts to neither.
class TLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TLabel(const QString &text = QString(), QWidget *parent = nullptr);

signals:
    void clicked();
    void released(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_doubleClick = false;
};

// A picture, centred in its box, that can be clicked like a TLabel.
class TImage : public TLabel
{
    Q_OBJECT
public:
    explicit TImage(QWidget *parent = nullptr);
};

// A rectangle or a circle with a one-pixel pen, drawn below its siblings.
class TShape : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Rectangle, Circle };
    TShape(Kind kind, QColor pen, QColor brush, QWidget *parent = nullptr);

signals:
    void released(Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Kind m_kind;
    QColor m_pen;
    QColor m_brush;
};

// A raised line along one edge of its box, or a raised frame.
class TBevel : public QWidget
{
    Q_OBJECT
public:
    enum class Edge { Right, Bottom, Box };
    explicit TBevel(Edge edge, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Edge m_edge;
};

// White text on black, the program's look.
QPalette blackPalette();

// Places `widget` at the design's pixel position and names it.
template <typename W> W *place(W *widget, const char *name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// Places a text at the design's position, sized to its content (set its font
// first), and names it.
template <typename W> W *placeText(W *widget, const char *name, int left, int top)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->move(left, top);
    widget->adjustSize();
    return widget;
}

// Keeps a one-line field on one line: a CR, LF or TAB typed or pasted into it
// becomes a space as it is edited, so no field can split a line of a file.
void keepOnOneLine(QLineEdit *edit);

// Text for a tool tip that shows as written, even when it looks like markup.
QString plainToolTip(const QString &text);

// A one-line edit on the black theme: white text in a grey frame, so the
// player sees where to type. It keeps its text on one line.
QLineEdit *darkLineEdit(QWidget *parent, const char *name, int left, int top, int width, int height);

// A label with its text at the design's position, sized to the text.
QLabel *placeLabel(QWidget *parent, const QString &text, int left, int top, const char *name = "");

// A flat push button in a white frame, as the dialogs draw their buttons. It
// takes no focus and is never a default button, so only a click or its
// accelerator presses it.
QPushButton *framedButton(QWidget *parent, const char *name, const QString &caption, int left, int top, int width,
                          int height, Qt::CursorShape cursor);

// The base of every dialog (docs/dialogs.md): only its buttons and its close
// box close it; Esc does not reject it unless the dialog says so.
class TDialog : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;

protected:
    // Names the dialog and gives it its caption, its fixed client size and
    // the program's look: the 12-pixel UI font, white on black.
    void setDesign(const char *name, const QString &caption, int width, int height);
    // The same for a window its layout sizes, which the player may resize.
    void setDesign(const char *name, const QString &caption);
    // Esc rejects the dialog: for a window that only shows something, where
    // closing it loses nothing.
    void setClosesOnEscape(bool closes) { m_closesOnEscape = closes; }

    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_closesOnEscape = false;
};
