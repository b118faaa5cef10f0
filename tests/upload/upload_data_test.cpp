/*
 * Runs UploadData with whole packages against a simulated handheld and checks what lands in flash,
 * in which order, and where a failure ends the run. The expected order is version query,
 * languages, symbols, assignment, turnout list, characters, configuration and a closing PM01.
 * Blocks without a file are skipped, but the configuration is written even for an empty package.
 * The helpers build input files and the records expected from them, and blockOrder condenses the
 * status texts to one label per block. Failure tests preload the configuration page and check that
 * it is unchanged and that no PM01 was sent.
 */
#include "upload/upload_data.h"

#include "upload/characters_configuration.h"
#include "upload/language_texts.h"
#include "upload/symbol_data.h"
#include "upload_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace korvo::test {
namespace {

using sim::RequestKind;

// Two upper-case digits, as the language files number their texts: 70 gives "46". The buffer has
// room for two digits and the terminating zero, so a number above 255 would be cut.
std::string hex2(int number)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", number);
    return text;
}

// A text record as it lies in flash: a length byte, then one display code per character. "JA"
// gives 2, 19, 10, and a space becomes code 39. The text must already be in upper case, because
// displayCodes gives lower-case letters 39 too.
ByteVector record(const std::string& upperText)
{
    ByteVector bytes{static_cast<std::uint8_t>(upperText.size())};
    const auto codes = displayCodes(upperText);
    bytes.insert(bytes.end(), codes.begin(), codes.end());
    return bytes;
}

// Ten bytes: page, slot, and eight data bytes counting up from the seed. The upload puts the eight
// at page * 512 + slot * 8 of the character area, so page 1, slot 2 means byte 16 of the second
// page.
ByteVector characterFile(int page, int slot, std::uint8_t seed)
{
    ByteVector file{static_cast<std::uint8_t>(page), static_cast<std::uint8_t>(slot)};
    for (std::uint8_t k = 0; k < 8; ++k)
        file.push_back(static_cast<std::uint8_t>(seed + k));
    return file;
}

// The blocks in the order their status texts appeared: "L0".."L10" for
// languages, "S" symbols, "A" assignment, "W" turnout list, "C" configuration.
std::vector<std::string> blockOrder(const std::vector<std::string>& statuses)
{
    std::vector<std::string> blocks;
    for (const auto& status : statuses) {
        std::string block;
        // The 8 is the length of "Sprache:", and the number runs up to the next space. Without a
        // space the count becomes huge and substr takes the rest of the text, so the label still
        // comes out.
        if (status.rfind("Sprache:", 0) == 0)
            block = "L" + status.substr(8, status.find(' ') - 8);
        else if (status.rfind("Mag.Sym.:", 0) == 0)
            block = "S";
        else if (status.rfind("SymZuord:", 0) == 0)
            block = "A";
        else if (status == "Weichenliste")
            block = "W";
        else if (status == "neue Konfiguration")
            block = "C";
        else
            continue;
        // Only neighbours are merged. The 256 symbol texts become one "S", while a block that
        // started again after another one would appear twice.
        if (blocks.empty() || blocks.back() != block)
            blocks.push_back(block);
    }
    return blocks;
}

class UploadDataTest : public UploadTest {
protected:
    std::string languageLines(int language) const
    {
        // Three cases in one file: a number that differs per language (language 2 gives "0E"), a
        // lower-case hex number for the last text, 255, and an empty text for number 16. The tests
        // expect the letters in upper case and the empty text as 21 spaces.
        return hex2(language * 7) + ": Sprache " + std::to_string(language) + "\r\nff: ende\r\n10: \r\n";
    }

};

