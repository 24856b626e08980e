#pragma once
// The fixed fields of the software citation. Set the release's real DOI and author here
// (keep AUTHOR in common/app_constants.h, the report's author line, in step).

#include <QString>

namespace tovarin {

inline constexpr const char* _APP_VERSION = "v1.1.0";
// Placeholder DOI of the right form (prefix "/" suffix) until the release is deposited.
inline constexpr const char* _DOI_VERSION = "10.5281/zenodo.0000000";
inline constexpr const char* _CITE_AUTHORS = "Placeholder, J. Q.";
inline constexpr const char* _CITE_AUTHORS_ABNT = "PLACEHOLDER, J. Q.";
inline constexpr const char* _CITE_AUTHORS_IEEE = "J. Q. Placeholder";
inline constexpr const char* _DOI_RESOLVER = "https://doi.org/";
inline constexpr const char* _CITE_YEAR = "2025";

// The citation in `style` ("APA", "Vancouver", "ABNT"; anything else gives IEEE).
QString citation_text(const QString& style);

}  // namespace tovarin
