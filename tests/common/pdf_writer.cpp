/*
 * Builds a small uncompressed PDF in memory and writes it to a file. Objects are numbered by the
 * order in which they are written, so the page ids are worked out beforehand and the writing order
 * must follow the same plan. Each object's start is noted as it is appended, and the
 * cross-reference table at the end is made from those offsets.
 */
#include "tests/common/pdf_writer.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

std::vector<uint8_t> PdfBytes(const std::vector<PdfPage>& pages) {
    // The comment with four bytes above 0x7F marks the file as binary for programs that handle it.
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;  // of objects 1, 2, ...
    auto object = [&](const std::string& body) {
        // The offset is stored first, so the new count is also this object's number.
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    auto stream = [&](const std::string& dict, const std::string& data) {
        object("<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    };
    // 1 catalog, 2 page tree, 3 font; then per page: page, content, images.
    size_t next = 4;
    std::vector<size_t> pageIds;
    for (const PdfPage& p : pages) {
        pageIds.push_back(next);
        // A page takes two objects plus one for each image: a first page with two images has ids 4
        // to 7, and the next page starts at 8.
        next += 2 + p.images.size();
    }
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t id : pageIds) kids += std::to_string(id) + " 0 R ";
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (size_t i = 0; i < pages.size(); ++i) {
        const PdfPage& p = pages[i];
        const size_t id = pageIds[i];
        std::string xobjects;
        for (size_t k = 0; k < p.images.size(); ++k)
            xobjects += "/Im" + std::to_string(k) + " " + std::to_string(id + 2 + k) + " 0 R ";
        char box[128];
        std::snprintf(box, sizeof box, "[0 0 %.3f %.3f]", p.width, p.height);
        // Content and images are referred to before they are written; id + 1 and id + 2 + k hold
        // only because they follow the page directly.
        object("<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) + " /Rotate " + std::to_string(p.rotate) +
               " /Resources << /Font << /F1 3 0 R >> /XObject << " + xobjects + ">> >> /Contents " +
               std::to_string(id + 1) + " 0 R >>");
        stream("", p.content);
        for (const PdfImage& img : p.images)
            stream("/Type /XObject /Subtype /Image /Width " + std::to_string(img.width) + " /Height " +
                       std::to_string(img.height) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                   std::string(img.grey.begin(), img.grey.end()));
    }
    const size_t xref = out.size();
    // The count includes object 0, the head of the free list.
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        // An entry must be exactly 20 bytes, which is why a space stands before the line feed.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return std::vector<uint8_t>(out.begin(), out.end());
}

void WritePdf(const std::string& path, const std::vector<PdfPage>& pages) {
    const std::vector<uint8_t> bytes = PdfBytes(pages);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed opening is caught here as well, since the stream stays in its failed state through
    // the write.
    if (!f) throw std::runtime_error(path + ": cannot write the PDF");
}