// Covers every kind of block in one run. The pages that are changed only in part are preloaded
// with patterns, so that a lost neighbour would show.
TEST_F(UploadDataTest, FullPackageLandsWhereTheFilesSay)
{
    auto& package = fx.ctx.package;
    for (int language = 0; language < kLanguageCount; ++language)
        package.languageFile(language) = addTextFile("sprache" + std::to_string(language) + ".txt", languageLines(language));
    const auto symbols = patternValues(16384, 1);
    const auto assignment = patternValues(2561, 2);
    const auto list = patternValues(256, 3);
    package.WeichensymboleFile = addFile("symbole.bin", valueFile(symbols));
    package.WeichenzuordnungFile = addFile("zuordnung.bin", valueFile(assignment));
    package.WeichenlisteFile = addFile("liste.bin", valueFile(list));
    package.ZeichenFiles = {addFile("z1.bin", characterFile(1, 2, 0x10)), addFile("z2.bin", characterFile(0, 32, 0x20)),
                            addFile("z3.bin", characterFile(1, 2, 0x30))};

    const auto listPage = pagePattern(11);
    const auto configPage = pagePattern(12);
    const auto characterPage = pagePattern(13);
    const auto textPage = pagePattern(14);
    preload(kTurnoutListPage, listPage);
    preload(kConfigurationRecord, configPage);
    preload(kCharacterAreaStart + 512, characterPage);
    // A text record takes 32 bytes, 16 to a page. Of the three texts for language 2, with numbers
    // 14, 255 and 16, only the last lies on this page, so everything from byte 32 on must stay.
    preload(textRecordAddress(2, 0) + 512, textPage);  // language 2, texts 16..31

    EXPECT_EQ(UploadData(fx.ctx.uploadTarget(), fx.ctx.package), 0);

    EXPECT_TRUE(fx.ui.boxes.empty());
    EXPECT_TRUE(fx.sim.violations().empty());
    for (int language = 0; language < kLanguageCount; ++language) {
        SCOPED_TRACE(language);
        const auto expected = record("SPRACHE " + std::to_string(language));
        EXPECT_EQ(flash(textRecordAddress(language, language * 7), static_cast<int>(expected.size())), expected);
        EXPECT_EQ(flash(textRecordAddress(language, 255), 5), record("ENDE"));
        // A length byte of 21 and 21 spaces make the 22 bytes; an empty text is written as blanks,
        // not left out.
        EXPECT_EQ(flash(textRecordAddress(language, 16), 22), record(std::string(21, ' ')));
    }
    // The other records of a text page stay.
    const auto page = flash(textRecordAddress(2, 0) + 512, 512);
    EXPECT_EQ(ByteVector(page.begin() + 32, page.end()), ByteVector(textPage.begin() + 32, textPage.end()));

    EXPECT_EQ(flash(kSymbolAreaStart, 16384), lowBytes(symbols, 0, 16384));
    EXPECT_EQ(flash(kAssignmentAreaStart, 2560), lowBytes(assignment, 0, 2560));
    // The assignment file has a 2561st value. The page behind the area is still erased, so that
    // value was not written.
    EXPECT_EQ(flash(kAssignmentAreaStart + 2560, 512), ByteVector(512, 0xFF));

    auto expectedList = listPage;
    const auto listBytes = lowBytes(list, 0, 256);
    std::copy(listBytes.begin(), listBytes.end(), expectedList.begin() + 8);
    EXPECT_EQ(flash(kTurnoutListPage, 512), expectedList);

    // Characters in package order: the third file replaced the first one.
    auto expectedCharacters = characterPage;
    const auto third = characterFile(1, 2, 0x30);
    std::copy(third.begin() + 2, third.end(), expectedCharacters.begin() + 16);
    EXPECT_EQ(flash(kCharacterAreaStart + 512, 512), expectedCharacters);
    const auto second = characterFile(0, 32, 0x20);
    EXPECT_EQ(flash(kCharacterAreaStart + 256, 8), ByteVector(second.begin() + 2, second.end()));

    // The upload changes bytes 8 to 10 of the configuration page and keeps the rest.
    auto expectedConfig = configPage;
    expectedConfig[8] = 0;
    expectedConfig[9] = 1;
    expectedConfig[10] = 0;
    EXPECT_EQ(flash(kConfigurationRecord, 512), expectedConfig);

    EXPECT_EQ(blockOrder(fx.ui.statuses), (std::vector<std::string>{"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9", "L10",
                                                      "S", "A", "W", "C"}));
    // The handheld answered the first query, so neither a second query nor the extra PM01 that
    // goes before it was needed.
    EXPECT_EQ(requests(RequestKind::VersionRequest), 1);
    EXPECT_EQ(requests(RequestKind::Pm01), 1);  // the final one
}

