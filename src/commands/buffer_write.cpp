#include "commands/buffer_write.h"

namespace korvo {

namespace {
constexpr int kChunkEntries = 20;
}

void putBufferWriteHeader(DeviceDataBuffer& devData, int pagePosition)
{
    devData[0] = kFlashBufferWrite;
    devData[1] = 0;
    devData[2] = (pagePosition >> 8) & 1;
    devData[3] = pagePosition & 0xFF;
}

int sendBufferWrite(BootLoader& loader, int finalOffset, int spiLength)
{
    for (int offset = 0; offset < finalOffset; offset += kChunkEntries) {
        if (const int result = loader.write_to_spibuf(offset, 0))
            return result;
    }
    return loader.write_to_spibuf(finalOffset, spiLength);
}

} // namespace korvo
