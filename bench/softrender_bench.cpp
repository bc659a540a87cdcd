// Megapixels per second of the software kernels (blit per format and blend mode, fills, lines,
// circles), with the same operations through pixman and SDL2's software blitter and a memcpy of the
// same size, registered side by side: names end in /ours, /pixman, /sdl or /memcpy, and the part
// before that names the operation they share.
#include <benchmark/benchmark.h>
#include <cmath>
#include <pixman.h>
#include <SDL.h>

#include "softrender_scenes.h"

namespace {

// Sets the MP/s counter as an iteration-invariant rate, so the library multiplies the
// per-iteration figure by the iteration count and divides by the elapsed time. For example, 640 x
// 480 = 307200 pixels gives 0.3072; 1000 iterations in 0.1 s then report 3072 MP/s.
void Count(benchmark::State& state, double pixels) {
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void RegisterOurs() {
    // OurScenes returns a temporary vector, which lives for the whole loop. Each lambda captures
    // its own copy of the scene, so the registered functions do not depend on that vector.
    for (const SoftRenderScene& scene : OurScenes())
        benchmark::RegisterBenchmark((scene.name + "/ours").c_str(), [scene](benchmark::State& state) {
            // g_DrawState is global and other scenes change it, so each scene has to set it again
            // here, before the timed loop and outside the measured time.
            scene.prepare();
            for (auto _ : state) scene.run();
            Count(state, scene.pixels);
        });
}

// --- pixman ---
pixman_image_t* PixmanDest(int f) {
    // Wraps the target MEMIMG's own pixels with no copy, so pixman draws into the same buffer our
    // kernels use. The rowstride is in bytes, taken from Body->Pitch; format 0 maps to r5g6b5 and
    // format 1 to x8r8g8b8.
    MEMIMG& d = g_Images->dest[f];
    return pixman_image_create_bits(f == 0 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, d.Width, d.Height,
                                    reinterpret_cast<uint32_t*>(d.Pixels), d.Body->Pitch);
}

void RegisterPixman() {
    for (int f = 0; f < 2; f++) {
        const std::string fmt = kFormatName[f];
        struct Op {
            std::string name;
            pixman_op_t op;
            int srcKind;  // 0 plain in dest format, 1 premultiplied ARGB (mixed alpha), 2 random alpha
        };
        // The names match OurScenes' case names, so results line up side by side: copy uses SRC,
        // both alpha cases use OVER with premultiplied ARGB, and add255 uses ADD on a plain
        // source.
        const Op ops[] = {{"copy", PIXMAN_OP_SRC, 0}, {"alpha", PIXMAN_OP_OVER, 1}, {"alpha_random", PIXMAN_OP_OVER, 2}, {"add255", PIXMAN_OP_ADD, 0}};
        for (const Op& op : ops)
            for (int sprites = 0; sprites < 2; sprites++) {
                // alpha_random has no sprite picture (BlitSource always returns the full-size
                // one), so the sprite variant is skipped here just as OurScenes skips it.
                if (sprites && op.srcKind == 2) continue;
                const std::string name = std::string(sprites ? "sprites32/" : "blit640/") + fmt + "/" + op.name + "/pixman";
                benchmark::RegisterBenchmark(name.c_str(), [f, op, sprites](benchmark::State& state) {
                    Images& im = *g_Images;
                    // The target and source images are created each time the function runs and
                    // released after the loop, so nothing pixman-side outlives one benchmark run.
                    pixman_image_t* dst = PixmanDest(f);
                    const int w = sprites ? kSprite : kW, h = sprites ? kSprite : kH;
                    pixman_image_t* src;
                    if (op.srcKind == 0) {
                        MEMIMG& s = sprites ? im.spritePlain[f] : im.plain[f];
                        src = pixman_image_create_bits(f == 0 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, w, h,
                                                       reinterpret_cast<uint32_t*>(s.Pixels), s.Body->Pitch);
                    } else {
                        // Only srcKind 1 reaches the sprite branch, because srcKind 2 sprites were
                        // skipped. The vectors are packed w per row, hence the stride of w * 4
                        // bytes.
                        std::vector<uint32_t>& v = sprites ? im.spriteArgbPremul : (op.srcKind == 1 ? im.argbPremul : im.argbRandomPremul);
                        src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, v.data(), w * 4);
                    }
                    for (auto _ : state) {
                        if (!sprites) {
                            pixman_image_composite32(op.op, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
                        } else {
                            // Sprite positions range from -16 to 655 across and -16 to 495 down,
                            // so some sprites hang over the edges and pixman has to clip them to
                            // the target.
                            for (int i = 0; i < kSprites; i++)
                                pixman_image_composite32(op.op, src, nullptr, dst, 0, 0, 0, 0, im.spriteX[i], im.spriteY[i], kSprite, kSprite);
                        }
                    }
                    // Each sprite is counted at its full 32 x 32 = 1024 pixels even when clipped,
                    // the same nominal count OurScenes uses, so 256 sprites count as 262144
                    // pixels.
                    Count(state, sprites ? kSprites * kSprite * kSprite : kW * kH);
                    pixman_image_unref(src);
                    pixman_image_unref(dst);
                });
            }
        benchmark::RegisterBenchmark(("fill640/" + fmt + "/mode0/pixman").c_str(), [f](benchmark::State& state) {
            MEMIMG& d = g_Images->dest[f];
            for (auto _ : state)
                pixman_fill(reinterpret_cast<uint32_t*>(d.Pixels), d.Body->Pitch / 4, f == 0 ? 16 : 32, 0, 0, kW, kH, 0x1234);
            Count(state, kW * kH);
        });
    }
}

// The scaled drawings through pixman: nearest-pixel sampling through a transform that maps target
// pixels to source pixels (pixman samples at pixel centres, we at pixel corners: the same work).
void RegisterPixmanScaled() {
    for (int f = 0; f < 2; f++)
        for (int alpha = 0; alpha < 2; alpha++)
            for (int kind = 0; kind < 3; kind++) {  // 0, 1: the stretches of kScaledSize; 2: rotate30
                const std::string name = std::string(kind < 2 ? kScaledName[kind] : "rotate30") + "/" + kFormatName[f] +
                                         (alpha ? "/alpha" : "/copy") + "/pixman";
                benchmark::RegisterBenchmark(name.c_str(), [f, alpha, kind](benchmark::State& state) {
                    Images& im = *g_Images;
                    pixman_image_t* dst = PixmanDest(f);
                    // The stretch sources are 320 x 240 (stretch2x) or 1280 x 960 (stretch_half).
                    // The turn reads the full 640 x 480 picture.
                    const int w = kind < 2 ? kScaledSize[kind][0] : kW, h = kind < 2 ? kScaledSize[kind][1] : kH;
                    pixman_image_t* src;
                    if (!alpha) {
                        MEMIMG& s = kind < 2 ? im.scaledPlain[kind][f] : im.plain[f];
                        src = pixman_image_create_bits(f == 0 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, w, h,
                                                       reinterpret_cast<uint32_t*>(s.Pixels), s.Body->Pitch);
                    } else {
                        std::vector<uint32_t>& v = kind < 2 ? im.scaledPremul[kind][f] : im.argbPremul;
                        src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, v.data(), w * 4);
                    }
                    pixman_transform_t t;
                    if (kind < 2) {
                        // pixman's transform maps target coordinates to source coordinates, so the
                        // factor is source over target. For stretch2x, 320 / 640 = 0.5 means
                        // target pixel 100 reads source pixel 50; for stretch_half the factor is
                        // 2.
                        pixman_transform_init_scale(&t, pixman_double_to_fixed(static_cast<double>(w) / kW),
                                                    pixman_double_to_fixed(static_cast<double>(h) / kH));
                    } else {
                        // target to source: about the centre, turned back by the angle
                        pixman_transform_init_translate(&t, pixman_int_to_fixed(-kW / 2), pixman_int_to_fixed(-kH / 2));
                        // Only the forward matrix is built; no inverse is requested, so the
                        // reverse argument is null.
                        pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(kRotateAngle)),
                                                pixman_double_to_fixed(-std::sin(kRotateAngle)));
                        pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(kW / 2), pixman_int_to_fixed(kH / 2));
                    }
                    pixman_image_set_transform(src, &t);
                    // The filter is set after the transform, and both stay on src for every
                    // iteration of the loop.
                    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
                    for (auto _ : state)
                        pixman_image_composite32(alpha ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
                    Count(state, kW * kH);
                    pixman_image_unref(src);
                    pixman_image_unref(dst);
                });
            }
}