TEST_F(UploadDataTest, PackageWithoutDataStillWritesTheConfigurationAndEndsWithPm01)
{
    const auto before = pagePattern(1);
    preload(kConfigurationRecord, before);
    // Time is taken from the fixture's clock, the difference covering the whole upload.
    const double start = fx.clock.seconds();

    EXPECT_EQ(UploadData(fx.ctx.uploadTarget(), fx.ctx.package), 0);

    EXPECT_EQ(fx.ui.statuses, std::vector<std::string>{"neue Konfiguration"});
    EXPECT_EQ(flash(kConfigurationRecord + 8, 3), (ByteVector{0, 1, 0}));
    EXPECT_EQ(requests(RequestKind::VersionRequest), 1);
    EXPECT_EQ(requests(RequestKind::Pm01), 1);
    EXPECT_GT(fx.clock.seconds() - start, 1.0);  // the closing wait
    EXPECT_TRUE(fx.ui.boxes.empty());
}

TEST_F(UploadDataTest, OnlyTheNamedBlocksAreLoadedInTheirOrder)
{
    fx.ctx.package.EnglischFile = addTextFile("en.txt", "01: STOP\r\n");
    fx.ctx.package.WeichenlisteFile = addFile("liste.bin", valueFile(patternValues(256, 0)));

    EXPECT_EQ(UploadData(fx.ctx.uploadTarget(), fx.ctx.package), 0);

    EXPECT_EQ(blockOrder(fx.ui.statuses), (std::vector<std::string>{"L1", "W", "C"}));
    EXPECT_EQ(flash(textRecordAddress(1, 1), 5), record("STOP"));
    // No German file was named, so the first byte of that language's record is still erased.
    EXPECT_EQ(flash(textRecordAddress(0, 1), 1), ByteVector{0xFF});
}

TEST_F(UploadDataTest, FileNamesAreResolvedInThePackageFolder)
{
    // Written on Windows: "\" separators and another case than on disk.
    addTextFile("texte/deutsch.txt", "01: JA\r\n");
    fx.ctx.package.DeutschFile = "Texte\\DEUTSCH.TXT";

    EXPECT_EQ(UploadData(fx.ctx.uploadTarget(), fx.ctx.package), 0);

    EXPECT_EQ(flash(textRecordAddress(0, 1), 3), record("JA"));
    EXPECT_TRUE(fx.ui.boxes.empty());
}

// A malformed line ends its own language file only: texts before it are written, texts after it
// are not, and the next language follows. The result stays 0, unlike with a missing language file,
// which stops the upload.
TEST_F(UploadDataTest, MalformedLanguageFileIsReportedAndTheUploadGoesOn)
{
    fx.ctx.package.DeutschFile = addTextFile("de.txt", "01: EINS\r\nkaputt\r\n02: ZWEI\r\n");
    fx.ctx.package.EnglischFile = addTextFile("en.txt", "01: ONE\r\n");

    EXPECT_EQ(UploadData(fx.ctx.uploadTarget(), fx.ctx.package), 0);

    ASSERT_EQ(fx.ui.boxes.size(), 1u);
    EXPECT_EQ(fx.ui.boxes[0].prompt, path("de.txt") + "\rFalsche Dateiformat!");
    EXPECT_EQ(flash(textRecordAddress(0, 1), 5), record("EINS"));
    EXPECT_EQ(flash(textRecordAddress(0, 2), 1), ByteVector{0xFF});
    EXPECT_EQ(flash(textRecordAddress(1, 1), 4), record("ONE"));
    EXPECT_EQ(blockOrder(fx.ui.statuses), (std::vector<std::string>{"L0", "L1", "C"}));
    EXPECT_EQ(requests(RequestKind::Pm01), 1);
}

