#pragma once
// The record at the foot of the last page (file, digest, rows, version, time; the method
// choices), broken over as many lines as the text width needs.

#include <string>
#include <vector>

namespace tovarin {

// `pieces` joined by "; " in lines of at most `width_pt` points of Helvetica at `size`, broken
// only between pieces (a line that goes on ends with ";"); a piece wider than a line on its
// own is cut in the middle with "…". Text that fits is one line, the plain join.
std::vector<std::string> record_lines(const std::vector<std::string>& pieces, double width_pt,
                                      double size);

}  // namespace tovarin
