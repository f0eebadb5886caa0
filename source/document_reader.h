/* The interface of a loadable document reader: a shared object that reads
 * the documents of one kind with a large library (PDF through poppler,
 * CUPS and PWG raster through libcups), so that a program loads that library
 * only when it meets such a document. The interface is plain C: nothing of
 * C++ (no objects, strings, exceptions) crosses it, so a reader built apart
 * from the program still fits as long as its `abi` matches.
 *
 * A reader module exports one function, named after its kind
 * (pelk4_pdf_reader, pelk4_cupsraster_reader), that returns its table. The
 * page source opens documents through the table and draws their pages: the
 * reader builds each page's display-list records itself and hands them to
 * the caller's sink, chunk by chunk, while the page is drawn. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Changed whenever a structure or a function below changes. */
#define PELK4_READER_ABI 1

/* What went wrong: the values of the page source's result kinds. */
enum {
    PELK4_READER_OK = 0,
    PELK4_READER_BAD_INPUT = 1,
    PELK4_READER_NOT_SUPPORTED = 2,
    PELK4_READER_SINK_FAILED = 3,
};

/* The outcome of a call: a kind and, unless OK, one line for the user
 * (cut to the buffer, NUL-terminated). */
typedef struct pelk4_reader_status {
    int32_t code;
    char message[4096 + 512];
} pelk4_reader_status;

/* One page as the document describes it (see SourcePageInfo). */
typedef struct pelk4_reader_page {
    uint32_t number;
    double width_pt, height_pt;
    uint32_t pixel_width, pixel_height;
    uint32_t xdpi, ydpi;
    uint8_t document;
    uint8_t hint_duplex;
    uint32_t hint_resolution, hint_copies;
} pelk4_reader_page;

/* What the job asks of the next page (see PageTarget). */
typedef struct pelk4_reader_target {
    uint32_t resolution;
    uint32_t area_width, area_height;
    uint32_t frame_width, frame_height;
    uint8_t fit;
    uint8_t auto_rotate;
    uint32_t enlarge;
} pelk4_reader_target;

/* Takes one chunk of whole records; 0 stops the page. */
typedef int (*pelk4_reader_sink)(void* context, const uint8_t* data, size_t bytes);

/* An open document of the reader. */
typedef struct pelk4_reader_document pelk4_reader_document;

typedef struct pelk4_reader {
    uint32_t abi; /* PELK4_READER_ABI */
    /* Opens the file at `path`; `name` names it in messages. NULL (with
     * *status set) when it is not a readable document; NULL as a function
     * when the reader reads streams only. */
    pelk4_reader_document* (*open_path)(const char* path, const char* name, pelk4_reader_status* status);
    /* Opens the stream on fd after the `head_bytes` bytes at `head` already
     * read from it; fd is closed with the document when own_fd. `format` is
     * the page source's DocumentFormat value. NULL as a function when the
     * reader reads files only. */
    pelk4_reader_document* (*open_fd)(int fd, int own_fd, const uint8_t* head, size_t head_bytes, int format,
                                      const char* name, pelk4_reader_status* status);
    int (*format)(const pelk4_reader_document* doc);
    int (*page_count)(const pelk4_reader_document* doc);
    /* 1: the next page, described in *page; 0: the end (status OK) or an error. */
    int (*next_page)(pelk4_reader_document* doc, pelk4_reader_page* page, pelk4_reader_status* status);
    void (*draw_page)(pelk4_reader_document* doc, const pelk4_reader_target* target, pelk4_reader_sink sink,
                      void* sink_context, pelk4_reader_status* status);
    void (*close)(pelk4_reader_document* doc);
} pelk4_reader;

typedef const pelk4_reader* (*pelk4_reader_entry)(void);

#ifdef __cplusplus
}
#endif
