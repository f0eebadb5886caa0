/*
 * Opens PDF and raster documents through reader tables that come from a linked-in entry or from a
 * module loaded on first use. Each kind has one static Reader, holding either its table or the
 * reason there is none. The open functions call the table, and Opened wraps the returned handle in
 * a ReaderSource, which forwards each call to the table and closes the handle at the end. Records
 * travel back through ToSink, a C callback around the job's RecordSink.
 */
#include "source/reader_modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include "source/library_dir.h"
#include "source/reader_convert.h"

// The entries of readers linked into the program, if any.
extern "C" const pelk4_reader* pelk4_pdf_reader(void) __attribute__((weak));
// A weak symbol that nothing defines has a null address, which is what Load tests.
extern "C" const pelk4_reader* pelk4_cupsraster_reader(void) __attribute__((weak));

namespace {

struct Reader {
    const pelk4_reader* table = nullptr;
    std::string error;  // why there is none, naming the module
};

std::string LoaderError(const std::string& path) {
    // dlerror() clears the message it returns, so it is called once, straight after the failed
    // dlopen().
    const char* why = dlerror();
    std::string text = why != nullptr ? why : "it cannot be loaded";
    // dlerror() starts with the file's path, which the message names already.
    if (text.rfind(path + ": ", 0) == 0) text.erase(0, path.size() + 2);
    return text;
}

Reader Load(const char* file, const char* entry, pelk4_reader_entry linked) {
    // A linked-in reader wins, and the library folder is not consulted.
    if (linked != nullptr) return {linked(), {}};
    const std::string dir = RendererLibraryDir();
    if (dir.empty()) return {nullptr, std::string("the reader module ") + file + " cannot be found (the program's library folder is unknown)"};
    const std::string path = dir + "/" + file;
    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of in the middle of a
    // page. RTLD_LOCAL keeps the module's symbols out of the lookups of modules loaded later.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return {nullptr, "the reader module " + path + " cannot be loaded: " + LoaderError(path)};
    auto fn = reinterpret_cast<pelk4_reader_entry>(dlsym(module, entry));
    const pelk4_reader* table = fn != nullptr ? fn() : nullptr;
    // The abi number is compared before any function pointer is used, since another version may
    // lay out the table differently.
    if (table == nullptr || table->abi != PELK4_READER_ABI) {
        dlclose(module);
        return {nullptr, "the reader module " + path + " is not a document reader of this version"};
    }
    return {table, {}};  // kept loaded: the libraries it pulls in keep process-wide state
}

const Reader& PdfReader() {
    // A function-local static is initialised once, even when threads race to it. A failed load is
    // remembered as well and not tried again.
    static const Reader r = Load(kPdfReaderModule, "pelk4_pdf_reader", pelk4_pdf_reader);
    return r;
}

const Reader& RasterReader() {
    static const Reader r = Load(kRasterReaderModule, "pelk4_cupsraster_reader", pelk4_cupsraster_reader);
    return r;
}

// Hands one chunk of records from the reader to the job's sink.
int ToSink(void* context, const uint8_t* data, size_t bytes) {
    // context is the RecordSink that DrawPage passed. An exception from it must not unwind through
    // the reader's C interface.
    try {
        return (*static_cast<const RecordSink*>(context))(data, bytes) ? 1 : 0;
    } catch (...) {
        return 0;  // the page stops as when the sink refuses the chunk
    }
}

// Owns doc_ and closes it exactly once, hence no copies; the table behind reader_ is not owned and
// has to outlive this object.
class ReaderSource : public PageSource {
public:
    ReaderSource(const pelk4_reader* reader, pelk4_reader_document* doc) : reader_(reader), doc_(doc) {}
    ~ReaderSource() override { reader_->close(doc_); }
    ReaderSource(const ReaderSource&) = delete;
    ReaderSource& operator=(const ReaderSource&) = delete;

    DocumentFormat Format() const override { return static_cast<DocumentFormat>(reader_->format(doc_)); }
    int PageCount() const override { return reader_->page_count(doc_); }

    bool NextPage(SourcePageInfo* info, SourceStatus* status) override {
        // Zeroed, so a reader that writes no status counts as Ok.
        pelk4_reader_status st{};
        pelk4_reader_page page{};
        const bool more = reader_->next_page(doc_, &page, &st) != 0;
        *status = FromReader(st);
        if (more) *info = FromReader(page);
        // A page that arrives together with a failure is not offered to the caller, although info
        // has been filled.
        return more && status->ok();
    }

    SourceStatus DrawPage(const PageTarget& target, const RecordSink& sink) override {
        pelk4_reader_status st{};
        const pelk4_reader_target t = ToReader(target);
        // The sink is passed by address, so it is valid only during this call. The const_cast
        // serves the void pointer alone; ToSink restores the const.
        reader_->draw_page(doc_, &t, ToSink, const_cast<RecordSink*>(&sink), &st);
        return FromReader(st);
    }

private:
    const pelk4_reader* reader_;
    pelk4_reader_document* doc_;
};

std::unique_ptr<PageSource> Opened(const pelk4_reader* reader, pelk4_reader_document* doc,
                                   const pelk4_reader_status& st, const std::string& name, SourceStatus* status) {
    *status = FromReader(st);
    if (doc == nullptr) {
        // Guarantees that a null result comes with a failure, even if the reader gave no reason.
        if (status->ok()) *status = SourceStatus::Fail(SourceCode::BadInput, name + ": the document cannot be read");
        return nullptr;
    }
    return std::make_unique<ReaderSource>(reader, doc);
}

SourceStatus Missing(const Reader& r, const char* kind, const std::string& name) {
    return SourceStatus::Fail(SourceCode::NotSupported, name + ": " + kind + " cannot be read here: " + r.error);
}

}  // namespace

std::unique_ptr<PageSource> OpenPdfDocument(const std::string& path, const std::string& name, SourceStatus* status) {
    const Reader& r = PdfReader();
    // A reader may lack this way of opening: the raster module's table has a null open_path.
    if (r.table == nullptr || r.table->open_path == nullptr) {
        *status = Missing(r, "a PDF", name);
        return nullptr;
    }
    pelk4_reader_status st{};
    pelk4_reader_document* doc = r.table->open_path(path.c_str(), name.c_str(), &st);
    return Opened(r.table, doc, st, name, status);
}

std::unique_ptr<PageSource> OpenRasterStream(int fd, bool ownFd, const std::string& prefix, DocumentFormat format,
                                             const std::string& name, SourceStatus* status) {
    const Reader& r = RasterReader();
    if (r.table == nullptr || r.table->open_fd == nullptr) {
        // No reader has taken the descriptor yet, so an owned one is closed here. Once open_fd is
        // called, closing it is the reader's task.
        if (ownFd) close(fd);
        *status = Missing(r, "a raster stream", name);
        return nullptr;
    }
    pelk4_reader_status st{};
    // The prefix goes with its length because raw stream bytes may contain zeros.
    pelk4_reader_document* doc =
        r.table->open_fd(fd, ownFd ? 1 : 0, reinterpret_cast<const uint8_t*>(prefix.data()), prefix.size(),
                         static_cast<int>(format), name.c_str(), &st);
    return Opened(r.table, doc, st, name, status);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(__SANITIZE_ADDRESS__)
// Clang announces the sanitizer through __has_feature and GCC through this macro; defining it lets
// one test below serve both.
#define __SANITIZE_ADDRESS__ 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// fontconfig, which poppler loads for fonts a PDF does not embed, keeps its
// configuration for the life of the process by design; the leak checker is
// told so for every program that may load the PDF reader.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
