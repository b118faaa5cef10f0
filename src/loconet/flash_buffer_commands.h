#pragma once

namespace korvo {

class Context;

// The five boot-loader requests through which the handheld's serial flash is
// read and written via the SPI buffer inside the handheld. Each returns 0 when
// the handheld answered, 1 after a time-out (its box has been shown).

// Runs the flash chip's continuous read (0xE8) of `count` bytes from
// `flashAddress`; the content then stands at SPI buffer positions 8 on.
int read_flash_to_spibuf(Context& ctx, int flashAddress, int count);
// Fetches SPI buffer positions offset..offset+19 into DevData(offset..offset+19).
int read_spibuf(Context& ctx, int offset);
// Stores DevData(offset..) in the SPI buffer; with spiLength > 0 the last data
// byte carries that length and the handheld runs the SPI transfer over
// positions 0..spiLength-1.
int write_to_spibuf(Context& ctx, int offset, int spiLength);
// Copies the flash page at pageAddress into the flash chip's buffer 1 (0x53).
int move_spibuf_to_buf1(Context& ctx, int pageAddress);
// Erases and programs buffer 1 into the page at pageAddress (0x83).
int write_buf1_to_flash(Context& ctx, int pageAddress);

} // namespace korvo
