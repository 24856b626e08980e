#pragma once
// A zip member inflated on a thread of its own while the caller reads what came before it.

#include <cstddef>
#include <functional>
#include <string>

#include "io/xlsx/zip_archive.h"

namespace tovarin {

// As zip.stream(name, sink), with `sink` called on the calling thread: the same bytes in
// order (in pieces of other sizes), and a fault of the archive thrown after every byte before
// it has been handed on. What `sink` throws stops the inflating and is rethrown.
void stream_inflated_ahead(const ZipArchive& zip, const std::string& name,
                           const std::function<void(const char*, std::size_t)>& sink);

}  // namespace tovarin
