#pragma once
// One member of a zip archive (an XLSX), read through its central directory and inflated with
// zlib: enough to read back what the spreadsheet writer made, in-process.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shipmap::testing {

namespace zip_detail {
inline std::uint32_t le(std::string_view b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}
}  // namespace zip_detail

// The bytes of the member `name` of the archive `zip`, or nullopt when the archive is damaged or
// has no such member. Stored and deflated members only, no ZIP64.
inline std::optional<std::string> zip_member(std::string_view zip, std::string_view name) {
    using zip_detail::le;
    if (zip.size() < 22) return std::nullopt;
    // The end of the central directory: its signature within the last 64 KiB and 22 bytes.
    std::size_t end = std::string_view::npos;
    for (std::size_t at = zip.size() - 22;; --at) {
        if (le(zip, at, 4) == 0x06054b50) {
            end = at;
            break;
        }
        if (at == 0 || zip.size() - at > 65557) break;
    }
    if (end == std::string_view::npos) return std::nullopt;
    const std::uint32_t entries = le(zip, end + 10, 2);
    std::size_t at = le(zip, end + 16, 4);
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (at + 46 > zip.size() || le(zip, at, 4) != 0x02014b50) return std::nullopt;
        const std::uint32_t method = le(zip, at + 10, 2), packed = le(zip, at + 20, 4),
                            size = le(zip, at + 24, 4), name_length = le(zip, at + 28, 2),
                            extra = le(zip, at + 30, 2), comment = le(zip, at + 32, 2),
                            local = le(zip, at + 42, 4);
        if (at + 46 + name_length > zip.size()) return std::nullopt;
        if (zip.substr(at + 46, name_length) == name) {
            if (local + 30 > zip.size() || le(zip, local, 4) != 0x04034b50) return std::nullopt;
            const std::size_t data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
            if (data + packed > zip.size()) return std::nullopt;
            const std::string_view bytes = zip.substr(data, packed);
            if (method == 0) return std::string(bytes);
            if (method != 8) return std::nullopt;
            std::string out(size, '\0');
            z_stream z{};
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
            z.avail_in = static_cast<uInt>(bytes.size());
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            const int rc = inflate(&z, Z_FINISH);
            inflateEnd(&z);
            if (rc != Z_STREAM_END || z.total_out != size) return std::nullopt;
            return out;
        }
        at += 46 + name_length + extra + comment;
    }
    return std::nullopt;
}

}  // namespace shipmap::testing
