#pragma once
// The program's version strings (what a Windows build keeps in its version
// resource), shared by the caption, the about box, the local version file,
// the update check and the backup file.

#include <QString>

namespace ProgramVersion {

QString productName();      // "Tessaro"
QString productVersion();   // "1.00": major.minor, two minor digits
QString fileVersion();      // "1.00.0.0"
QString fileDescription();  // "Configuration software for TORVE UHF readers"
QString legalCopyright();
QString companyName();      // "TORVE", also the settings folder's company part
QString websiteAddress();   // opened from the about box
// Program file's name without extension, as the download server spells it.
QString programBaseName();  // "Tessaro"

} // namespace ProgramVersion

// The ProductVersion text with every "." removed, read as an integer; 0 when
// that is not a number ("3.63" gives 363).
int ProductVersionNumber(const QString& productVersion);
int ProductVersionNumber();
