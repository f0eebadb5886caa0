/*
 * Puts a C++ page source behind a table of plain C functions. ExportOpened wraps an opened source
 * in a heap-allocated handle, the table's functions forward to the source in it, and Close
 * destroys both. Opening, paging and drawing run inside Guarded, which turns exceptions into a
 * status because they must not unwind through C callers. Arguments and results change form through
 * reader_convert.h.
 */
#include "source/reader_export.h"

#include <exception>
#include <new>
#include <string>

#include "source/reader_convert.h"

struct pelk4_reader_document {
    std::unique_ptr<PageSource> source;
    std::string name;
};

namespace {

// Runs `call`; an exception becomes a failure of the document `name`.
template <typename F>
void Guarded(const std::string& name, pelk4_reader_status* status, F&& call) {
    try {
        call();
        return;
    } catch (const std::bad_alloc&) {
        // bad_alloc is also a std::exception, so its handler has to come first.
        ToReader(SourceStatus::Fail(SourceCode::NotSupported, name + ": out of memory"), status);
    } catch (const std::exception& e) {
        ToReader(SourceStatus::Fail(SourceCode::NotSupported, name + ": " + e.what()), status);
    } catch (...) {
        ToReader(SourceStatus::Fail(SourceCode::NotSupported, name + ": the document reader failed"), status);
    }
}

int Format(const pelk4_reader_document* doc) { return static_cast<int>(doc->source->Format()); }

int PageCount(const pelk4_reader_document* doc) { return doc->source->PageCount(); }

int NextPage(pelk4_reader_document* doc, pelk4_reader_page* page, pelk4_reader_status* status) {
    // Stays 0 when the source throws, so the caller takes page as filled only after a normal
    // return.
    int more = 0;
    Guarded(doc->name, status, [&] {
        SourcePageInfo info;
        SourceStatus st;
        more = doc->source->NextPage(&info, &st) ? 1 : 0;
        if (more) *page = ToReader(info);
        ToReader(st, status);
    });
    return more;
}

void DrawPage(pelk4_reader_document* doc, const pelk4_reader_target* target, pelk4_reader_sink sink, void* context,
              pelk4_reader_status* status) {
    Guarded(doc->name, status, [&] {
        const RecordSink records = [sink, context](const uint8_t* data, size_t bytes) {
            return sink(context, data, bytes) != 0;
        };
        ToReader(doc->source->DrawPage(FromReader(*target), records), status);
    });
}

void Close(pelk4_reader_document* doc) { delete doc; }

}  // namespace

pelk4_reader_document* ExportOpened(const char* name, pelk4_reader_status* status,
                                    const std::function<std::unique_ptr<PageSource>(SourceStatus*)>& open) {
    pelk4_reader_document* doc = nullptr;
    Guarded(name, status, [&] {
        SourceStatus st;
        std::unique_ptr<PageSource> source = open(&st);
        ToReader(st, status);
        // If this allocation throws, the source is destroyed, doc stays NULL and Guarded replaces
        // the Ok status written above.
        if (source) doc = new pelk4_reader_document{std::move(source), name};
    });
    return doc;
}

pelk4_reader ReaderTable(decltype(pelk4_reader::open_path) openPath, decltype(pelk4_reader::open_fd) openFd) {
    // Filled by position, so the order must match the fields of pelk4_reader.
    return pelk4_reader{PELK4_READER_ABI, openPath, openFd, Format, PageCount, NextPage, DrawPage, Close};
}
