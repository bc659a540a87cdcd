// The program icon: three balls on a dark ring, at 16, 32 and 48 pixels, 32-bit with an AND mask,
// in one .ico file. No state. Called by make_assets through MakeIcon.
#include <cmath>
#include <string>
#include <vector>

#include "asset_writer.h"

namespace {

Picture DrawIcon(int size) {
    Picture p = MakePicture(size, size, 1);
    const double s = size / 32.0;
    const double c = size / 2.0;
    ShadePicture(&p, 0, 0, size, size, [&](double x, double y) {
        const double dx = x - c, dy = y - c;
        const double r = std::sqrt(dx * dx + dy * dy);
        // Three balls on the ring: red at the bottom left, green at the bottom right, blue on top.
        const double ringRadius = 9.5 * s, ballRadius = 6.2 * s;
        const Rgba colours[3] = {{0.90, 0.19, 0.16, 1}, {0.20, 0.78, 0.25, 1}, {0.19, 0.38, 0.94, 1}};
        const double angles[3] = {kPi * 3 / 4, kPi / 4, -kPi / 2};
        for (int b = 0; b < 3; ++b) {
            const double bx = dx - ringRadius * Cosine(angles[b]), by = dy - ringRadius * Sine(angles[b]);
            const double d = std::sqrt(bx * bx + by * by);
            if (d < ballRadius) {
                const double light = Clamp01(0.55 - 0.45 * (bx + by) / (ballRadius * 1.41421356));
                const double shine = Clamp01(1 - std::sqrt((bx + 2 * s) * (bx + 2 * s) + (by + 2 * s) * (by + 2 * s)) / (1.8 * s));
                const Rgba base = colours[b];
                return Rgba{Clamp01(base.R * (0.4 + light) + shine), Clamp01(base.G * (0.4 + light) + shine),
                            Clamp01(base.B * (0.4 + light) + shine), 1};
            }
        }
        if (r < 15.5 * s && r > 4.5 * s) {
            const double rim = (r > 13.5 * s || r < 6.5 * s) ? 0.75 : 0.0;
            return Rgba{0.10 + 0.60 * rim, 0.12 + 0.55 * rim, 0.30 + 0.35 * rim, 1};
        }
        return Rgba{0, 0, 0, 0};
    });
    return p;
}

// One image of the file: BITMAPINFOHEADER with the doubled height, BGRA rows bottom up, then the
// AND mask, 1 bit per pixel, rows padded to 4 bytes.
std::vector<uint8_t> EncodeIconImage(const Picture& p) {
    std::vector<uint8_t> out;
    PutLe32(&out, 40);
    PutLe32(&out, static_cast<uint32_t>(p.Width));
    PutLe32(&out, static_cast<uint32_t>(p.Height * 2));
    PutLe16(&out, 1);
    PutLe16(&out, 32);
    PutLe32(&out, 0);
    PutLe32(&out, 0);
    PutLe32(&out, 0);
    PutLe32(&out, 0);
    PutLe32(&out, 0);
    PutLe32(&out, 0);
    for (int y = p.Height - 1; y >= 0; --y) {
        for (int x = 0; x < p.Width; ++x) {
            const uint8_t* px = &p.Data[(static_cast<size_t>(y) * p.Width + x) * 4];
            out.insert(out.end(), {px[2], px[1], px[0], px[3]});
        }
    }
    const int maskRow = ((p.Width + 31) / 32) * 4;
    for (int y = p.Height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(maskRow, 0);
        for (int x = 0; x < p.Width; ++x) {
            if (p.Data[(static_cast<size_t>(y) * p.Width + x) * 4 + 3] < 128) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

int MakeIcon(const std::string& path) {
    const int sizes[3] = {16, 32, 48};
    std::vector<std::vector<uint8_t>> images;
    for (const int size : sizes) images.push_back(EncodeIconImage(DrawIcon(size)));
    std::vector<uint8_t> out;
    PutLe16(&out, 0);
    PutLe16(&out, 1);  // icon
    PutLe16(&out, 3);
    uint32_t offset = 6 + 16 * 3;
    for (int i = 0; i < 3; ++i) {
        out.push_back(static_cast<uint8_t>(sizes[i]));
        out.push_back(static_cast<uint8_t>(sizes[i]));
        out.push_back(0);  // no palette
        out.push_back(0);
        PutLe16(&out, 1);   // planes
        PutLe16(&out, 32);  // bits per pixel
        PutLe32(&out, static_cast<uint32_t>(images[i].size()));
        PutLe32(&out, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
    return WriteWholeFile(path, out);
}
