#pragma once
// The fixed fields of the software citation. The DOI must be set to the release's own before
// a release (see the README). The author is an organisation, AUTHOR of common/app_constants.h
// (the report's author line too), written in each style's form for an organisation.

#include <QString>

#include "common/app_constants.h"

namespace tovarin {

inline constexpr const char* _APP_VERSION = "v1.1.0";
// Placeholder DOI of the right form (prefix "/" suffix) until the release is deposited.
inline constexpr const char* _DOI_VERSION = "10.5281/zenodo.0000000";
// APA, Vancouver and IEEE write an organisation's name as it is; ABNT wholly in capitals.
inline constexpr const char* _CITE_AUTHORS = AUTHOR;
inline constexpr const char* _CITE_AUTHORS_ABNT = "THE TOVARIN DEVELOPERS";
inline constexpr const char* _CITE_AUTHORS_IEEE = AUTHOR;
inline constexpr const char* _DOI_RESOLVER = "https://doi.org/";
inline constexpr const char* _CITE_YEAR = "2025";

// The citation in `style` ("APA", "Vancouver", "ABNT"; anything else gives IEEE).
QString citation_text(const QString& style);

}  // namespace tovarin
