#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The program's own folder, ending in "/".
QString programFolder();

// Points the program at another folder (tests, benchmarks); empty restores it.
void setProgramFolder(const QString &folder);

// Where the program keeps its files.
//
// A portable folder, one holding the marker file kPortableMarker beside the
// program (the build tree's AppDir is one), keeps everything beside the
// program. An installed copy keeps the player's files (setting.dat, log.dat,
// _temp.dat, ...) in the user's data folder and reads the catalogue from the
// user's perfume/ there when that folder exists, else from the installed
// share/nirvelle/perfume; the help file is installed beside that catalogue.
inline const QString kPortableMarker = QStringLiteral("nirvelle.portable");

struct DataFolders
{
    bool portable = true;
    QString player; // ends in "/"
    QString catalogue; // the perfume folder
    QString helpFile;
    // What the player should be told: a folder that cannot be created or
    // written, a catalogue that is missing or not a folder.
    QStringList problems;
    // False when the player's folder cannot be made or written: nothing is
    // saved in this run (the player was told at start-up).
    bool savable = true;
};

// The user's data folder of an installed copy by the XDG rules: an absolute
// $XDG_DATA_HOME, else $HOME/.local/share (a relative XDG_DATA_HOME is
// ignored), then "nirvelle/". Empty, with `problem` saying why and where the
// folder would be, when HOME is needed and is unset, empty, relative or the
// root folder: nothing is then made at the root or below the current folder.
QString userDataFolder(QString *problem);

// Works the folders out once per program folder; the user's data folder is
// created on the way when the copy is installed.
const DataFolders &dataFolders();

// Shortcuts into dataFolders().
QString playerFolder();
QString catalogueFolder();
QString helpFilePath();

// Shows each of dataFolders().problems as a warning; the game goes on.
void reportDataFolderProblems(QWidget *parent);

// Makes this copy the one that uses the player's folder, so two copies never
// overwrite each other's settings and records. When another running copy
// holds it, says so and returns false: the program then ends without
// reading or writing anything there. Otherwise removes what saves of a
// crashed copy left behind and returns true (also when no lock can be made
// in a folder that cannot be written: nothing is saved there anyway). The
// folder stays held until the program ends.
bool holdPlayerFolder(QWidget *parent);
