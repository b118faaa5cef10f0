#include "commands/result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvo::test {
namespace {

TEST(CommandFailures, EachFailureCarriesThePlaceInForceWhenItHappened)
{
    CommandFailures failures;
    std::vector<std::string> seen;
    failures.setObserver([&seen](const CommandFailure& failure) { seen.push_back(failure.text()); });
    {
        const auto block = failures.at("block 9, page 0x300200");
        failures.commandFailed("write_to_spibuf", "Timeout");
        {
            const auto page = failures.at("language 0, page 0x120000");
            failures.commandFailed("write_buf1_to_flash", "Timeout");
        }
        // The inner place ended: the enclosing one holds again.
        failures.commandFailed("read_spibuf", "Timeout");
    }
    // Outside any place a failure names only its command.
    failures.commandFailed("send_pm01", "no acknowledgement");

    // The device layer's words read in German.
    EXPECT_EQ(seen, (std::vector<std::string>{"block 9, page 0x300200: write_to_spibuf: keine Antwort",
                                              "language 0, page 0x120000: write_buf1_to_flash: keine Antwort",
                                              "block 9, page 0x300200: read_spibuf: keine Antwort",
                                              "send_pm01: keine Bestätigung"}));
}

TEST(CommandFailures, AWatchSeesOnlyTheFailuresNotedWhileItLives)
{
    CommandFailures failures;
    {
        const auto place = failures.at("block 3, page 0x300000");
        failures.commandFailed("read_spibuf", "Timeout");
    }
    // A step that starts after an earlier one failed does not inherit its failure.
    const auto step = failures.watch();
    EXPECT_FALSE(step.last().has_value());
    {
        const auto inner = failures.watch();
        failures.commandFailed("QueryDeviceInfo", "Timeout");
        ASSERT_TRUE(inner.last().has_value());
        EXPECT_EQ(inner.last()->text(), "QueryDeviceInfo: keine Antwort");
    }
    failures.commandFailed("send_pm01", "stopped, not sent");
    ASSERT_TRUE(step.last().has_value());
    EXPECT_EQ(step.last()->command, "send_pm01");
    EXPECT_EQ(step.last()->place, "");
    EXPECT_EQ(step.last()->what, "stopped, not sent");
}

} // namespace
} // namespace korvo::test
