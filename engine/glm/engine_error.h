#pragma once
#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>

namespace tovarin {

// Every failure the engine reports; what() is the text shown to the user.
class EngineError : public std::runtime_error {
  public:
    explicit EngineError(const std::string& msg) : std::runtime_error(msg) {}
};

// Memory ran out during an analysis run, on whichever thread. It carries the size of what was
// analysed, for the caller's message that names the file, and no text of its own, so it can be
// thrown when memory is short. Still a bad_alloc to every caller that asks for one.
class AnalysisOutOfMemory : public std::bad_alloc {
  public:
    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
    AnalysisOutOfMemory(std::size_t rows, std::size_t treatments)
        : rows(rows), treatments(treatments) {}
    const char* what() const noexcept override { return "not enough memory to analyse the table"; }
    std::size_t rows;        // rows of the table given to the run
    std::size_t treatments;  // kUnknown when memory ran out before the rows were split
};

}  // namespace tovarin
