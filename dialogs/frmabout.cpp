/*
 * Builds a frameless about box of fixed-position labels, images and bevel lines laid over a
 * rectangle the size of the dialog. Releasing the mouse on the rectangle, the perfume picture or
 * most labels calls Shape1MouseUp, which ends the dialog as accepted. Label3, Label4 and Label7
 * open the maker's page, the mail address and the icon author's page through openAddress. Label7
 * is also among the closers. setPerfume lets the owner put a picture and its name in the corner
 * image.
 */
#include "frmabout.h"

#include "platform/Controls.h"
#include "platform/ErrorDisplay.h"
#include "platform/Fonts.h"
#include "platform/Picture.h"
#include "platform/ShellOpen.h"

namespace {

TLabel *text(QWidget *parent, const char *name, const QString &caption, int left, int top, const QFont &font)
{
    auto *label = new TLabel(caption, parent);
    label->setFont(font);
    return placeText(label, name, left, top);
}

void makeLink(TLabel *label, const QString &hint = QString())
{
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(128, 128, 192));
    label->setPalette(palette);
    label->setCursor(Qt::PointingHandCursor);
    // An empty hint leaves the label without a tooltip, as for Label7.
    label->setToolTip(hint);
}

} // namespace

TAbout::TAbout(QWidget *parent) : TDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setDesign("About", QStringLiteral("このｿﾌﾄについて"), 321, 210);
    setFont(latinFont(11));
    // Any click closes it; Esc does as well.
    setClosesOnEscape(true);
    createControls();
    connectHandlers();
}

void TAbout::createControls()
{
    // Created first and covering the whole 321 by 210 dialog, so later sibling widgets sit above
    // it and it receives clicks on empty space.
    Shape1 = place(new TShape(TShape::Kind::Rectangle, Qt::white, Qt::black, this), "Shape1", 0, 0, 321, 210);
    imgPerfume = place(new TImage(this), "imgPerfume", 40, 24, 33, 33);
    imgPerfume->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgPerfume->setCursor(Qt::PointingHandCursor);
    Image1 = place(new TImage(this), "Image1", 88, 26, 128, 27);
    Image1->setPixmap(artworkPixmap(QStringLiteral("title")));
    Bevel1 = place(new TBevel(TBevel::Edge::Bottom, this), "Bevel1", 24, 56, 281, 17);
    Bevel2 = place(new TBevel(TBevel::Edge::Bottom, this), "Bevel2", 24, 144, 281, 17);
    // The lines take their clicks themselves, so they do not close the dialog.
    for (TBevel *bevel : {Bevel1, Bevel2})
        bevel->setAttribute(Qt::WA_TransparentForMouseEvents, false);

    const QFont latin = latinFont(11);
    const QFont gothic = uiFont(11);
    Label5 = text(this, "Label5", QStringLiteral("This software is such a thing that memorizes perfume.  "), 34, 80,
                  latin);
    Label6 = text(this, "Label6", QStringLiteral("このソフトは香水の暗記を目的としたものです。"), 33, 99, gothic);
    Label1 = text(this, "Label1", about::kIconCreditBefore, 33, 131, gothic);
    Label7 = text(this, "Label7", about::kIconAuthor, 169, 131, gothic);
    makeLink(Label7);
    Label8 = text(this, "Label8", about::kIconCreditAfter, 249, 131, gothic);
    Label2 = text(this, "Label2", about::kNotice, 120, 168, latin);
    Label3 = text(this, "Label3", about::kMakerName, 232, 168, latin);
    // The label is widened to 70 pixels and right-aligned, so its text ends at x 302 whatever its
    // length.
    Label3->setGeometry(232, 168, 70, Label3->height());
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    makeLink(Label3, QStringLiteral("製作元のページへジャンプします。"));
    Label4 = text(this, "Label4", QStringLiteral("mailto : ") + about::kMakerMail, 152, 184, latin);
    makeLink(Label4, QStringLiteral("メールを送ります。感想など頂けると作者も喜んだりします（＾＾）。"));
}

void TAbout::connectHandlers()
{
    connect(Shape1, &TShape::released, this, guarded([this] { Shape1MouseUp(); }));
    // The static_cast gives the initializer list a single element type for the TImage. Label3 and
    // Label4 are left out, so releasing on them does not close the dialog.
    for (TLabel *closer : {static_cast<TLabel *>(imgPerfume), Label1, Label2, Label5, Label6, Label7, Label8})
        connect(closer, &TLabel::released, this, guarded([this] { Shape1MouseUp(); }));
    connect(Label3, &TLabel::clicked, this, guarded([this] { Label3Click(); }));
    connect(Label4, &TLabel::clicked, this, guarded([this] { Label4Click(); }));
    connect(Label7, &TLabel::clicked, this, guarded([this] { Label7Click(); }));
}

void TAbout::setPerfume(const QPixmap &picture, const QString &name)
{
    imgPerfume->setPixmap(picture);
    imgPerfume->setToolTip(plainToolTip(name)); // a file name, shown as written
}

void TAbout::Shape1MouseUp()
{
    // Every closer ends with the same Accepted result, so the caller cannot tell which one was
    // clicked.
    done(QDialog::Accepted);
}

void TAbout::Label3Click()
{
    openAddress(about::kMakerPage, this);
}

void TAbout::Label4Click()
{
    // The label shows "mailto : " with spaces, so the address is built again here without them.
    openAddress(QStringLiteral("mailto:") + about::kMakerMail, this);
}

void TAbout::Label7Click()
{
    openAddress(about::kIconAuthorPage, this);
}
