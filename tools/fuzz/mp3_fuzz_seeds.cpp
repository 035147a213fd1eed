// Seeds for mp3_decode_fuzz: short streams from the frame writer in every version, mode and
// block kind, behind the kernel-choice byte. Usage: mp3_fuzz_seeds <dir>
#include "mp3frame.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    int n = 0;
    for (uint32_t version = 0; version < 3; ++version)
        for (uint32_t mode = 0; mode < 4; ++mode)
            for (uint32_t block = 0; block < 3; ++block) {
                std::vector<uint8_t> data = {(uint8_t)n};
                for (uint32_t frame = 0; frame < 3; ++frame) {
                    Mp3FrameSpec spec;
                    spec.id = version == 0;
                    spec.syncBit = version != 2;
                    spec.mode = mode;
                    spec.modeExtension = 3;
                    spec.protection = frame & 1;
                    spec.mainDataBegin = frame ? 20 : 0;
                    for (auto& granule : spec.granule)
                        for (Mp3Granule& g : granule) {
                            g.part23Length = 300;
                            g.bigValues = 40;
                            g.globalGain = 180;
                            g.windowSwitching = block != 0;
                            g.blockType = block ? 2 : 0;
                            g.mixedBlock = block == 2;
                            g.tableSelect[0] = 13;
                            g.tableSelect[1] = 24;
                            g.tableSelect[2] = 16;
                        }
                    for (uint32_t i = 0; i < 200; ++i)
                        spec.mainData.push_back((uint8_t)(i * 37 + frame));
                    Mp3Append(&data, Mp3WriteFrame(spec));
                }
                const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
                FILE* f = fopen(path.c_str(), "wb");
                if (!f || fwrite(data.data(), 1, data.size(), f) != data.size() || fclose(f))
                    return 1;
            }
    return 0;
}