TEST_F(UploadDataTest, FailingRequestStopsTheUpload)
{
    struct Case {
        RequestKind kind;
        int nth;
        std::vector<std::string> blocksSeen;
    };
    // The numbers count over the whole run. The German text uses the first page copy and the first
    // programming. Symbol pages are filled completely and need no copy, so the list makes the
    // second copy and the character the third. A block's status appears before its first request,
    // so the failing block is in the list; characters have no label in blockOrder.
    const std::vector<Case> cases{
        {RequestKind::PageToBuffer1, 1, {"L0"}},               // the German text
        {RequestKind::ProgramBuffer1, 2, {"L0", "S"}},          // the first symbol page
        {RequestKind::PageToBuffer1, 2, {"L0", "S", "W"}},      // the turnout list's page copy
        {RequestKind::PageToBuffer1, 3, {"L0", "S", "W"}},      // the character
        {RequestKind::ReadFlashToSpi, 1, {"L0", "S", "W", "C"}}, // the configuration
    };
    for (const auto& c : cases) {
        // nth stays below 10, so the number names kind and position without ambiguity.
        SCOPED_TRACE(static_cast<int>(c.kind) * 10 + c.nth);
        SimFixture local;
        local.openPort();
        local.ctx.device.RequestRetries = 0; // a request fails at its first time-out
        // The writes' requests alone: the read-back's failures have tests of their own.
        local.ctx.device.VerifyData = false;
        // A known page in place of erased flash, so that any write to the configuration would
        // show.
        const auto config = pagePattern(3);
        local.handheld().writeFlash(kConfigurationRecord, config);
        local.sim.faults().ignoreRequestKind = static_cast<int>(c.kind);
        local.sim.faults().ignoreNth = c.nth;
        auto& package = local.ctx.package;
        package.PackageFolder = folder.path() + "/";
        package.DeutschFile = addTextFile("de.txt", "01: EINS\r\n");
        package.WeichensymboleFile = addFile("symbole.bin", valueFile(patternValues(16384, 0)));
        package.WeichenlisteFile = addFile("liste.bin", valueFile(patternValues(256, 0)));
        package.ZeichenFiles = {addFile("z.bin", characterFile(0, 1, 9))};

        EXPECT_EQ(UploadData(local.ctx.uploadTarget(), local.ctx.package), 1);

        EXPECT_EQ(blockOrder(local.ui.statuses), c.blocksSeen);
        ASSERT_EQ(local.ui.boxes.size(), 1u);
        EXPECT_EQ(local.ui.boxes[0].title, "Timeout");
        // The configuration comes last, so a run that stopped early must leave the old one whole.
        EXPECT_EQ(local.handheld().readFlash(kConfigurationRecord, 512), config);
        EXPECT_EQ(local.sim.requestCount(RequestKind::Pm01), 0);
    }
}

