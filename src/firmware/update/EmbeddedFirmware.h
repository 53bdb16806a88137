#pragma once
// The firmware images the configuration program carries: raw-data resources
// below ":/firmware/", each with a version string and a description in the
// firmware string table (ids idBase + 10 * item + 1 and + 2). The reader
// firmware update uses the ids from 100, the long-range model's from 200.

#include "UIntelHex.h"

#include <QList>
#include <QString>
#include <QStringList>

struct EmbeddedImage
{
    int item = 0;          // place in the dialog's list
    QString resourceName;  // FIRMWARE_TRELL, ...
    int version = 0;       // from the version string
    QString description;

    // "Standard firmware v3.00": the description, a blank and the version text.
    QString itemText() const;
};

// The firmware string table; empty for an id it does not hold.
QString FirmwareResourceString(int id);

// A version string read the program's usual way: a leading "0x" means
// hexadecimal ("0x0300" is 768), otherwise decimal; 0 when it is neither.
int ReadVersionString(const QString& text);

// The images of `resourceNames` in order whose version reads above 0.
QList<EmbeddedImage> OfferedEmbeddedImages(const QStringList& resourceNames, int idBase);

bool EmbeddedResourceExists(const QString& resourceName);

// LoadHexImage of an embedded resource; a name the program does not carry is
// an invalid image.
bool LoadEmbeddedHexImage(THexImage& image, const QString& resourceName);

// The reader firmware of the update dialog: item 0 for a STANDARD link, item 1
// for an OSDP link.
constexpr int kReaderFirmwareIdBase = 100;
const QStringList& ReaderFirmwareResources();
// The version of the image built in for the link's protocol; 0 when none is
// offered (every reader then counts as up to date).
int EmbeddedReaderFirmwareVersion(bool osdp);
