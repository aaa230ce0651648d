#include "frmDB.h"

TPDB::TPDB(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PDB"));
    setWindowTitle(QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ"));
    resize(684, 409);
}
