#pragma once

#include <QElapsedTimer>
#include <QString>

#include <vector>

// Helpers shared by the benchmarks.
namespace bench {

// Before the QApplication of a benchmark with windows: every line printed as
// it is measured, and the offscreen platform unless another is asked for.
void prepareWindowedRun();

// Fills `folder` with `count` tiny pictures (16 x 16), half icons and half
// bitmaps, named "Perfume 000001.ico", ... Each is a file of its own.
void writeCatalogue(const QString &folder, int count);

// The same, but every name a hard link to one of two files: the catalogue
// is there in a moment and takes no room, for benchmarks that only list it
// or open a few of its pictures.
void linkCatalogue(const QString &folder, int count);

// Makes `folder` a portable program folder (its marker file) and points
// the program at it, so the player's files and perfume/ are read there.
void usePortableFolder(const QString &folder);

// Drops the files of `folder` from the page cache: the whole cache when
// this process may (root), else each file's pages. Returns how it was done.
QString dropFromPageCache(const QString &folder);

// The process's peak resident memory so far (VmHWM), in KiB.
long peakMemoryKiB();

// Milliseconds on `clock` since it was started.
double msSince(const QElapsedTimer &clock);

// The median of a non-empty set of measurements.
double median(std::vector<double> values);

// One side of a goal: what was measured, its value and its unit.
struct Figure
{
    const char *name;
    double value;
    const char *unit = "ms";
};

// Prints a goal line in the one format every benchmark uses,
//   what: A vs B = ratio (goal ≤ x) met|NOT met
// where ratio = A / B and A is ours, B the floor or the limit it is held
// to. Returns whether the goal is met.
bool printGoal(const char *what, const Figure &a, const Figure &b, double goal);

} // namespace bench
