#pragma once

namespace korvo {

// Where the handheld keeps what the update writes: byte addresses in its
// serial flash (4 MiB), which is programmed in pages of 512 bytes. The one
// place for these figures: the program, the simulated handheld and the tests
// take them from here.
constexpr int kFlashBytes = 4 * 1024 * 1024;
constexpr int kFlashPageSize = 512;

// Commands of the serial flash chip, placed at SPI buffer position 0 before a
// transfer.
constexpr int kFlashContinuousRead = 0xE8; // address, then page bytes after 4 dummy bytes
constexpr int kFlashPageToBuffer1 = 0x53;  // copies a page into the chip's buffer 1
constexpr int kFlashProgramBuffer1 = 0x83; // erases a page and programs buffer 1 into it
constexpr int kFlashBufferWrite = 0x84;    // writes bytes into buffer 1 at a position
constexpr int kFlashCompareBuffer1 = 0x60; // compares a page with buffer 1 (status bit 6)
constexpr int kFlashStatusRead = 0xD7;     // the status register, in the byte after the command
// Status register: bit 7 ready, bit 6 set when the last compare found a
// difference, bits 5..2 the density (1101: 32 Mbit), bit 0 set for pages of
// 512 bytes. Bits 6 and 1 say nothing about the chip itself.
constexpr int kFlashStatusReady = 0x80;
constexpr int kFlashStatusCompareDiffers = 0x40;
constexpr int kFlashStatusChipMask = 0xBD;
constexpr int kFlashStatusOurChip = 0xB5;  // ready, 32 Mbit, 512-byte pages
// A continuous read returns the page from this transfer position on: after
// the command, three address bytes and four dummy bytes.
constexpr int kFlashReadPreamble = 8;

// Firmware image: 497 blocks of 64 bytes from the base on, 8 to a page, pages
// 0..62; the last page holds only block 496.
constexpr int kFirmwareBaseAddress = 0x300000;
constexpr int kFirmwareBlocks = 497;
constexpr int kLastFirmwareBlock = kFirmwareBlocks - 1;
constexpr int kBlockBytes = 64;
constexpr int kBlocksPerPage = kFlashPageSize / kBlockBytes;
constexpr int kFirmwareAreaBytes = kFirmwareBlocks * kBlockBytes;
constexpr int kLastFirmwarePage = kFirmwareBaseAddress + kLastFirmwareBlock / kBlocksPerPage * kFlashPageSize;
static_assert(kLastFirmwarePage == 0x307C00);

// Configuration record at the start of its page; the update sets bytes 8..10,
// bytes 113 and 114 hold the loco address (low and high 7 bits).
constexpr int kConfigurationRecord = 0x3F0000;
constexpr int kConfigurationRecordBytes = 128;
constexpr int kConfigurationPosition = 8;
constexpr int kConfigurationValues = 3;
constexpr int kLocoAddressLowPosition = 113;
constexpr int kLocoAddressHighPosition = 114;

// Turnout list: 256 values in bytes 8..263 of its page.
constexpr int kTurnoutListPage = 0x3F0800;
constexpr int kTurnoutListPosition = 8;
constexpr int kTurnoutListValues = 256;

// Display texts: 32-byte records, 16 to a page, 256 per language, languages
// 0..10.
constexpr int kTextAreaStart = 0x120000;
constexpr int kLanguageAreaBytes = 0x2000;
constexpr int kTextRecordBytes = 32;
constexpr int kTextsPerLanguage = 256;
constexpr int kTextLanguages = 11;
static_assert(kTextsPerLanguage * kTextRecordBytes == kLanguageAreaBytes);

// Flash address of the 32-byte record of text `number` of `language`.
constexpr int textRecordAddress(int language, int number)
{
    return kTextAreaStart + language * kLanguageAreaBytes + number * kTextRecordBytes;
}

// Turnout symbols: 256 symbols of two 32-byte halves.
constexpr int kSymbolAreaStart = 0xF8000;
constexpr int kSymbolCount = 256;
constexpr int kSymbolHalfBytes = 32;

// Flash address of byte 0 of half `half` of symbol `symbol`.
constexpr int symbolHalfAddress(int symbol, int half)
{
    return kSymbolAreaStart + symbol * 2 * kSymbolHalfBytes + half * kSymbolHalfBytes;
}

// Symbol assignment: 5 whole pages, one value a byte.
constexpr int kAssignmentAreaStart = 0xE0000;
constexpr int kAssignmentPages = 5;
constexpr int kAssignmentValuesWritten = kAssignmentPages * kFlashPageSize; // 2560

// Display characters: 8 bytes a character, 64 to a page. The area fills the
// rest of the 64 KiB flash block that the turnout symbols begin: 32 pages.
constexpr int kCharacterAreaStart = 0xFC000;
constexpr int kCharacterBytes = 8;
constexpr int kCharacterAreaPages = 32;
constexpr int kCharactersPerPage = kFlashPageSize / kCharacterBytes;
static_assert(kCharacterAreaStart + kCharacterAreaPages * kFlashPageSize == 0x100000);

// Flash address of the character in `slot` of character page `page`.
constexpr int characterAddress(int page, int slot)
{
    return kCharacterAreaStart + page * kFlashPageSize + slot * kCharacterBytes;
}

} // namespace korvo
