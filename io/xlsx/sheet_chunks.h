#pragma once
// A worksheet part inflated and cut into chunks: first the part's head up to and with
// <sheetData>, then chunks of about `chunk_bytes` that each end before a row start (or where
// the part ends), their plain rows read (sheet_rows.h). With more than one thread the part is
// inflated on a thread of its own and the plain rows are read on helper threads; the chunks
// come back in the part's order either way, so the cells reach the grid as from one reader.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "io/xlsx/sheet_rows.h"
#include "io/xlsx/zip_archive.h"

namespace tovarin {

struct SheetChunk {
    std::string buf;  // the chunk's text is its first `size` bytes (the buffer is used again)
    std::size_t size = 0;
    bool rows = false;  // false: the part's head, read by the scanner alone
    PlainRows plain;    // the plain rows from the chunk's start, when `rows`
    std::string_view text() const { return {buf.data(), size}; }
};

class SheetChunks {
  public:
    // `threads` is how many threads the reading may keep busy (the caller's included).
    // Throws ReadError as ZipArchive::open does.
    SheetChunks(const ZipArchive& zip, const std::string& part, std::size_t shared_count,
                std::size_t chunk_bytes, int threads);
    ~SheetChunks();
    SheetChunks(const SheetChunks&) = delete;
    SheetChunks& operator=(const SheetChunks&) = delete;

    // The next chunk, valid until the next call; nullptr after the last. A fault of the part
    // (damage, a limit) is thrown once every chunk before it has been taken.
    const SheetChunk* next();

  private:
    // Cuts the inflated part into chunks (only ever on one thread).
    class Cutter {
      public:
        Cutter(ZipMember member, std::size_t chunk_bytes)
            : member_(std::move(member)), chunk_bytes_(chunk_bytes) {}
        // Fills `c` with the next chunk; false after the last. What was inflated before a
        // fault is handed on as a chunk first; the fault is thrown by the call after it.
        bool cut(SheetChunk& c);

      private:
        // Inflates into c.buf until it holds `cap` bytes or the part ends.
        void fill(SheetChunk& c, std::size_t cap);
        void cut_head(SheetChunk& c);
        void cut_rows(SheetChunk& c);
        // Leaves c.buf[at, size) for the next chunk.
        void keep_from(SheetChunk& c, std::size_t at);

        ZipMember member_;
        std::size_t chunk_bytes_;
        std::string carry_;
        bool in_head_ = true, ended_ = false;
        std::exception_ptr fault_;
    };

    struct Job {
        std::unique_ptr<SheetChunk> chunk;
        bool started = false, done = false;
        std::exception_ptr failure;  // reading its rows ran out of memory
    };

    void stop();     // ends and joins the threads
    void inflate();  // the inflating thread
    void serve();    // a helper thread
    std::unique_ptr<SheetChunk> spare_chunk();

    Cutter cutter_;
    std::size_t shared_count_;
    std::size_t max_pending_;
    std::mutex mutex_;
    std::condition_variable work_, finished_, room_;
    std::deque<Job> queue_;
    std::vector<std::unique_ptr<SheetChunk>> spare_;
    std::unique_ptr<SheetChunk> current_;  // the chunk last handed out
    bool ended_ = false, stopping_ = false;
    std::exception_ptr fault_;  // the part's, after the last chunk
    std::vector<std::thread> threads_;
};

}  // namespace tovarin