// --- SDL2 ---
SDL_Surface* SdlSurface(void* pixels, int w, int h, int pitch, int f, bool argb) {
    // The source pictures for SDL's blending are always 32-bit straight ARGB8888. The target uses
    // RGB565 or RGB888, SDL's 32-bit layout with an unused top byte. Surfaces made with the From
    // call point at the caller's pixels and do not own them.
    const Uint32 format = argb ? SDL_PIXELFORMAT_ARGB8888 : (f == 0 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888);
    return SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, argb ? 32 : (f == 0 ? 16 : 32), pitch, format);
}

void RegisterSdl() {
    for (int f = 0; f < 2; f++) {
        const std::string fmt = kFormatName[f];
        struct Op {
            std::string name;
            int kind;  // 0 copy, 1 key, 2 alpha, 3 add, 4 alpha random
        };
        // The list order differs from the kind numbers: alpha_random is kind 4 and add255 is kind
        // 3.
        const Op ops[] = {{"copy", 0}, {"key", 1}, {"alpha", 2}, {"alpha_random", 4}, {"add255", 3}};
        for (const Op& op : ops)
            for (int sprites = 0; sprites < 2; sprites++) {
                if (sprites && op.kind == 4) continue;
                const std::string name = std::string(sprites ? "sprites32/" : "blit640/") + fmt + "/" + op.name + "/sdl";
                benchmark::RegisterBenchmark(name.c_str(), [f, op, sprites](benchmark::State& state) {
                    Images& im = *g_Images;
                    MEMIMG& d = im.dest[f];
                    SDL_Surface* dst = SdlSurface(d.Pixels, kW, kH, d.Body->Pitch, f, false);
                    const int w = sprites ? kSprite : kW, h = sprites ? kSprite : kH;
                    SDL_Surface* src;
                    // SDL's BLEND mode expects straight, non-premultiplied alpha, so these cases
                    // take the straight vectors, unlike pixman's premultiplied ones.
                    if (op.kind == 2 || op.kind == 4) {
                        std::vector<uint32_t>& v = sprites ? im.spriteArgbStraight : (op.kind == 2 ? im.argbStraight : im.argbRandomStraight);
                        src = SdlSurface(v.data(), w, h, w * 4, f, true);
                        SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
                    } else {
                        MEMIMG& s = op.kind == 1 ? (sprites ? im.spriteKeyed[f] : im.keyed[f]) : (sprites ? im.spritePlain[f] : im.plain[f]);
                        src = SdlSurface(s.Pixels, w, h, s.Body->Pitch, f, false);
                        SDL_SetSurfaceBlendMode(src, op.kind == 3 ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_NONE);
                        // The key is the keyed picture's own TransColor, which MakeSet set to
                        // magenta in the picture's format, so the same pixels drop out here as in
                        // our key blit.
                        if (op.kind == 1) SDL_SetColorKey(src, SDL_TRUE, s.Body->TransColor);
                    }
                    for (auto _ : state) {
                        if (!sprites) {
                            // SDL_BlitSurface writes the clipped rectangle back into its
                            // destination rect, so the rect is built again on each pass.
                            SDL_Rect r = {0, 0, kW, kH};
                            SDL_BlitSurface(src, nullptr, dst, &r);
                        } else {
                            for (int i = 0; i < kSprites; i++) {
                                SDL_Rect r = {im.spriteX[i], im.spriteY[i], kSprite, kSprite};
                                SDL_BlitSurface(src, nullptr, dst, &r);
                            }
                        }
                    }
                    Count(state, sprites ? kSprites * kSprite * kSprite : kW * kH);
                    SDL_FreeSurface(src);
                    SDL_FreeSurface(dst);
                });
            }
        benchmark::RegisterBenchmark(("fill640/" + fmt + "/mode0/sdl").c_str(), [f](benchmark::State& state) {
            MEMIMG& d = g_Images->dest[f];
            SDL_Surface* dst = SdlSurface(d.Pixels, kW, kH, d.Body->Pitch, f, false);
            // With a null rect SDL fills the whole surface, and 0x1234 is written as a raw pixel
            // value in the target's format.
            for (auto _ : state) SDL_FillRect(dst, nullptr, 0x1234);
            Count(state, kW * kH);
            SDL_FreeSurface(dst);
        });
        benchmark::RegisterBenchmark(("blit640/" + fmt + "/copy/memcpy").c_str(), [f](benchmark::State& state) {
            MEMIMG& d = g_Images->dest[f];
            MEMIMG& s = g_Images->plain[f];
            // Rows are copied one at a time because each picture's pitch may be wider than its kW
            // * 2 or kW * 4 bytes of pixels.
            const size_t row = static_cast<size_t>(kW) * (f == 0 ? 2 : 4);
            for (auto _ : state)
                for (int y = 0; y < kH; y++) std::memcpy(d.Pixels + y * d.Body->Pitch, s.Pixels + y * s.Body->Pitch, row);
            // Tells the compiler that memory may have been read, so the copies are not discarded
            // as unused.
            benchmark::ClobberMemory();
            Count(state, kW * kH);
        });
    }
}

