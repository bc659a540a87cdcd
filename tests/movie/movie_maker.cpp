// Test movies encoded with the codec libraries' own encoders (see movie_maker.h).
#include "movie_maker.h"

#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Time is the playback second at which the page is placed. Header pages use -2 for a beginning
// page and -1 for the other headers. Order is 0 for headers, 1 for video and 2 for sound.
struct TimedPage {
    double Time;
    int Order;
    std::vector<uint8_t> Bytes;
};

// Header bytes then body bytes, which is how the page appears in a file.
void AppendPage(std::vector<uint8_t>* out, const ogg_page& page) {
    out->insert(out->end(), page.header, page.header + page.header_len);
    out->insert(out->end(), page.body, page.body + page.body_len);
}

// Rounds half away from zero, then clamps to 0..255. For example, -3 gives 0, 12.5 gives 13 and
// 300.4 gives 255.
uint8_t Clamp255(double v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : std::lround(v))); }

// Colours packed as 0xRRGGBB, the layout RgbToYuv unpacks.
const uint32_t kPalette[8] = {0xE03020, 0x20C040, 0x3050E0, 0xF0E040, 0x40E0E0, 0xD040D0, 0x808080, 0xF8F8F8};

// A Theora packet held back from libogg when PagePerFrame is off, with its granule position and
// the frame that produced it.
struct LoosePacket {
    std::vector<uint8_t> Bytes;
    int64_t GranulePos;
    int Frame;
};

// Writes the low `bytes` bytes, least significant first. For example, 0x7E0 with 4 bytes gives E0
// 07 00 00.
void PutLe(std::vector<uint8_t>* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Pages of at most six lacing segments, so that packets run on over several pages (which libogg's
// own paging does only for packets of 255 segments and more).
void PaginateSmall(const std::vector<LoosePacket>& packets, uint32_t serial, uint32_t sequence, const MovieRecipe& recipe,
                   std::vector<TimedPage>* pages) {
    constexpr size_t kSegments = 6;
    // pi is the packet being laced and po is the offset in it where the next segment starts; both
    // carry over between pages.
    size_t pi = 0, po = 0;
    while (pi < packets.size()) {
        std::vector<uint8_t> lacing, body;
        // Stays -1 when no packet ends on this page, which is how Ogg marks such a page.
        int64_t granule = -1;
        // A page that starts with po > 0 resumes a packet, so it gets the continued flag.
        const bool continued = po > 0;
        const int frame = packets[pi].Frame;
        while (lacing.size() < kSegments && pi < packets.size()) {
            const std::vector<uint8_t>& p = packets[pi].Bytes;
            // A 600-byte packet gives 255, 255, 90. A 510-byte packet gives 255, 255 and then a 0
            // segment to end it. An empty packet gives a single 0.
            const size_t seg = std::min<size_t>(255, p.size() - po);
            lacing.push_back(static_cast<uint8_t>(seg));
            body.insert(body.end(), p.begin() + static_cast<long>(po), p.begin() + static_cast<long>(po + seg));
            po += seg;
            // Any segment shorter than 255 closes the packet, so the page's granule becomes that
            // packet's.
            if (seg < 255) {
                granule = packets[pi].GranulePos;
                ++pi;
                po = 0;
            }
        }
        std::vector<uint8_t> header = {'O', 'g', 'g', 'S', 0};
        // Flag 1 marks a continued packet; flag 4 (end of stream) is set when the last packet
        // finishes on this page.
        header.push_back(static_cast<uint8_t>((continued ? 1 : 0) | (pi == packets.size() ? 4 : 0)));
        PutLe(&header, static_cast<uint64_t>(granule), 8);
        PutLe(&header, serial, 4);
        PutLe(&header, sequence++, 4);
        PutLe(&header, 0, 4);
        header.push_back(static_cast<uint8_t>(lacing.size()));
        header.insert(header.end(), lacing.begin(), lacing.end());
        ogg_page page;
        page.header = header.data();
        page.header_len = static_cast<long>(header.size());
        page.body = body.data();
        page.body_len = static_cast<long>(body.size());
        ogg_page_checksum_set(&page);
        // Timed by the frame of the packet open at the page start, as frame * den / num. Frame 30
        // at 30/1 fps gives 1.0 s.
        TimedPage t{static_cast<double>(frame) * recipe.FpsDenominator / recipe.FpsNumerator, 1, header};
        t.Bytes.insert(t.Bytes.end(), body.begin(), body.end());
        pages->push_back(std::move(t));
    }
}

}  // namespace

// Maps one nibble of the frame (the low nibble, or bits 4..7 when half is set) to 16 + n*14, range
// 16..226. Frame 37 (0x25) gives 86 and 44, so the two levels together recover frame & 255.
int FrameMarkLevel(int frame, int half) { return 16 + ((half ? frame >> 4 : frame) & 15) * 14; }

void RgbToYuv(uint32_t rgb, int* y, int* u, int* v) {
    // White (0xFFFFFF) gives Y = 16 + 0.859*255, rounding to 235, and U = V = 128, because each
    // chroma row of coefficients sums to zero.
    const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    *y = Clamp255(16 + 0.257 * r + 0.504 * g + 0.098 * b);
    *u = Clamp255(128 - 0.148 * r - 0.291 * g + 0.439 * b);
    *v = Clamp255(128 + 0.439 * r - 0.368 * g - 0.071 * b);
}

// The rows above Height/2 are two flat grays carrying the frame mark: left from the low nibble,
// right from the high nibble. Below them is a checkerboard of 8x8 cells from kPalette that shifts
// one palette entry per frame, with optional per-pixel noise.
SourceFrame MakeSourceFrame(const MovieRecipe& recipe, int frame) {
    SourceFrame f;
    f.Width = recipe.Width;
    f.Height = recipe.Height;
    f.Pixels.resize(static_cast<size_t>(recipe.Width) * recipe.Height);
    const int band = recipe.Height / 2;
    const uint32_t low = static_cast<uint32_t>(FrameMarkLevel(frame, 0));
    const uint32_t high = static_cast<uint32_t>(FrameMarkLevel(frame, 1));
    for (int y = 0; y < recipe.Height; ++y) {
        for (int x = 0; x < recipe.Width; ++x) {
            uint32_t c;
            if (y < band) {
                // Multiplying by 0x010101 copies the level into R, G and B. For example, 86 gives
                // 0x565656.
                c = (x < recipe.Width / 2 ? low : high) * 0x010101u;
            } else {
                // For x=20, y=10, frame=1 the index is 2 + 3 + 1 = 6, which selects 0x808080.
                c = kPalette[((x / 8) + (y / 8) * 3 + frame) % 8];
                if (recipe.Noise > 0) {
                    // The hash depends only on x, y and frame, so the same recipe always yields
                    // the same pixels.
                    const uint32_t h = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^
                                       (static_cast<uint32_t>(frame) * 83492791u);
                    // Spreads d over -Noise..Noise. With Noise 3 it is h%7 - 3.
                    const int d = static_cast<int>(h % static_cast<uint32_t>(2 * recipe.Noise + 1)) - recipe.Noise;
                    uint32_t out = 0;
                    // Shifts 0, 8 and 16 add d to each colour channel separately, clamping each
                    // one to 0..255.
                    for (int shift = 0; shift <= 16; shift += 8) {
                        const int v = static_cast<int>((c >> shift) & 0xFF) + d;
                        out |= static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)) << shift;
                    }
                    c = out;
                }
            }
            f.Pixels[static_cast<size_t>(y) * recipe.Width + x] = c;
        }
    }
    return f;
}

