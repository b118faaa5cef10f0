#include "commands/buffer_write.h"

namespace korvo {

namespace {
constexpr int kChunkEntries = 20;
}

void putBufferWriteHeader(DeviceData& devData, int pagePosition)
{
    devData[0] = kFlashBufferWrite;
    devData[1] = 0;
    devData[2] = (pagePosition >> 8) & 1;
    devData[3] = pagePosition & 0xFF;
}

Result sendBufferWrite(BootLoader& loader, int finalOffset, int spiLength)
{
    for (int offset = 0; offset < finalOffset; offset += kChunkEntries) {
        if (const Result result = loader.write_to_spibuf(offset, 0))
            return result;
    }
    return loader.write_to_spibuf(finalOffset, spiLength);
}

} // namespace korvo
