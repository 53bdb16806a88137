#include "ProgramVersion.h"

namespace ProgramVersion {

QString productName() { return QStringLiteral("Tessaro"); }

QString productVersion()
{
    return QStringLiteral("%1.%2").arg(TESSARO_VERSION_MAJOR).arg(TESSARO_VERSION_MINOR, 2, 10, QLatin1Char('0'));
}

QString fileVersion() { return productVersion() + QStringLiteral(".%1.0").arg(TESSARO_VERSION_PATCH); }

QString fileDescription() { return QStringLiteral("Configuration software for TORVE UHF readers"); }

QString legalCopyright() { return QStringLiteral("Copyright \u00A9 TORVE. All rights reserved."); }

QString companyName() { return QStringLiteral("TORVE"); }

// Reserved example domain until the maker's real site is configured.
QString websiteAddress() { return QStringLiteral("https://www.torve.example"); }

QString programBaseName() { return productName(); }

} // namespace ProgramVersion

int ProductVersionNumber(const QString& productVersion)
{
    QString digits = productVersion;
    digits.remove(QLatin1Char('.'));
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? value : 0;
}

int ProductVersionNumber() { return ProductVersionNumber(ProgramVersion::productVersion()); }
