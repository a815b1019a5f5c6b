// Our BC7 encoder against libnvtt on the third-party test textures: megapixels per second
// per core (processor time, so threads do not flatter either side) and the decoded
// image's PSNR, per image and in total. Debian's libnvtt (2.0) has no BC7 encoder, so its
// reference is BC3 (DXT5), the other block format of 8 bits per texel.
//   bench_bc7 [folder of PNG images]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nvtt/nvtt.h>
#include <stb_image.h>

#include "app/core/switches.h"
#include "remastered/assets/bc7/bc7_level.h"

using namespace vorn::remastered;
namespace fs = std::filesystem;

namespace {

struct Image {
    std::string name;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Run {
    double cpu = 0, wall = 0;
    Bc7Loss loss;
};

// Times one encode (processor and wall time) and measures its decoded loss.
Run measure(const Image& image, const std::function<std::vector<uint8_t>()>& encodeAndDecode) {
    const double c0 = cpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    const std::vector<uint8_t> decoded = encodeAndDecode();
    Run r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    r.cpu = cpuSeconds() - c0;
    r.loss = measureBc7Loss(image.rgba.data(), decoded.data(), size_t(image.width) * image.height);
    return r;
}

// --- BC3, to read libnvtt's output back ---

void rgb565(uint16_t c, int out[3]) {
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    out[0] = (r << 3) | (r >> 2), out[1] = (g << 2) | (g >> 4), out[2] = (b << 3) | (b >> 2);
}

void decodeBc3Block(const uint8_t* block, uint8_t rgba[64]) {
    int alpha[8] = {block[0], block[1]};
    if (alpha[0] > alpha[1]) {
        for (int i = 1; i < 7; ++i) alpha[i + 1] = ((7 - i) * alpha[0] + i * alpha[1]) / 7;
    } else {
        for (int i = 1; i < 5; ++i) alpha[i + 1] = ((5 - i) * alpha[0] + i * alpha[1]) / 5;
        alpha[6] = 0, alpha[7] = 255;
    }
    uint64_t alphaBits = 0;
    for (int i = 0; i < 6; ++i) alphaBits |= uint64_t(block[2 + i]) << (8 * i);
    const uint8_t* c = block + 8;
    int colours[4][3];
    rgb565(uint16_t(c[0] | (c[1] << 8)), colours[0]);
    rgb565(uint16_t(c[2] | (c[3] << 8)), colours[1]);
    for (int k = 0; k < 3; ++k) {
        colours[2][k] = (2 * colours[0][k] + colours[1][k]) / 3;
        colours[3][k] = (colours[0][k] + 2 * colours[1][k]) / 3;
    }
    const uint32_t indices = uint32_t(c[4]) | (uint32_t(c[5]) << 8) | (uint32_t(c[6]) << 16) | (uint32_t(c[7]) << 24);
    for (int i = 0; i < 16; ++i) {
        const int* col = colours[(indices >> (2 * i)) & 3];
        for (int k = 0; k < 3; ++k) rgba[4 * i + k] = uint8_t(col[k]);
        rgba[4 * i + 3] = uint8_t(alpha[(alphaBits >> (3 * i)) & 7]);
    }
}

struct Collect : nvtt::OutputHandler {
    std::vector<uint8_t> bytes;
    void beginImage(int, int, int, int, int, int) override {}
    bool writeData(const void* data, int size) override {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return true;
    }
};

std::vector<uint8_t> nvttBc3(const Image& image, nvtt::Quality quality) {
    std::vector<uint8_t> bgra(image.rgba.size());
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        bgra[i] = image.rgba[i + 2], bgra[i + 1] = image.rgba[i + 1];
        bgra[i + 2] = image.rgba[i], bgra[i + 3] = image.rgba[i + 3];
    }
    nvtt::InputOptions in;
    in.setTextureLayout(nvtt::TextureType_2D, image.width, image.height);
    in.setMipmapData(bgra.data(), image.width, image.height);
    in.setMipmapGeneration(false);
    in.setGamma(1.0f, 1.0f);
    nvtt::CompressionOptions options;
    options.setFormat(nvtt::Format_BC3);
    options.setQuality(quality);
    Collect out;
    nvtt::OutputOptions outOptions;
    outOptions.setOutputHeader(false);
    outOptions.setOutputHandler(&out);
    nvtt::Compressor compressor;
    compressor.enableCudaAcceleration(false);
    compressor.process(in, options, outOptions);

