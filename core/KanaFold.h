#pragma once

#include <QString>

// Folds a text for a search that does not mind kana or width: hiragana
// becomes katakana, half-width katakana becomes full-width (a half-width
// voiced or semi-voiced mark joins the kana before it), full-width ASCII
// becomes ASCII, and letters become lower case. Decomposed kana (a voiced
// mark written as a combining character) are composed first. The long
// vowel mark and the voiced marks keep their meaning: "ガ" and "カ" stay
// different.
QString foldKanaAndWidth(const QString &text);
