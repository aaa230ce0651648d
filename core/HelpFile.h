#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// perfume.hlp, the program's own help format: UTF-8 text in which a line
//   @topic <context number> <title>
// starts a topic; the lines up to the next such line are its text. Lines
// before the first topic are notes for the file's editor and are not shown.
struct HelpTopic
{
    int context = 0;
    QString title;
    QString text; // without leading and trailing blank lines

    friend bool operator==(const HelpTopic &, const HelpTopic &) = default;
};

// The topics the program opens, by context number: each is one place that
// names it, for the dialogs and the boxes that offer help.
namespace helptopic {
inline constexpr int kPlaying = 1; // how to play: the boxes asked during a game
inline constexpr int kRanking = 4; // the ranking dialog
inline constexpr int kGameSettings = 5; // the settings dialog
} // namespace helptopic

// Every topic of the file in file order; a line that looks like a topic line
// but has no number is ordinary text.
QList<HelpTopic> parseHelpFile(const QByteArray &bytes);
