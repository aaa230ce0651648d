#pragma once

#include "platform/Controls.h"

#include <QString>

class QPixmap;

// The About dialog's own texts and addresses.
namespace about {
inline const QString kMakerName = QStringLiteral("Atelier Ciel");
inline const QString kMakerPage = QStringLiteral("http://www.example.com/atelier-ciel/");
inline const QString kMakerMail = QStringLiteral("nirvelle@example.com");
inline const QString kIconAuthor = QStringLiteral("Aoi Kisaragi");
inline const QString kIconAuthorPage = QStringLiteral("http://www.example.org/~kisaragi/");
inline const QString kIconCreditBefore = QStringLiteral("香水アイコンのデザインは");
inline const QString kIconCreditAfter = QStringLiteral("さんです。");
inline const QString kNotice = QStringLiteral("Freeware, no warranty.");
} // namespace about

// The About dialog: frameless, created for one showing. The release of any
// mouse button on its background, the perfume or a text closes it; the
// maker's link and the mail link keep it open.
class TAbout : public TDialog
{
    Q_OBJECT
public:
    explicit TAbout(QWidget *parent = nullptr);

    // The perfume shown beside the title, its name as the picture's tip.
    void setPerfume(const QPixmap &picture, const QString &name);

    // Closes the dialog with the result OK, whatever the button.
    void Shape1MouseUp();
    void Label3Click(); // the maker's web page
    void Label4Click(); // a mail to the maker
    void Label7Click(); // the icon author's web page

private:
    void createControls();
    void connectHandlers();

    TShape *Shape1;
    TImage *imgPerfume;
    TImage *Image1;
    TBevel *Bevel1;
    TBevel *Bevel2;
    TLabel *Label1;
    TLabel *Label2;
    TLabel *Label3;
    TLabel *Label4;
    TLabel *Label5;
    TLabel *Label6;
    TLabel *Label7;
    TLabel *Label8;
};
