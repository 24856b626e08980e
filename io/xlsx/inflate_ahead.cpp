#include "io/xlsx/inflate_ahead.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace tovarin {

namespace {

constexpr std::size_t kPiece = 256 << 10;
constexpr std::size_t kMaxPieces = 16;  // inflated ahead at most

struct Stopped {};  // the reader gave up: inflating ends

class Pieces {
  public:
    // Producer side. Throws Stopped once the reader has gone.
    void put(std::string piece) {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return stopped_ || pieces_.size() < kMaxPieces; });
        if (stopped_) throw Stopped{};
        pieces_.push_back(std::move(piece));
        ready_.notify_one();
    }
    void end(std::exception_ptr fault) {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        fault_ = fault;
        ready_.notify_one();
    }

    // Reader side: false at the end; rethrows the archive's fault there.
    bool get(std::string& piece) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return ended_ || !pieces_.empty(); });
        if (pieces_.empty()) {
            if (fault_) std::rethrow_exception(fault_);
            return false;
        }
        piece.swap(pieces_.front());
        pieces_.pop_front();
        room_.notify_one();
        return true;
    }
    void stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        room_.notify_one();
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<std::string> pieces_;
    bool ended_ = false, stopped_ = false;
    std::exception_ptr fault_;
};

}  // namespace

void stream_inflated_ahead(const ZipArchive& zip, const std::string& name,
                           const std::function<void(const char*, std::size_t)>& sink) {
    Pieces pieces;
    std::thread inflater([&] {
        std::string piece;
        try {
            zip.stream(name, [&](const char* p, std::size_t n) {
                piece.append(p, n);
                if (piece.size() >= kPiece) {
                    pieces.put(std::move(piece));
                    piece = std::string();
                    piece.reserve(kPiece + (64 << 10));
                }
            });
            if (!piece.empty()) pieces.put(std::move(piece));
            pieces.end(nullptr);
        } catch (const Stopped&) {
            pieces.end(nullptr);
        } catch (...) {
            const std::exception_ptr fault = std::current_exception();
            try {
                if (!piece.empty()) pieces.put(std::move(piece));
            } catch (const Stopped&) {
            }
            pieces.end(fault);
        }
    });
    struct Joiner {
        Pieces& pieces;
        std::thread& thread;
        ~Joiner() {
            pieces.stop();
            thread.join();
        }
    } joiner{pieces, inflater};
    std::string piece;
    while (pieces.get(piece)) sink(piece.data(), piece.size());
}

}  // namespace tovarin
