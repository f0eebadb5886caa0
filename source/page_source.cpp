#include "source/page_source.h"

#include <cstring>

DocumentFormat FormatFromMimeType(std::string_view m) {
    if (m == "application/pdf") return DocumentFormat::Pdf;
    if (m == "application/vnd.cups-raster") return DocumentFormat::CupsRaster;
    if (m == "image/pwg-raster") return DocumentFormat::PwgRaster;
    if (m == "image/x-portable-bitmap") return DocumentFormat::Pbm;
    if (m == "image/x-portable-graymap") return DocumentFormat::Pgm;
    if (m == "image/png") return DocumentFormat::Png;
    return DocumentFormat::Unknown;
}

DocumentFormat SniffFormat(const uint8_t* h, size_t n) {
    auto starts = [&](const char* sig) { return n >= std::strlen(sig) && std::memcmp(h, sig, std::strlen(sig)) == 0; };
    if (starts("%PDF-")) return DocumentFormat::Pdf;
    // A PWG raster is a CUPS raster (version 2) whose header names it.
    if (starts("RaS2PwgRaster")) return DocumentFormat::PwgRaster;
    if (starts("RaS2") || starts("2SaR") || starts("RaS3") || starts("3SaR") || starts("RaSt") || starts("tSaR"))
        return DocumentFormat::CupsRaster;
    if (n >= 8 && std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0) return DocumentFormat::Png;
    if (n >= 2 && h[0] == 'P' && (h[1] == '1' || h[1] == '4')) return DocumentFormat::Pbm;
    if (n >= 2 && h[0] == 0x1F && h[1] == 0x8B) return DocumentFormat::Pbm;
    if (n >= 2 && h[0] == 'P' && (h[1] == '2' || h[1] == '5')) return DocumentFormat::Pgm;
    return DocumentFormat::Unknown;
}

const char* FormatName(DocumentFormat f) {
    switch (f) {
        case DocumentFormat::Pdf: return "PDF";
        case DocumentFormat::CupsRaster: return "CUPS raster";
        case DocumentFormat::PwgRaster: return "PWG raster";
        case DocumentFormat::Pbm: return "PBM";
        case DocumentFormat::Pgm: return "PGM";
        case DocumentFormat::Png: return "PNG";
        default: return "unknown";
    }
}

std::unique_ptr<PageSource> PageSource::Open(const std::string& path, DocumentFormat, SourceStatus* status) {
    *status = SourceStatus::Fail(SourceCode::NotSupported, path + ": opening documents is not supported yet");
    return nullptr;
}

std::unique_ptr<PageSource> PageSource::OpenFd(int, DocumentFormat, SourceStatus* status) {
    *status = SourceStatus::Fail(SourceCode::NotSupported, "opening documents is not supported yet");
    return nullptr;
}
