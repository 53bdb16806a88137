/*
 * Gives out the long-range model's embedded image names and ":/firmware/" paths. The resource
 * bundle is registered once, on the first path request, through a function-local static.
 * EmbeddedLongRangeFirmwareVersion looks up the offered image for the link's protocol.
 */
#include "EmbeddedLongRange.h"

#include "EmbeddedFirmware.h"

// Resources of a static library are registered by hand, once, before use.
static void initLongRangeImages()
{
    // A static local's initializer runs once, even with several threads, so Q_INIT_RESOURCE is
    // called only on the first use.
    static const bool done = [] {
        Q_INIT_RESOURCE(longrange_images);
        return true;
    }();
    (void)done;
}

const QStringList& LongRangeFirmwareResources()
{
    static const QStringList names{QStringLiteral("FIRMWARE_TVEXANT"), QStringLiteral("FIRMWARE_TVEXANT_OSDP")};
    return names;
}

QString EmbeddedImagePath(const QString& resourceName)
{
    initLongRangeImages();
    return QStringLiteral(":/firmware/") + resourceName;
}

QList<R2000Image> EmbeddedR2000Images()
{
    return {
        {QStringLiteral("FIRMWARE_R2000_V20700F0"), EmbeddedImagePath(QStringLiteral("FIRMWARE_R2000_V20700F0")),
         QStringLiteral("R2000 firmware v2.7.0")},
        {QStringLiteral("FIRMWARE_R2000_V2060000"), EmbeddedImagePath(QStringLiteral("FIRMWARE_R2000_V2060000")),
         QStringLiteral("R2000 firmware v2.6.0 (old)")},
    };
}

int EmbeddedLongRangeFirmwareVersion(bool osdp)
{
    // Item 0 is the standard image and item 1 the OSDP one, matching the order of the resource
    // list. The result is 0 when that item is not offered.
    const int item = osdp ? 1 : 0;
    for (const EmbeddedImage& image : OfferedEmbeddedImages(LongRangeFirmwareResources(), kLongRangeFirmwareIdBase))
        if (image.item == item)
            return image.version;
    return 0;
}
