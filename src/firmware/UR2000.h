#pragma once
// R2000 radio module images and the reader commands that carry them: the
// image version is part of the resource name, the image goes to the module
// in chunks of ordinary reader commands.

#include <QByteArray>
#include <QString>
#include <cstdint>

// The hex number after "FIRMWARE_R2000_V"; 0 when that part is missing or not hex.
int R2000VersionFromResourceName(const QString& resourceName);

// "038C", the module address (base + offset, 8 digits), the bytes as hex.
QString R2000ChunkCommand(qint64 offset, const QByteArray& bytes);

// How many chunk commands an image of `size` bytes takes.
constexpr qint64 R2000ChunkCount(qint64 size) { return size <= 0 ? 0 : (size + 43) / 44; }
