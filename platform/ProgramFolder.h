#pragma once

#include <QString>

// The program's own folder, ending in "/": every data file and the perfume
// folder are addressed relative to it.
QString programFolder();

// Points the program at another folder (tests, benchmarks); empty restores it.
void setProgramFolder(const QString &folder);
