#pragma once

#include <string>

#include "engine/compare/file_integrity_verdict.h"

// A quick structural check of one file: do its leading bytes carry the signature of the format its
// extension claims and, for formats with a fixed end marker, does that marker lie near the end?
// Nothing further is parsed.
namespace quorvane::FileIntegrityProbe {

// Never throws; safe on any thread. A missing or empty file is damaged whatever its extension; a file
// of an extension without a signature is unknown and never opened. Only regular files are checked:
// anything else at the path (a folder, a link, a FIFO, socket or device), when looked at or when
// opened, is unknown and never waited on. At most two byte ranges are read (8, 12 and at most
// 65,561 bytes).
FileIntegrityVerdict probe(const std::string& path) noexcept;

} // namespace quorvane::FileIntegrityProbe
