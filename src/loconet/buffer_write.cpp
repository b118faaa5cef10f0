/*
 * Fills a flash write's header and sends the buffer in chunks, starting the SPI transfer last.
 */
#include "loconet/buffer_write.h"

#include "loconet/flash_buffer_commands.h"

namespace korvo {

namespace {
constexpr int kChunkEntries = 20;
}

void putBufferWriteHeader(std::array<int, kDevDataEntries>& devData, int pagePosition)
{
    devData[0] = kFlashBufferWrite;
    devData[1] = 0;
    // Position 300 splits into 1 here and 44 below.
    devData[2] = (pagePosition >> 8) & 1;
    devData[3] = pagePosition & 0xFF;
}

int sendBufferWrite(Context& ctx, int finalOffset, int spiLength)
{
    // With finalOffset 40 this sends 0 and 20.
    for (int offset = 0; offset < finalOffset; offset += kChunkEntries) {
        if (const int result = write_to_spibuf(ctx, offset, 0))
            return result;
    }
    return write_to_spibuf(ctx, finalOffset, spiLength);
}

} // namespace korvo
