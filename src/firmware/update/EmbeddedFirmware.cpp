#include "EmbeddedFirmware.h"

#include "UTools.h"

#include <QFile>
#include <QHash>

// Resources of a static library are registered by hand, once, before use.
static void initFirmwareResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(firmware_images);
        return true;
    }();
    (void)done;
}

namespace {
QString resourcePath(const QString& name) { return QStringLiteral(":/firmware/") + name; }
} // namespace

QString EmbeddedImage::itemText() const { return description + QLatin1Char(' ') + VersionText(version); }

QString FirmwareResourceString(int id)
{
    static const QHash<int, QString> table{
        {101, QStringLiteral("0x0300")},
        {102, QStringLiteral("Standard firmware")},
        {111, QStringLiteral("0x0300")},
        {112, QStringLiteral("OSDP firmware")},
        {201, QStringLiteral("0x0330")},
        {202, QStringLiteral("Standard firmware")},
        {211, QStringLiteral("0x0330")},
        {212, QStringLiteral("OSDP firmware")},
    };
    return table.value(id);
}

int ReadVersionString(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    int v = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toInt(&ok, 16);
    else
        v = t.toInt(&ok, 10);
    return ok ? v : 0;
}

QList<EmbeddedImage> OfferedEmbeddedImages(const QStringList& resourceNames, int idBase)
{
    QList<EmbeddedImage> images;
    for (int i = 0; i < resourceNames.size(); ++i) {
        EmbeddedImage image;
        image.item = i;
        image.resourceName = resourceNames.at(i);
        image.version = ReadVersionString(FirmwareResourceString(idBase + 10 * i + 1));
        image.description = FirmwareResourceString(idBase + 10 * i + 2);
        if (image.version > 0)
            images << image;
    }
    return images;
}

bool EmbeddedResourceExists(const QString& resourceName)
{
    initFirmwareResources();
    return !resourceName.isEmpty() && QFile::exists(resourcePath(resourceName));
}

bool LoadEmbeddedHexImage(THexImage& image, const QString& resourceName)
{
    if (!EmbeddedResourceExists(resourceName)) {
        image = THexImage{};
        image.sourceName = resourceName;
        return false;
    }
    return LoadHexImage(image, resourceName, true);
}

const QStringList& ReaderFirmwareResources()
{
    static const QStringList names{QStringLiteral("FIRMWARE_TRELL"), QStringLiteral("FIRMWARE_TRELL_OSDP")};
    return names;
}

int EmbeddedReaderFirmwareVersion(bool osdp)
{
    const int item = osdp ? 1 : 0;
    for (const EmbeddedImage& image : OfferedEmbeddedImages(ReaderFirmwareResources(), kReaderFirmwareIdBase))
        if (image.item == item)
            return image.version;
    return 0;
}