TEST_F(UploadDataTest, UnusableDataFileStopsTheUploadWithItsBox)
{
    struct Case {
        const char* what;
        // Changes a package that so far names a good German file only. That is why each case gets
        // as far as "L0" before it stops.
        std::function<void(PackageIndex&)> damage;
        std::string reportedFile;
        std::vector<std::string> blocksSeen;
    };
    // A block's file is checked before its status appears, so the damaged block is missing from
    // the list. The short symbol file has 100 of the 32768 bytes needed, the short character file
    // 3 of 10.
    const std::vector<Case> cases{
        {"missing language", [](PackageIndex& p) { p.EnglischFile = "fehlt.txt"; }, "fehlt.txt", {"L0"}},
        {"short symbols", [this](PackageIndex& p) { p.WeichensymboleFile = addFile("kurz.bin", ByteVector(100, 1)); },
         "kurz.bin", {"L0"}},
        {"missing list", [](PackageIndex& p) { p.WeichenlisteFile = "weg.bin"; }, "weg.bin", {"L0"}},
        {"short character between good ones",
         [this](PackageIndex& p) {
             p.ZeichenFiles = {addFile("z1.bin", characterFile(0, 1, 1)), addFile("z2.bin", ByteVector{0, 2, 1}),
                               addFile("z3.bin", characterFile(0, 3, 3))};
         },
         "z2.bin", {"L0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimFixture local;
        local.openPort();
        const auto config = pagePattern(4);
        local.handheld().writeFlash(kConfigurationRecord, config);
        auto& package = local.ctx.package;
        package.PackageFolder = folder.path() + "/";
        package.DeutschFile = addTextFile("de.txt", "01: EINS\r\n");
        // Has to come after the folder and the German file are set, since it damages this finished
        // package.
        c.damage(package);

        EXPECT_EQ(UploadData(local.ctx.uploadTarget(), local.ctx.package), kBadDataFile);

        ASSERT_EQ(local.ui.boxes.size(), 1u);
        EXPECT_EQ(local.ui.boxes[0].prompt, path(c.reportedFile) + "\rDatei fehlt oder ist unvollständig!");
        EXPECT_EQ(local.ui.boxes[0].title, "Fehler!");
        EXPECT_EQ(local.ui.boxes[0].icon, Icon::Critical);
        EXPECT_EQ(blockOrder(local.ui.statuses), c.blocksSeen);
        // Only the German text's page was programmed (and the first character where there is one).
        const int characters = package.ZeichenFiles.empty() ? 0 : 1;
        EXPECT_EQ(local.handheld().totalPagePrograms(), 1 + characters);
        // Byte 24 is where slot 3 of page 0 begins, the place of z3.bin. It stays erased because
        // the upload ends at z2.bin.
        EXPECT_EQ(local.handheld().readFlash(kCharacterAreaStart + 24, 1), ByteVector{0xFF});
        EXPECT_EQ(local.handheld().readFlash(kConfigurationRecord, 512), config);
        EXPECT_EQ(local.sim.requestCount(RequestKind::Pm01), 0);
    }
}

// When the version query fails, the upload sends PM01 and asks once more. An answer to that second
// query lets the upload run as usual; otherwise it ends before the first block. A handheld that
// does not react to PM01 either gets no second query and a result of its own.
TEST_F(UploadDataTest, HandheldThatDoesNotAnswerGetsOnePm01AndOneMoreQuery)
{
    struct Case {
        const char* what;
        int ignoredQueries;   // version requests the handheld ignores from the first on
        bool silent;
        int result;
        int queries;
    };
    const std::vector<Case> cases{
        {"answers the second query", 1, false, 0, 2},
        {"answers neither query", 2, false, 1, 2},
        {"silent", 0, true, kHandheldGone, 1},  // PM01 fails as well, nothing heard: no second query
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimFixture local;
        local.openPort();
        // Without repeats a query is a single request, so the request count below equals the
        // number of queries.
        local.ctx.device.RequestRetries = 0; // a request fails at its first time-out
        if (c.ignoredQueries > 0) {
            local.sim.faults().ignoreRequestKind = static_cast<int>(RequestKind::VersionRequest);
            local.sim.faults().ignoreNth = 1;
            // With 1 the second query gets through, with 2 both are lost. PM01 is of another kind
            // and is still answered.
            local.sim.faults().ignoreCount = c.ignoredQueries;
        }
        local.sim.faults().silentHandheld = c.silent;
        local.ctx.package.PackageFolder = folder.path() + "/";
        local.ctx.package.DeutschFile = addTextFile("de.txt", "01: EINS\r\n");

        EXPECT_EQ(UploadData(local.ctx.uploadTarget(), local.ctx.package), c.result);

        EXPECT_EQ(local.sim.requestCount(RequestKind::VersionRequest), c.queries);
        if (c.result == 0) {
            EXPECT_EQ(local.handheld().readFlash(textRecordAddress(0, 1), 5), record("EINS"));
            EXPECT_EQ(local.sim.requestCount(RequestKind::Pm01), 2);  // the check's and the final one
        } else {
            // No page was copied or programmed, so the flash is as it was before the call.
            EXPECT_EQ(local.sim.requestCount(RequestKind::PageToBuffer1), 0);
            EXPECT_EQ(local.handheld().totalPagePrograms(), 0);
        }
        // The result alone tells the caller; a failed check shows no box, unlike a time-out within
        // a block.
        EXPECT_TRUE(local.ui.boxes.empty());
    }
}

} // namespace
} // namespace korvo::test
