#pragma once
// The images the configuration program carries for the long-range model: two
// .tfw images of its controller's firmware (one for each link protocol) and
// two R2000 module images. Generated at build time; below ":/firmware/".

#include "R2000FirmwareUpdate.h"

#include <QList>
#include <QString>
#include <QStringList>

// FIRMWARE_TVEXANT (STANDARD link), FIRMWARE_TVEXANT_OSDP (OSDP link); their
// version and description strings have the ids from 200 in the firmware
// string table.
constexpr int kLongRangeFirmwareIdBase = 200;
const QStringList& LongRangeFirmwareResources();
// The version of the image built in for the link's protocol; 0 when none.
int EmbeddedLongRangeFirmwareVersion(bool osdp);
// ":/firmware/NAME"; the images are registered before the path is given out.
QString EmbeddedImagePath(const QString& resourceName);

// The module images in the dialog's order: v2.7.0, then v2.6.0 (old).
QList<R2000Image> EmbeddedR2000Images();