static void EncodeVideo(const MovieRecipe& recipe, TestMovie* movie, std::vector<TimedPage>* headerPages,
                        std::vector<TimedPage>* dataPages) {
    th_info ti;
    th_info_init(&ti);
    ti.frame_width = static_cast<ogg_uint32_t>(recipe.Width);
    ti.frame_height = static_cast<ogg_uint32_t>(recipe.Height);
    ti.pic_width = ti.frame_width;
    ti.pic_height = ti.frame_height;
    ti.fps_numerator = static_cast<ogg_uint32_t>(recipe.FpsNumerator);
    ti.fps_denominator = static_cast<ogg_uint32_t>(recipe.FpsDenominator);
    ti.aspect_numerator = 1;
    ti.aspect_denominator = 1;
    ti.colorspace = TH_CS_UNSPECIFIED;
    ti.pixel_fmt = static_cast<th_pixel_fmt>(recipe.PixelFormat);
    // 63 is the top of Theora's quality scale.
    ti.quality = 63;
    // A granule position is the keyframe number shifted left by 6, plus the frames since that
    // keyframe.
    ti.keyframe_granule_shift = 6;
    th_enc_ctx* enc = th_encode_alloc(&ti);
    int keyInterval = recipe.KeyframeInterval;
    th_encode_ctl(enc, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &keyInterval, sizeof keyInterval);

    ogg_stream_state os;
    // This serial is reused by PaginateSmall so its hand-made pages belong to the same stream.
    ogg_stream_init(&os, 0x7E0);
    th_comment tc;
    th_comment_init(&tc);
    ogg_packet op;
    ogg_page og;
    bool first = true;
    while (th_encode_flushheader(enc, &tc, &op) > 0) {
        ogg_stream_packetin(&os, &op);
        if (first) {
            // The beginning page holds only the first header.
            while (ogg_stream_flush(&os, &og) > 0) {
                TimedPage p{-2, 0, {}};
                AppendPage(&p.Bytes, og);
                // Inserted at the front so this stream's beginning page comes before every other
                // header page.
                headerPages->insert(headerPages->begin(), p);
            }
            first = false;
        }
    }
    while (ogg_stream_flush(&os, &og) > 0) {
        TimedPage p{-1, 0, {}};
        AppendPage(&p.Bytes, og);
        headerPages->push_back(p);
    }

    std::vector<LoosePacket> packets;
    // 444 keeps full-size chroma, 422 halves the width and 420 halves both. For example, 64x48 in
    // 420 gives 32x24 planes.
    const int cw = recipe.PixelFormat == TH_PF_444 ? recipe.Width : recipe.Width / 2;
    const int ch = recipe.PixelFormat == TH_PF_420 ? recipe.Height / 2 : recipe.Height;
    std::vector<uint8_t> yp(static_cast<size_t>(recipe.Width) * recipe.Height), up(static_cast<size_t>(cw) * ch),
        vp(static_cast<size_t>(cw) * ch);
    // Subsampling factors, 1 or 2 in each direction.
    const int sx = recipe.Width / cw, sy = recipe.Height / ch;
    for (int f = 0; f < recipe.Frames; ++f) {
        SourceFrame src = MakeSourceFrame(recipe, f);
        for (int y = 0; y < recipe.Height; ++y)
            for (int x = 0; x < recipe.Width; ++x) {
                int Y, U, V;
                RgbToYuv(src.At(x, y), &Y, &U, &V);
                yp[static_cast<size_t>(y) * recipe.Width + x] = static_cast<uint8_t>(Y);
            }
        // Each chroma sample is the truncated mean of the U and V of the sx*sy source pixels it
        // covers, four of them for 420.
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                int su = 0, sv = 0;
                for (int dy = 0; dy < sy; ++dy)
                    for (int dx = 0; dx < sx; ++dx) {
                        int Y, U, V;
                        RgbToYuv(src.At(x * sx + dx, y * sy + dy), &Y, &U, &V);
                        su += U;
                        sv += V;
                    }
                up[static_cast<size_t>(y) * cw + x] = static_cast<uint8_t>(su / (sx * sy));
                vp[static_cast<size_t>(y) * cw + x] = static_cast<uint8_t>(sv / (sx * sy));
            }
        // The RGB source frame is kept in movie->Frames in encode order.
        movie->Frames.push_back(std::move(src));
        th_ycbcr_buffer buf;
        // Planes are tightly packed, so each stride equals the plane width.
        buf[0] = {recipe.Width, recipe.Height, recipe.Width, yp.data()};
        buf[1] = {cw, ch, cw, up.data()};
        buf[2] = {cw, ch, cw, vp.data()};
        th_encode_ycbcr_in(enc, buf);
        // Passing 1 on the last frame tells the encoder no more frames follow.
        while (th_encode_packetout(enc, f == recipe.Frames - 1 ? 1 : 0, &op) > 0) {
            // Without PagePerFrame the packets go to PaginateSmall, and os receives no data
            // packets here.
            if (!recipe.PagePerFrame) {
                packets.push_back({std::vector<uint8_t>(op.packet, op.packet + op.bytes), op.granulepos, f});
                continue;
            }
            ogg_stream_packetin(&os, &op);
        }
        // With PagePerFrame, flush forces this frame's packets onto their own pages before the
        // next frame.
        while ((recipe.PagePerFrame ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) > 0) {
            TimedPage p{static_cast<double>(f) * recipe.FpsDenominator / recipe.FpsNumerator, 1, {}};
            AppendPage(&p.Bytes, og);
            dataPages->push_back(p);
        }
    }
    while (ogg_stream_flush(&os, &og) > 0) {
        // Leftover pages are timed just after the last frame.
        TimedPage p{static_cast<double>(recipe.Frames) * recipe.FpsDenominator / recipe.FpsNumerator, 1, {}};
        AppendPage(&p.Bytes, og);
        dataPages->push_back(p);
    }
    // os.pageno continues the page sequence numbers from where libogg's header pages stopped.
    if (!packets.empty()) PaginateSmall(packets, 0x7E0, static_cast<uint32_t>(os.pageno), recipe, dataPages);
    ogg_stream_clear(&os);
    th_comment_clear(&tc);
    th_encode_free(enc);
    th_info_clear(&ti);
}

