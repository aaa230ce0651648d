#pragma once

#include <QDialog>

// The perfume database browser. It lives for the whole run and keeps its
// list, search text and view style between showings.
class TPDB : public QDialog
{
    Q_OBJECT
public:
    explicit TPDB(QWidget *parent = nullptr);
};
