#include "io/xls/compound_file.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "io/text/byte_codec.h"

namespace tovarin {

namespace {

using bytes::u16;
using bytes::u32;

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;

// Entry names compare without regard to the case of ASCII letters.
bool same_name(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

class CompoundFile {
  public:
    explicit CompoundFile(std::string_view file) : f_(file) {}

    bool open() {
        static const char kMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        if (f_.size() < 512 || std::memcmp(f_.data(), kMagic, 8) != 0) return false;
        const std::uint16_t shift = u16(f_, 0x1E);
        if (shift != 9 && shift != 12) return false;
        sector_size_ = std::size_t{1} << shift;
        if (u16(f_, 0x20) != 6) return false;
        mini_cutoff_ = u32(f_, 0x38);
        if (f_.size() < 2 * sector_size_) return false;
        sector_count_ = f_.size() / sector_size_ - 1;  // whole sectors after the header

        // The FAT's own sectors: 109 in the header, then the DIFAT chain.
        std::vector<std::uint32_t> fat_sectors;
        for (std::size_t i = 0; i < 109; ++i) {
            const std::uint32_t s = u32(f_, 0x4C + 4 * i);
            if (s <= kMaxRegularSector) fat_sectors.push_back(s);
        }
        std::uint32_t difat = u32(f_, 0x44);
        for (std::size_t guard = 0; difat <= kMaxRegularSector; ++guard) {
            if (guard > sector_count_ || !valid_sector(difat)) return false;
            const std::size_t at = offset(difat);
            for (std::size_t i = 0; i + 4 < sector_size_; i += 4) {
                const std::uint32_t s = u32(f_, at + i);
                if (s <= kMaxRegularSector) fat_sectors.push_back(s);
            }
            difat = u32(f_, at + sector_size_ - 4);
        }
        if (fat_sectors.size() > sector_count_) return false;
        for (std::uint32_t s : fat_sectors) {
            if (!valid_sector(s)) return false;
            const std::size_t at = offset(s);
            for (std::size_t i = 0; i < sector_size_; i += 4) fat_.push_back(u32(f_, at + i));
        }
        return true;
    }

    // Nothing when there is no such stream; `damaged` tells whether a broken chain is why.
    std::optional<std::string> stream(std::u16string_view wanted, bool& damaged) {
        damaged = true;
        auto dir = chain(u32(f_, 0x30), fat_, sector_size_, nullptr);
        if (!dir) return std::nullopt;
        const std::string& d = *dir;
        std::optional<std::string> mini_stream;
        for (std::size_t at = 0; at + 128 <= d.size(); at += 128) {
            const std::uint8_t type = static_cast<std::uint8_t>(d[at + 66]);
            const std::uint16_t name_bytes = u16(d, at + 64);
            if (name_bytes < 2 || name_bytes > 64) continue;
            std::u16string name;
            for (std::size_t i = 0; i + 2 < name_bytes; i += 2) name += char16_t(u16(d, at + i));
            const std::uint32_t start = u32(d, at + 116);
            const std::uint64_t size = u32(d, at + 120);  // version 3 files use 32 bits
            if (type == 5) {                              // root entry: holds the mini stream
                mini_stream = chain(start, fat_, sector_size_, nullptr, size);
                continue;
            }
            if (type != 2 || !same_name(name, wanted)) continue;
            if (size < mini_cutoff_) {
                if (!mini_stream) return std::nullopt;
                auto mini_fat = chain(u32(f_, 0x3C), fat_, sector_size_, nullptr);
                if (!mini_fat) return std::nullopt;
                std::vector<std::uint32_t> mfat;
                for (std::size_t i = 0; i + 4 <= mini_fat->size(); i += 4)
                    mfat.push_back(u32(*mini_fat, i));
                return chain(start, mfat, 64, &*mini_stream, size);
            }
            return chain(start, fat_, sector_size_, nullptr, size);
        }
        damaged = false;
        return std::nullopt;
    }

  private:
    bool valid_sector(std::uint32_t s) const { return s < sector_count_; }
    std::size_t offset(std::uint32_t s) const { return (std::size_t{s} + 1) * sector_size_; }

    // Follows a chain of sectors (of `unit` bytes, in the file or in `mini`) and returns at
    // most `size` bytes of it.
    std::optional<std::string> chain(std::uint32_t start, const std::vector<std::uint32_t>& fat,
                                     std::size_t unit, const std::string* mini,
                                     std::uint64_t size = UINT64_MAX) const {
        std::string out;
        const std::string_view src = mini ? std::string_view(*mini) : f_;
        const std::size_t base = mini ? 0 : unit;
        std::uint32_t s = start;
        for (std::size_t guard = 0; s != kEndOfChain && out.size() < size; ++guard) {
            if (s >= fat.size() || guard > fat.size()) return std::nullopt;
            const std::size_t at = base + std::size_t{s} * unit;
            if (at + unit > src.size()) return std::nullopt;
            out.append(src.substr(at, unit));
            s = fat[s];
        }
        if (size != UINT64_MAX) {
            if (out.size() < size) return std::nullopt;
            out.resize(static_cast<std::size_t>(size));
        }
        return out;
    }

    std::string_view f_;
    std::size_t sector_size_ = 512;
    std::size_t sector_count_ = 0;
    std::uint32_t mini_cutoff_ = 4096;
    std::vector<std::uint32_t> fat_;
};

}  // namespace

CompoundStream find_compound_stream(std::string_view file, std::u16string_view name) {
    CompoundFile cf(file);
    if (!cf.open()) return {CompoundStream::kDamaged, {}};
    bool damaged = false;
    auto s = cf.stream(name, damaged);
    if (s) return {CompoundStream::kFound, std::move(*s)};
    return {damaged ? CompoundStream::kDamaged : CompoundStream::kNoStream, {}};
}

std::optional<std::string> compound_file_stream(std::string_view file, std::u16string_view name) {
    auto s = find_compound_stream(file, name);
    if (s.status != CompoundStream::kFound) return std::nullopt;
    return std::move(s.data);
}

}  // namespace tovarin