// Encodes a mono Vorbis stream of a 440 Hz sine at amplitude 0.4 lasting SoundSeconds10 tenths of
// a second. It also stores the same samples as int16 in movie->Sound.
static void EncodeSound(const MovieRecipe& recipe, TestMovie* movie, std::vector<TimedPage>* headerPages,
                        std::vector<TimedPage>* dataPages) {
    constexpr int kRate = kTrackRate;
    vorbis_info vi;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, 1, kRate, 0.3f);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x50D);
    ogg_packet h0, h1, h2;
    vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
    ogg_page og;
    // The identification header goes alone on the beginning page.
    ogg_stream_packetin(&os, &h0);
    while (ogg_stream_flush(&os, &og) > 0) {
        TimedPage p{-2, 0, {}};
        AppendPage(&p.Bytes, og);
        // Otherwise the Vorbis beginning page goes second, behind the Theora one when video was
        // encoded first. The stable sort keeps that order among the -2 pages.
        if (recipe.VorbisFirst)
            headerPages->insert(headerPages->begin(), p);
        else
            headerPages->insert(headerPages->begin() + (headerPages->empty() ? 0 : 1), p);
    }
    ogg_stream_packetin(&os, &h1);
    ogg_stream_packetin(&os, &h2);
    while (ogg_stream_flush(&os, &og) > 0) {
        TimedPage p{-1, 0, {}};
        AppendPage(&p.Bytes, og);
        headerPages->push_back(p);
    }
    // Multiplying before dividing keeps tenths exact. SoundSeconds10 = 15 gives 1.5 s of samples.
    const int total = kRate * recipe.SoundSeconds10 / 10;
    int done = 0;
    ogg_packet op;
    // Runs every ready block through analysis and the bitrate manager into os, then takes out
    // pages. A flush also forces out a partial page.
    auto drain = [&](bool flush) {
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) ogg_stream_packetin(&os, &op);
        }
        while ((flush ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) > 0) {
            // The granule is the sample count where the page's last packet ends, so each page is
            // timed by the end of its audio.
            TimedPage p{static_cast<double>(ogg_page_granulepos(&og)) / kRate, 2, {}};
            AppendPage(&p.Bytes, og);
            dataPages->push_back(p);
        }
    };
    while (done < total) {
        const int n = std::min(1024, total - done);
        float** buffer = vorbis_analysis_buffer(&vd, n);
        for (int i = 0; i < n; ++i) {
            // Indexing by done + i keeps the phase continuous across chunks.
            buffer[0][i] = 0.4f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(done + i) / kRate);
            // Peak value is about 0.4 * 32767, which is 13107.
            movie->Sound.push_back(static_cast<int16_t>(std::lround(buffer[0][i] * 32767.0f)));
        }
        vorbis_analysis_wrote(&vd, n);
        done += n;
        drain(false);
    }
    // Writing 0 samples marks the end of input, so the encoder emits its final blocks.
    vorbis_analysis_wrote(&vd, 0);
    drain(true);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
}

