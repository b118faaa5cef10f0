#include "upload/characters_configuration.h"

#include "upload_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvo::test {
namespace {

using sim::RequestKind;

class CharactersConfigurationTest : public UploadTest {};

TEST_F(CharactersConfigurationTest, CharacterReplacesItsEightBytesOnly)
{
    struct Case {
        int page;
        int slot;
        int address;
    };
    const std::vector<Case> cases{
        {1, 2, 0xFC000 + 512 + 16},
        {0, 32, 0xFC000 + 256},  // byte position 256: bit 8 of the position is used
        {0, 0, 0xFC000},
        {3, 63, 0xFC000 + 3 * 512 + 504},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const int page = c.address / 512 * 512;
        const auto before = pagePattern(n);
        preload(page, before);
        const ByteVector bitmap{0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, static_cast<std::uint8_t>(n)};
        // Page, slot, the bitmap and a byte after the tenth that is not used.
        // Filled in place: GCC 12 takes an insert into the two-byte vector
        // for a write out of bounds (-Warray-bounds).
        ByteVector file(2 + bitmap.size() + 1, 0xEE);
        file[0] = static_cast<std::uint8_t>(c.page);
        file[1] = static_cast<std::uint8_t>(c.slot);
        std::copy(bitmap.begin(), bitmap.end(), file.begin() + 2);
        const auto name = addFile("zeichen" + std::to_string(n++) + ".bin", file);

        EXPECT_EQ(UploadCharacter(fx.ctx, path(name)), 0);

        auto expected = before;
        std::copy(bitmap.begin(), bitmap.end(), expected.begin() + (c.address - page));
        EXPECT_EQ(flash(page, 512), expected);
    }
    EXPECT_TRUE(fx.ui.statuses.empty());
    EXPECT_TRUE(fx.ui.boxes.empty());
}

TEST_F(CharactersConfigurationTest, CharacterFileMissingOrShortGives99AndABox)
{
    addFile("kurz.bin", ByteVector{1, 2, 3, 4, 5, 6, 7, 8, 9});
    for (const std::string name : {"kurz.bin", "fehlt.bin"}) {
        SCOPED_TRACE(name);
        fx.ui.boxes.clear();
        EXPECT_EQ(UploadCharacter(fx.ctx, path(name)), 99);
        ASSERT_EQ(fx.ui.boxes.size(), 1u);
        EXPECT_EQ(fx.ui.boxes[0].prompt, path(name) + "\rDatei fehlt oder ist unvollständig!");
        EXPECT_EQ(fx.ui.boxes[0].title, "Fehler!");
        EXPECT_EQ(fx.ui.boxes[0].icon, Icon::Critical);
    }
    EXPECT_EQ(requests(RequestKind::PageToBuffer1) + bufferWrites(), 0);
}

TEST_F(CharactersConfigurationTest, FailingCharacterRequestEndsWithItsResult)
{
    for (const auto kind : {RequestKind::PageToBuffer1, RequestKind::WriteSpiTransfer, RequestKind::ProgramBuffer1}) {
        SCOPED_TRACE(static_cast<int>(kind));
        SimFixture local;
        local.openPort();
        local.sim.faults().ignoreRequestKind = static_cast<int>(kind);
        local.sim.faults().ignoreNth = 1;
        const auto name = addFile("zeichen.bin", ByteVector{0, 1, 1, 2, 3, 4, 5, 6, 7, 8});

        EXPECT_EQ(UploadCharacter(local.ctx, path(name)), 1);
        EXPECT_EQ(local.handheld().totalPagePrograms(), 0);
    }
}

TEST_F(CharactersConfigurationTest, NewConfigurationSetsThreeBytesAndKeepsTheRestOfThePage)
{
    auto before = pagePattern(2);
    before[113] = 3;  // loco address
    before[114] = 0;
    preload(kConfigurationRecord, before);

    EXPECT_EQ(WriteNewConfiguration(fx.ctx), 0);

    auto expected = before;
    expected[8] = 0;
    expected[9] = 1;
    expected[10] = 0;
    EXPECT_EQ(flash(kConfigurationRecord, 512), expected);
    EXPECT_EQ(fx.ui.statuses, std::vector<std::string>{"neue Konfiguration"});
    EXPECT_EQ(fx.handheld().pageProgramCount(kConfigurationRecord), 1);
}

TEST_F(CharactersConfigurationTest, ConfigurationAlreadySetIsWrittenBackUnchanged)
{
    auto before = pagePattern(6);
    before[8] = 0;
    before[9] = 1;
    before[10] = 0;
    preload(kConfigurationRecord, before);

    EXPECT_EQ(WriteNewConfiguration(fx.ctx), 0);

    EXPECT_EQ(flash(kConfigurationRecord, 512), before);
    EXPECT_EQ(fx.handheld().pageProgramCount(kConfigurationRecord), 1);
}

TEST_F(CharactersConfigurationTest, FailingConfigurationRequestLeavesTheRecordUnwritten)
{
    struct Case {
        RequestKind kind;
        int nth;
    };
    for (const auto& c : {Case{RequestKind::ReadFlashToSpi, 1}, Case{RequestKind::ReadSpi, 7},
                          Case{RequestKind::PageToBuffer1, 1}, Case{RequestKind::WriteSpi, 3},
                          Case{RequestKind::WriteSpiTransfer, 1}, Case{RequestKind::ProgramBuffer1, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        SimFixture local;
        local.openPort();
        const auto before = pagePattern(8);
        local.handheld().writeFlash(kConfigurationRecord, before);
        local.sim.faults().ignoreRequestKind = static_cast<int>(c.kind);
        local.sim.faults().ignoreNth = c.nth;

        EXPECT_EQ(WriteNewConfiguration(local.ctx), 1);

        EXPECT_EQ(local.handheld().readFlash(kConfigurationRecord, 512), before);
        EXPECT_EQ(local.handheld().totalPagePrograms(), 0);
        ASSERT_EQ(local.ui.boxes.size(), 1u);
        EXPECT_EQ(local.ui.boxes[0].title, "Timeout");
    }
}

} // namespace
} // namespace korvo::test
