#include "io/xlsx/sheet_chunks.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace tovarin {

namespace {

constexpr std::string_view kDataStart = "<sheetData>";
// A chunk with no row start in it this long is handed on whole (the scanner reads it).
constexpr std::size_t kMaxChunk = 32u << 20;

// The last row start in `text` after its first byte; npos when there is none.
std::size_t last_row_start(std::string_view text) {
    for (std::size_t at = text.rfind("<row"); at != std::string_view::npos && at > 0;
         at = text.rfind("<row", at - 1)) {
        const std::size_t next = at + 4;
        if (next < text.size() && (text[next] == ' ' || text[next] == '>' || text[next] == '/'))
            return at;
    }
    return std::string_view::npos;
}

}  // namespace

// ---- cutting

void SheetChunks::Cutter::fill(SheetChunk& c, std::size_t cap) {
    if (c.buf.size() < cap) c.buf.resize(cap);
    while (!ended_ && c.size < cap) {
        std::size_t got = 0;
        try {
            got = member_.read(c.buf.data() + c.size, cap - c.size);
        } catch (...) {
            fault_ = std::current_exception();
        }
        if (got == 0) ended_ = true;
        c.size += got;
    }
}

void SheetChunks::Cutter::keep_from(SheetChunk& c, std::size_t at) {
    carry_.assign(c.buf.data() + at, c.size - at);
    c.size = at;
}

void SheetChunks::Cutter::cut_head(SheetChunk& c) {
    fill(c, std::max(chunk_bytes_, 2 * kDataStart.size()));
    const std::size_t at = c.text().find(kDataStart);
    if (at != std::string_view::npos) {
        keep_from(c, at + kDataStart.size());
        in_head_ = false;
    } else if (!ended_) {
        keep_from(c, c.size - (kDataStart.size() - 1));  // a start cut in two is found next time
    }
    c.rows = false;
}

void SheetChunks::Cutter::cut_rows(SheetChunk& c) {
    std::size_t cap = std::max<std::size_t>(chunk_bytes_, 1);
    for (;;) {
        while (cap <= c.size) cap *= 2;
        fill(c, cap);
        if (ended_) break;
        const std::size_t at = last_row_start(c.text());
        if (at != std::string_view::npos) {
            keep_from(c, at);
            break;
        }
        if (c.size >= kMaxChunk) break;
    }
    c.rows = true;
}

bool SheetChunks::Cutter::cut(SheetChunk& c) {
    c.size = 0;
    if (!carry_.empty()) {
        if (c.buf.size() < carry_.size()) c.buf.resize(carry_.size());
        std::memcpy(c.buf.data(), carry_.data(), carry_.size());
        c.size = carry_.size();
        carry_.clear();
    } else if (ended_) {
        if (fault_) std::rethrow_exception(fault_);
        return false;
    }
    if (in_head_)
        cut_head(c);
    else
        cut_rows(c);
    if (c.size == 0) return cut(c);  // the part ended (or failed) right at a cut
    return true;
}

// ---- the threads

SheetChunks::SheetChunks(const ZipArchive& zip, const std::string& part, std::size_t shared_count,
                         std::size_t chunk_bytes, int threads)
    : cutter_(zip.open(part), chunk_bytes),
      shared_count_(shared_count),
      max_pending_(2 * static_cast<std::size_t>(std::clamp(threads, 1, 8)) + 2) {
    if (threads < 2) return;
    const int helpers = std::clamp(threads - 2, 1, 7);
    threads_.reserve(static_cast<std::size_t>(helpers) + 1);
    // Helpers first: a thread that cannot be started leaves the work to those that were, and
    // without a helper or the inflating thread everything runs on the calling thread.
    for (int i = 0; i < helpers; ++i) {
        try {
            threads_.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    if (threads_.empty()) return;
    try {
        threads_.emplace_back([this] { inflate(); });
    } catch (const std::system_error&) {
        stop();
    }
}

SheetChunks::~SheetChunks() { stop(); }

void SheetChunks::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    room_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    stopping_ = false;
}

std::unique_ptr<SheetChunk> SheetChunks::spare_chunk() {
    if (spare_.empty()) return std::make_unique<SheetChunk>();
    std::unique_ptr<SheetChunk> c = std::move(spare_.back());
    spare_.pop_back();
    return c;
}

void SheetChunks::inflate() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        room_.wait(lock, [&] { return stopping_ || queue_.size() < max_pending_; });
        if (stopping_) return;
        std::unique_ptr<SheetChunk> c = spare_chunk();
        lock.unlock();
        bool more = false;
        std::exception_ptr fault;
        try {
            more = cutter_.cut(*c);
        } catch (...) {
            fault = std::current_exception();
        }
        lock.lock();
        if (!more) {
            ended_ = true;
            fault_ = fault;
            finished_.notify_all();
            return;
        }
        const bool rows = c->rows;
        queue_.push_back(Job{std::move(c), !rows, !rows, nullptr});
        if (rows)
            work_.notify_one();
        else
            finished_.notify_all();
    }
}

void SheetChunks::serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        Job* job = nullptr;
        work_.wait(lock, [&] {
            if (stopping_) return true;
            for (Job& j : queue_)
                if (!j.started) {
                    job = &j;
                    return true;
                }
            return false;
        });
        if (!job) return;
        job->started = true;
        SheetChunk& c = *job->chunk;
        lock.unlock();
        std::exception_ptr failure;
        try {
            read_plain_rows(c.text(), shared_count_, c.plain);
        } catch (...) {  // only running out of memory
            failure = std::current_exception();
        }
        lock.lock();
        job->failure = failure;
        job->done = true;
        finished_.notify_all();
    }
}

const SheetChunk* SheetChunks::next() {
    if (threads_.empty()) {
        if (!current_) current_ = std::make_unique<SheetChunk>();
        if (!cutter_.cut(*current_)) return nullptr;
        if (current_->rows) read_plain_rows(current_->text(), shared_count_, current_->plain);
        return current_.get();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (current_) spare_.push_back(std::move(current_));
    finished_.wait(lock, [&] { return queue_.empty() ? ended_ : queue_.front().done; });
    if (queue_.empty()) {
        if (fault_) std::rethrow_exception(fault_);
        return nullptr;
    }
    Job job = std::move(queue_.front());
    queue_.pop_front();
    room_.notify_one();
    lock.unlock();
    if (job.failure) std::rethrow_exception(job.failure);
    current_ = std::move(job.chunk);
    return current_.get();
}

}  // namespace tovarin
