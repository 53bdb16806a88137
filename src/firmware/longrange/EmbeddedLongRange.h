#pragma once
// The images the configuration program carries for the long-range model: two
// .tfw images of its controller's firmware (one for each link protocol) and
// two R2000 module images. Generated at build time; below ":/firmware/".

#include "R2000FirmwareUpdate.h"

#include <QList>
#include <QString>
#include <QStringList>

// FIRMWARE_TVEXANT (STANDARD link), FIRMWARE_TVEXANT_OSDP (OSDP link).
const QStringList& LongRangeFirmwareResources();
// ":/firmware/NAME"; the images are registered before the path is given out.
QString EmbeddedImagePath(const QString& resourceName);

// The module images in the dialog's order: v2.7.0, then v2.6.0 (old).
QList<R2000Image> EmbeddedR2000Images();
