#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace korvo {

// The device data buffer DevData(0..512): one byte value an entry. Data
// replies land in it, buffer writes send from it. An index outside it is a
// fault of the program, not of a device: it throws instead of reaching into
// other memory.
class DeviceData {
public:
    static constexpr int kEntries = 513;

    std::uint8_t& operator[](int index) { return bytes_.at(static_cast<std::size_t>(index)); }
    std::uint8_t operator[](int index) const { return bytes_.at(static_cast<std::size_t>(index)); }

    // The value at `index`, 0 outside the buffer (a chunk that reaches past its end).
    std::uint8_t valueOr0(int index) const
    {
        return index >= 0 && index < kEntries ? bytes_[static_cast<std::size_t>(index)] : 0;
    }

    // Stores `values` from `offset` on. False, and nothing stored, when they
    // would not fit.
    bool store(int offset, std::span<const std::uint8_t> values)
    {
        if (offset < 0 || offset + static_cast<long long>(values.size()) > kEntries)
            return false;
        for (std::size_t k = 0; k < values.size(); ++k)
            bytes_[static_cast<std::size_t>(offset) + k] = values[k];
        return true;
    }

    auto begin() const { return bytes_.begin(); }
    auto end() const { return bytes_.end(); }

private:
    std::array<std::uint8_t, kEntries> bytes_{};
};

} // namespace korvo
