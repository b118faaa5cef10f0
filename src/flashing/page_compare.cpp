#include "flashing/page_compare.h"

#include "commands/boot_loader.h"
#include "commands/flash_map.h"

#include <algorithm>

namespace korvo {

namespace {

using Trust = BootLoader::ChipCompare::Trust;

// Read passes broken off by failing reads before a page counts as unreadable, as for firmware pages.
constexpr int kReadPasses = 6;

// Whether the status register names the chip whose compare the run uses;
// otherwise the compare is off for the rest of the run, with a note.
bool namesOurChip(BootLoader& loader, std::uint8_t status)
{
    if ((status & kFlashStatusChipMask) == kFlashStatusOurChip)
        return true;
    loader.chipCompare().trust = Trust::Unusable;
    loader.note("Flash-Vergleich nicht verfügbar (Status " + byteHexText(status) +
                "): Seiten mit eigenen Bytes werden vor und nach dem Schreiben ganz gelesen, jede Seite wird "
                "geschrieben");
    return false;
}

// The whole page, read in as many passes as it takes while reads fail.
Result readWholePage(BootLoader& loader, int pageAddress, std::vector<std::uint8_t>& bytes)
{
    FlashBytes read;
    for (int pass = 0; pass < kReadPasses; ++pass) {
        read = ReadFlash(loader, pageAddress, kFlashPageSize);
        if (read.result == kOk || read.result == kStopped || read.result == kHandheldGone)
            break;
    }
    if (read.result == kOk)
        bytes = std::move(read.bytes);
    return read.result == kOk || read.result == kStopped || read.result == kHandheldGone ? read.result
                                                                                          : kPageNotVerified;
}

// Whether the page's bytes hold every written byte.
bool holdsWritten(const std::vector<std::uint8_t>& pageBytes, int pageAddress, const std::vector<FlashPiece>& written)
{
    for (const auto& piece : written) {
        for (std::size_t k = 0; k < piece.bytes.size(); ++k) {
            const int position = piece.address - pageAddress + static_cast<int>(k);
            if (position < 0 || position >= static_cast<int>(pageBytes.size()) ||
                pageBytes[static_cast<std::size_t>(position)] != piece.bytes[k])
                return false;
        }
    }
    return true;
}

// Buffer 1 filled with the whole page as it has to be, in the 64-byte
// writes the firmware uses: after a lost copy nothing else can mend a page
// whose own bytes are known only from a read.
Result writeWholePage(BootLoader& loader, const std::vector<std::uint8_t>& page)
{
    for (int position = 0; position < kFlashPageSize; position += kBlockBytes) {
        const std::span<const std::uint8_t> bytes(page.data() + position, kBlockBytes);
        if (const Result result = loader.writeBuffer(position, bytes); result != kOk)
            return result;
    }
    return kOk;
}

// Looks for a page that already holds the written bytes (see ProgramPage).
// `pageBytes` receives the page when it was read whole.
Result checkUnchanged(BootLoader& loader, const PageToProgram& page, UnchangedCheck& check, bool& unchanged,
                      std::vector<std::uint8_t>& pageBytes)
{
    unchanged = false;
    if (!check.skip || !check.look || !CompareInUse(loader))
        return kOk;
    PageMatch match = PageMatch::NotUsed;
    if (const Result result = ComparePage(loader, page.address, match); result != kOk)
        return result;
    if (match != PageMatch::Equal) {
        // After the block's first page that differs, its others are written without looking.
        if (match == PageMatch::Differs)
            check.look = false;
        return kOk;
    }
    BootLoader::ChipCompare& chip = loader.chipCompare();
    if (!chip.confirmed) {
        // The chip has not yet shown that its "equal" is right: the page read
        // whole must agree.
        if (const Result result = readWholePage(loader, page.address, pageBytes); result != kOk)
            return result;
        unchanged = holdsWritten(pageBytes, page.address, page.written);
        if (unchanged) {
            chip.confirmed = true;
        } else {
            chip.trust = Trust::Unusable;
            loader.note("Flash-Vergleich: Seite " + flashAddressText(page.address) +
                        " als gleich gemeldet, gelesen aber abweichend; der Vergleich wird in diesem Lauf nicht "
                        "mehr benutzt");
        }
    } else if (page.whole) {
        unchanged = true;
    } else {
        FlashComparison comparison;
        if (const Result result = page.readBack(comparison); result != kOk)
            return result;
        unchanged = comparison.differing == 0;
        // Page and buffer 1 agree, the written bytes are not on the page:
        // buffer 1 lacks them.
        if (!unchanged) {
            if (const Result result = page.writeAgain(); result != kOk)
                return result;
        }
    }
    if (unchanged)
        ++loader.pageCounts().unchanged;
    else
        check.look = false;
    return kOk;
}

} // namespace

bool CompareInUse(BootLoader& loader) { return loader.chipCompare().trust != Trust::Unusable; }

Result ComparePage(BootLoader& loader, int pageAddress, PageMatch& match)
{
    match = PageMatch::NotUsed;
    BootLoader::ChipCompare& chip = loader.chipCompare();
    if (chip.trust == Trust::Unusable)
        return kOk;
    if (chip.trust == Trust::Untested) {
        std::uint8_t status = 0;
        // A status read that got no answer shows nothing of the chip either.
        if (const Result result = loader.readFlashStatus(status); result != kOk && result != kFailed)
            return result;
        else if (result == kFailed)
            status = 0;
        if (!namesOurChip(loader, status))
            return kOk;
        chip.trust = Trust::Usable;
    }
    std::uint8_t status = 0;
    // A compare without an answer counts as a difference: the page is
    // copied or programmed again, which costs only time.
    if (const Result result = loader.compareWithBuffer1(pageAddress, status); result != kOk) {
        if (result != kFailed)
            return result;
        match = PageMatch::Differs;
        return kOk;
    }
    // A chip that no longer names itself (its status reads 0xFF or 0x00)
    // is not asked any more.
    if ((status & kFlashStatusReady) != 0 && !namesOurChip(loader, status))
        return kOk;
    const bool equal = (status & kFlashStatusReady) != 0 && (status & kFlashStatusCompareDiffers) == 0;
    match = equal ? PageMatch::Equal : PageMatch::Differs;
    return kOk;
}

Result CopyPageToBuffer1(BootLoader& loader, int pageAddress)
{
    for (int attempt = 1; attempt <= kPageProgramAttempts; ++attempt) {
        if (const Result result = loader.move_spibuf_to_buf1(pageAddress); result != kOk)
            return result;
        PageMatch match = PageMatch::NotUsed;
        if (const Result result = ComparePage(loader, pageAddress, match); result != kOk)
            return result;
        if (match != PageMatch::Differs)
            return kOk;
    }
    loader.failures().commandFailed("move_spibuf_to_buf1", "Puffer 1 weicht nach " +
                                                               std::to_string(kPageProgramAttempts) +
                                                               " Kopien von der Seite ab");
    return kPageNotVerified;
}

Result ReadBackPieces(BootLoader& loader, const std::vector<FlashPiece>& pieces, FlashComparison& comparison)
{
    for (int pass = 0; pass < kReadPasses; ++pass) {
        comparison = CompareFlash(loader, pieces);
        if (comparison.result == kOk || comparison.result == kStopped || comparison.result == kHandheldGone)
            break;
    }
    if (comparison.result == kStopped || comparison.result == kHandheldGone)
        return comparison.result;
    return comparison.result == kOk ? kOk : kPageNotVerified;
}

Result ProgramPage(BootLoader& loader, const PageToProgram& page, UnchangedCheck& check, PageProgramEnd& end)
{
    end = {};
    std::vector<std::uint8_t> pageBytes;
    bool unchanged = false;
    // A page that cannot be read before its program is given up as unreadable.
    const auto unreadable = [&end](Result result) {
        if (result == kPageNotVerified)
            end.lastComparison.result = kFailed;
        return result;
    };
    if (const Result result = checkUnchanged(loader, page, check, unchanged, pageBytes); result != kOk)
        return unreadable(result);
    if (unchanged) {
        end.unchanged = true;
        return kOk;
    }
    // Without the compare the page's own bytes are known only from a read
    // of the page before it is programmed.
    const bool wholeReads = !page.whole && !CompareInUse(loader);
    std::vector<std::uint8_t> expected;
    if (wholeReads) {
        if (pageBytes.empty()) {
            if (const Result result = readWholePage(loader, page.address, pageBytes); result != kOk)
                return unreadable(result);
        }
        expected = pageBytes;
        for (const auto& piece : page.written) {
            for (std::size_t k = 0; k < piece.bytes.size(); ++k)
                expected[static_cast<std::size_t>(piece.address - page.address) + k] = piece.bytes[k];
        }
    }
    for (int attempt = 1;; ++attempt) {
        if (const Result result = loader.write_buf1_to_flash(page.address); result != kOk)
            return result;
        FlashComparison comparison;
        bool storedWhole = true;
        if (!page.whole && !wholeReads) {
            PageMatch match = PageMatch::NotUsed;
            if (const Result result = ComparePage(loader, page.address, match); result != kOk)
                return result;
            storedWhole = match != PageMatch::Differs;
        }
        // The page given up is read back all the same: its box names the
        // first written byte that differs, if one does.
        if (storedWhole || attempt == kPageProgramAttempts) {
            const Result read = wholeReads ? ReadBackPieces(loader, {FlashPiece{page.address, expected}}, comparison)
                                           : page.readBack(comparison);
            if (read != kOk) {
                end.lastComparison = comparison;
                return read;
            }
            if (storedWhole && comparison.differing == 0) {
                ++loader.pageCounts().verified;
                return kOk;
            }
        }
        end.lastComparison = comparison;
        if (attempt == kPageProgramAttempts)
            return kPageNotVerified;
        // A page that differs from buffer 1 is programmed again from it;
        // written bytes missing from the page are sent again.
        if (wholeReads) {
            if (const Result result = writeWholePage(loader, expected); result != kOk)
                return result;
        } else if (comparison.differing > 0) {
            if (const Result result = page.writeAgain(); result != kOk)
                return result;
        }
    }
}

Result CheckPageUnchanged(BootLoader& loader, const PageToProgram& page, UnchangedCheck& check, bool& unchanged)
{
    std::vector<std::uint8_t> pageBytes;
    return checkUnchanged(loader, page, check, unchanged, pageBytes);
}

} // namespace korvo
