#pragma once
// The "Description" text of a tag: the EPC scheme for standard headers, and
// the maker's own formats (headers 0x4E/0x4F) decoded into numbers.

#include "TagRecord.h"

#include <QString>

QString DecodeTagText(const TagRecord& record);
