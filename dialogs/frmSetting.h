#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;

// The settings dialog. It lives for the whole run; its five fields are the
// live settings that the game and the ranking dialog read.
class TSetting : public QDialog
{
    Q_OBJECT
public:
    explicit TSetting(QWidget *parent = nullptr);

    QComboBox *cmbError;
    QComboBox *cmbCorrect;
    QLineEdit *txtHN;
    QLineEdit *txtMail;
    QLineEdit *txtURL;
};
