#include "frmSetting.h"

#include "platform/Controls.h"

#include <QComboBox>
#include <QLineEdit>

TSetting::TSetting(QWidget *parent)
    : QDialog(parent),
      cmbError(place(new QComboBox(this), "cmbError", 272, 52, 81, 20)),
      cmbCorrect(place(new QComboBox(this), "cmbCorrect", 272, 84, 81, 20)),
      txtHN(place(new QLineEdit(this), "txtHN", 160, 151, 193, 20)),
      txtMail(place(new QLineEdit(this), "txtMail", 160, 175, 193, 20)),
      txtURL(place(new QLineEdit(this), "txtURL", 160, 199, 193, 20))
{
    setObjectName(QStringLiteral("Setting"));
    setWindowTitle(QStringLiteral("ｾｯﾃｨﾝｸﾞ"));
    for (QComboBox *combo : {cmbError, cmbCorrect})
        combo->setEditable(true);
    cmbError->setEditText(QStringLiteral("3000"));
    cmbCorrect->setEditText(QStringLiteral("1000"));
}
