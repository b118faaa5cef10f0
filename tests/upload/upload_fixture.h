#pragma once

#include "package_files.h"
#include "sim_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace korvo::test {

using ByteVector = std::vector<std::uint8_t>;

// 16-bit little-endian values as the turnout data files hold them.
inline ByteVector valueFile(const std::vector<int>& values)
{
    ByteVector bytes;
    for (const int value : values) {
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    }
    return bytes;
}

// `count` values whose high bytes are not zero, so that a test sees that
// only the low 8 bits reach the handheld.
inline std::vector<int> patternValues(int count, int seed)
{
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(((i * 7 + seed * 31 + i / 256) & 0xFF) | (((i + seed) % 5) << 8));
    return values;
}

inline ByteVector lowBytes(const std::vector<int>& values, std::size_t first, std::size_t count)
{
    ByteVector bytes;
    for (std::size_t i = first; i < first + count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(values[i] & 0xFF));
    return bytes;
}

// A recognisable non-erased page content.
inline ByteVector pagePattern(int seed)
{
    ByteVector page(512);
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<std::uint8_t>((i * 13 + static_cast<std::size_t>(seed) * 41 + 5) & 0xFF);
    return page;
}

// The simulated handheld with its port open and a package folder of its own.
class UploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx.openPort();
        fx.ctx.package.PackageFolder = folder.path() + "/";
    }

    // Writes a package file and returns its name as the index would give it.
    std::string addFile(const std::string& name, const ByteVector& bytes)
    {
        writeBinaryFile(folder.file(name), bytes);
        return name;
    }
    std::string addTextFile(const std::string& name, const std::string& bytes)
    {
        writeTextFile(folder.file(name), bytes);
        return name;
    }
    std::string path(const std::string& name) const { return folder.file(name); }

    ByteVector flash(int address, int count) { return fx.handheld().readFlash(address, count); }
    void preload(int address, const ByteVector& bytes) { fx.handheld().writeFlash(address, bytes); }
    int requests(sim::RequestKind kind) const { return fx.sim.requestCount(kind); }
    int bufferWrites() const
    {
        return requests(sim::RequestKind::WriteSpi) + requests(sim::RequestKind::WriteSpiTransfer);
    }

    // Position of the first status equal to `text` (or starting with it when
    // `prefix`), -1 when none.
    int statusIndex(const std::string& text, bool prefix = false) const
    {
        const auto& statuses = fx.ui.statuses;
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            if (prefix ? statuses[i].rfind(text, 0) == 0 : statuses[i] == text)
                return static_cast<int>(i);
        }
        return -1;
    }

    SimFixture fx;
    TempFolder folder;
};

// Display codes of a text as the table gives them (only characters with a
// code of their own), for expected records.
inline ByteVector displayCodes(const std::string& upperText)
{
    static const std::string order = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    ByteVector codes;
    for (const char c : upperText) {
        const auto at = order.find(c);
        codes.push_back(static_cast<std::uint8_t>(at == std::string::npos ? 39 : at));
    }
    return codes;
}

} // namespace korvo::test