    std::vector<uint8_t> decoded(image.rgba.size(), 0);
    const int bw = (image.width + 3) / 4, bh = (image.height + 3) / 4;
    if (out.bytes.size() < size_t(bw) * bh * 16) return decoded;
    uint8_t texels[64];
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            decodeBc3Block(&out.bytes[(size_t(by) * bw + bx) * 16], texels);
            for (int j = 0; j < 4 && 4 * by + j < image.height; ++j)
                for (int i = 0; i < 4 && 4 * bx + i < image.width; ++i)
                    std::copy(texels + 4 * (4 * j + i), texels + 4 * (4 * j + i) + 4,
                              &decoded[(size_t(4 * by + j) * image.width + size_t(4 * bx + i)) * 4]);
        }
    return decoded;
}

std::vector<uint8_t> ours(const Image& image, const Bc7Params& params, int workers) {
    const std::vector<uint8_t> blocks = encodeBc7Level(image.rgba.data(), image.width, image.height, params, workers);
    return decodeBc7Level(blocks.data(), image.width, image.height);
}

struct Encoder {
    std::string name;
    std::function<std::vector<uint8_t>(const Image&)> run;
    double pixels = 0, cpu = 0, wall = 0, psnrSum = 0;
    int images = 0;
};

fs::path defaultFolder() {
    if (vorn::switches::nonEmpty(vorn::Switch::SharedData))
        return fs::path(vorn::switches::text(vorn::Switch::SharedData)) / "textures";
    return fs::path(VORN_SHARED_DATA_DIR) / "textures";
}

} // namespace

int main(int argc, char** argv) {
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : defaultFolder();
    std::vector<Image> images;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".png") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        Image image;
        int channels = 0;
        stbi_uc* data = stbi_load(f.c_str(), &image.width, &image.height, &channels, 4);
        if (!data) continue;
        image.name = f.filename().string();
        image.rgba.assign(data, data + size_t(image.width) * image.height * 4);
        stbi_image_free(data);
        images.push_back(std::move(image));
    }
    if (images.empty()) {
        std::fprintf(stderr, "bench_bc7: no PNG images in %s\n", folder.c_str());
        return 1;
    }
    initBc7Tables();

    const int workers = bc7LevelWorkers();
    std::vector<Encoder> encoders;
    encoders.push_back({"ours perceptual", [](const Image& i) { return ours(i, Bc7Params::perceptualPreset(), 1); }});
    encoders.push_back({"ours linear", [](const Image& i) { return ours(i, Bc7Params::linearPreset(), 1); }});
    encoders.push_back({"ours perceptual x" + std::to_string(workers),
                        [workers](const Image& i) { return ours(i, Bc7Params::perceptualPreset(), workers); }});
    encoders.push_back({"nvtt BC3 fastest", [](const Image& i) { return nvttBc3(i, nvtt::Quality_Fastest); }});
    encoders.push_back({"nvtt BC3 normal", [](const Image& i) { return nvttBc3(i, nvtt::Quality_Normal); }});
    encoders.push_back({"nvtt BC3 production", [](const Image& i) { return nvttBc3(i, nvtt::Quality_Production); }});

    std::printf("%-36s %-10s %-22s %12s %10s %10s %10s\n", "image", "size", "encoder", "MPix/s/core", "MPix/s",
                "PSNR rgb", "PSNR a");
    for (const Image& image : images) {
        const double mpix = double(image.width) * image.height * 1e-6;
        for (Encoder& e : encoders) {
            const Run r = measure(image, [&] { return e.run(image); });
            e.pixels += mpix;
            e.cpu += r.cpu;
            e.wall += r.wall;
            e.psnrSum += r.loss.psnrRgb;
            ++e.images;
            const std::string size = std::to_string(image.width) + "x" + std::to_string(image.height);
            std::printf("%-36s %-10s %-22s %12.2f %10.2f %10.2f %10.2f\n", image.name.c_str(), size.c_str(),
                        e.name.c_str(), mpix / r.cpu, mpix / r.wall, r.loss.psnrRgb, r.loss.psnrAlpha);
        }
    }
    std::printf("\n%-22s %12s %10s %16s\n", "total", "MPix/s/core", "MPix/s", "mean PSNR rgb");
    for (const Encoder& e : encoders)
        std::printf("%-22s %12.2f %10.2f %16.2f\n", e.name.c_str(), e.pixels / e.cpu, e.pixels / e.wall,
                    e.psnrSum / e.images);
    const Encoder& best = encoders[0];
    for (size_t i = 3; i < encoders.size(); ++i)
        std::printf("ours perceptual against %s: %.2fx the speed per core, %+.2f dB\n", encoders[i].name.c_str(),
                    (best.pixels / best.cpu) / (encoders[i].pixels / encoders[i].cpu),
                    best.psnrSum / best.images - encoders[i].psnrSum / encoders[i].images);
    return 0;
}
