#pragma once
// The local counterpart of the download server's version file: one line with
// the program's FileVersion, in <folder>/install/<program>_vn.txt.

#include <QString>

// Path of the file below `folder` (the current folder when the option is used).
QString LocalVersionFilePath(const QString& folder, const QString& programBaseName);

// Creates the install folder when missing and writes the file atomically.
// On failure `error` receives "Error: failed to create version file " + path.
bool WriteLocalVersionFile(const QString& path, const QString& fileVersion, QString* error);