// Video is encoded before sound, so among data pages with equal Time the stable sorts keep video
// pages ahead of sound pages. Each stream's pages also keep the order they were made in.
TestMovie MakeTestMovie(const MovieRecipe& recipe) {
    TestMovie movie;
    std::vector<TimedPage> headers, data;
    if (!recipe.NoTheora) EncodeVideo(recipe, &movie, &headers, &data);
    if (recipe.SoundSeconds10 > 0) EncodeSound(recipe, &movie, &headers, &data);
    // Beginning pages first, then the other headers, then the data in time order.
    std::stable_sort(headers.begin(), headers.end(), [](const TimedPage& a, const TimedPage& b) { return a.Time < b.Time; });
    std::stable_sort(data.begin(), data.end(), [](const TimedPage& a, const TimedPage& b) { return a.Time < b.Time; });
    for (const TimedPage& p : headers) movie.File.insert(movie.File.end(), p.Bytes.begin(), p.Bytes.end());
    for (const TimedPage& p : data) movie.File.insert(movie.File.end(), p.Bytes.begin(), p.Bytes.end());
    return movie;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // Returns false if the file cannot be opened or fewer bytes were written than given.
    return n == bytes.size();
}

// Walks the file page by page and puts junk bytes before pages first, first+every, first+2*every
// and so on. For example, first=1 and every=2 selects pages 1, 3, 5. every must be nonzero.
std::vector<uint8_t> WithJunkBeforePages(const std::vector<uint8_t>& file, int first, int every, size_t junk) {
    std::vector<uint8_t> out;
    size_t at = 0;
    for (int page = 0; at + 27 <= file.size(); ++page) {
        const size_t segments = file[at + 26];
        size_t length = 27 + segments;
        for (size_t s = 0; s < segments && at + 27 + s < file.size(); ++s) length += file[at + 27 + s];
        if (page >= first && (page - first) % every == 0) {
            // Bytes that never spell the capture pattern "OggS".
            for (size_t i = 0; i < junk; ++i) out.push_back(static_cast<uint8_t>(0xA0 + (i * 7) % 31));
        }
        const size_t end = std::min(file.size(), at + length);
        out.insert(out.end(), file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(end));
        at = end;
    }
    out.insert(out.end(), file.begin() + static_cast<long>(at), file.end());
    return out;
}
