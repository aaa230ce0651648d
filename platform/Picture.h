#pragma once

#include <QImage>
#include <QString>

// Loads a perfume picture from the perfume folder, read as an icon or a
// bitmap by its extension. A bitmap's bottom-left colour becomes
// transparent. Throws Exception with a clear text when the file cannot be
// read or is not a picture of that kind.
QImage loadPerfumePicture(const QString &perfumeFolder, const QString &entry);