// The stretches through SDL_BlitScaled, the turn through SDL2's software renderer (nearest-pixel
// scaling, SDL_RenderCopyEx onto a renderer over the target surface).
void RegisterSdlScaled() {
    // SDL reads this hint when a texture is created, so it has to be set before any renderer or
    // texture below exists.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    for (int f = 0; f < 2; f++)
        for (int alpha = 0; alpha < 2; alpha++)
            for (int kind = 0; kind < 3; kind++) {
                const std::string name = std::string(kind < 2 ? kScaledName[kind] : "rotate30") + "/" + kFormatName[f] +
                                         (alpha ? "/alpha" : "/copy") + "/sdl";
                benchmark::RegisterBenchmark(name.c_str(), [f, alpha, kind](benchmark::State& state) {
                    Images& im = *g_Images;
                    MEMIMG& d = im.dest[f];
                    SDL_Surface* dst = SdlSurface(d.Pixels, kW, kH, d.Body->Pitch, f, false);
                    const int w = kind < 2 ? kScaledSize[kind][0] : kW, h = kind < 2 ? kScaledSize[kind][1] : kH;
                    SDL_Surface* src;
                    if (alpha) {
                        std::vector<uint32_t>& v = kind < 2 ? im.scaledStraight[kind][f] : im.argbStraight;
                        src = SdlSurface(v.data(), w, h, w * 4, f, true);
                    } else {
                        MEMIMG& s = kind < 2 ? im.scaledPlain[kind][f] : im.plain[f];
                        src = SdlSurface(s.Pixels, w, h, s.Body->Pitch, f, false);
                    }
                    SDL_SetSurfaceBlendMode(src, alpha ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
                    SDL_Rect r = {0, 0, kW, kH};
                    if (kind < 2) {
                        // r spans exactly the target, so clipping it to the surface leaves it
                        // unchanged from one pass to the next.
                        for (auto _ : state) SDL_BlitScaled(src, nullptr, dst, &r);
                    } else {
                        // The software renderer draws straight onto dst, the surface over our
                        // target buffer. The texture takes a copy of src's pixels when it is
                        // created.
                        SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(dst);
                        SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, src);
                        SDL_SetTextureBlendMode(texture, alpha ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
                        for (auto _ : state) {
                            // 30.0 degrees is the same angle as kRotateAngle in radians. A null
                            // centre turns about the middle of r, the target centre (320, 240),
                            // matching our rotate30 scene.
                            SDL_RenderCopyEx(renderer, texture, nullptr, &r, 30.0, nullptr, SDL_FLIP_NONE);
                            // SDL may batch render commands, so flushing inside the loop makes the
                            // drawing happen within the timed part.
                            SDL_RenderFlush(renderer);
                        }
                        // The texture and renderer are destroyed before the surfaces are freed,
                        // because the renderer draws onto dst.
                        SDL_DestroyTexture(texture);
                        SDL_DestroyRenderer(renderer);
                    }
                    Count(state, kW * kH);
                    SDL_FreeSurface(src);
                    SDL_FreeSurface(dst);
                });
            }
}

// The value is never used; the initializer exists only to build the pictures and register every
// benchmark during static initialisation. Setup runs first because every registered function reads
// g_Images when it runs.
const int g_Registered = [] {
    Setup();
    RegisterOurs();
    RegisterPixman();
    RegisterSdl();
    RegisterPixmanScaled();
    RegisterSdlScaled();
    return 0;
}();

}  // namespace
