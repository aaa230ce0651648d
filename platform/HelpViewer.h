#pragma once

#include <QString>

#include <functional>

class QWidget;

// Shows the topic of a context number from a help file (core/HelpFile.h) in
// a help window of the program's own. The window is modal to the program but
// the call returns at once, so the game's timers run on. A file or topic
// that cannot be shown is said inside the help window.
void showHelpTopic(const QString &helpFile, int context, QWidget *owner = nullptr);

using HelpViewer = std::function<void(const QString &helpFile, int context)>;

// Replaces the help window (tests); an empty function restores it.
void setHelpViewer(HelpViewer viewer);
