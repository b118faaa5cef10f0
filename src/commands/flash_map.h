#pragma once

namespace korvo {

// Where the handheld keeps what the update writes: byte addresses in its
// serial flash, which is programmed in pages of 512 bytes.
constexpr int kFlashPageSize = 512;

// Firmware image: 497 blocks of 64 bytes from the base on, pages 0..62; the
// last page holds only block 496.
constexpr int kFirmwareBaseAddress = 0x300000;
constexpr int kLastFirmwarePage = 0x307C00;

// Configuration record at the start of its page (bytes 113 and 114 hold the
// loco address).
constexpr int kConfigurationRecord = 0x3F0000;
constexpr int kConfigurationRecordBytes = 128;

// Turnout list: bytes 8..263 of its page.
constexpr int kTurnoutListPage = 0x3F0800;
constexpr int kTurnoutListPosition = 8;

// Display texts: 32-byte records, 256 per language, languages 0..10.
constexpr int kTextAreaStart = 0x120000;
constexpr int kLanguageAreaBytes = 0x2000;
constexpr int kTextRecordBytes = 32;

// Flash address of the 32-byte record of text `number` of `language`.
constexpr int textRecordAddress(int language, int number)
{
    return kTextAreaStart + language * kLanguageAreaBytes + number * kTextRecordBytes;
}

// Turnout symbols: 256 symbols of two 32-byte halves.
constexpr int kSymbolAreaStart = 0xF8000;
// Symbol assignment: 5 pages.
constexpr int kAssignmentAreaStart = 0xE0000;
// Display characters: page × 512 + slot × 8, 8 bytes a character.
constexpr int kCharacterAreaStart = 0xFC000;

} // namespace korvo
