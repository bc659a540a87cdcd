// Checks that the Windows build and its test runner give the program the
// platform it is written for. A failure here means tools/wine-run.sh or the
// compiler flags are wrong, not the library.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <cstring>
#include <vector>

namespace {

std::vector<unsigned char> Bytes(const char *s) {
  return std::vector<unsigned char>(s, s + std::strlen(s));
}

}  // namespace

// Texts are written in UTF-8 and must land in the binary as Shift-JIS. The
// expected bytes come from the code page 932 table, not from this compiler.
TEST(ExecCharset, LiteralsAreShiftJis) {
  struct Case {
    const char *text;
    std::vector<unsigned char> sjis;
  };
  const Case cases[] = {
      {"ログ", {0x83, 0x8D, 0x83, 0x4F}},
      {"メモリの確保に失敗しました",
       {0x83, 0x81, 0x83, 0x82, 0x83, 0x8A, 0x82, 0xCC, 0x8A, 0x6D, 0x95, 0xDB, 0x82,
        0xC9, 0x8E, 0xB8, 0x94, 0x73, 0x82, 0xB5, 0x82, 0xDC, 0x82, 0xB5, 0x82, 0xBD}},
      // Second bytes equal to '\\' must survive as they are.
      {"表示", {0x95, 0x5C, 0x8E, 0xA6}},
      {"ソフト", {0x83, 0x5C, 0x83, 0x74, 0x83, 0x67}},
      {"Log.txt", {'L', 'o', 'g', '.', 't', 'x', 't'}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Bytes(c.text), c.sjis) << "text of " << c.sjis.size() << " bytes";
  }
}

TEST(WineRunner, AnsiCodePageIsShiftJis) {
  EXPECT_EQ(GetACP(), 932u);
}

// The library refuses a 24-bit desktop; the runner's virtual screen must show 32.
TEST(WineRunner, DesktopIs32Bit) {
  HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  ReleaseDC(nullptr, dc);
}

// There is no sound card: the null device must still let a buffer play.
TEST(WineRunner, DirectSoundBufferPlays) {
  IDirectSound *ds = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  ASSERT_EQ(ds->SetCooperativeLevel(GetDesktopWindow(), DSSCL_NORMAL), DS_OK);

  WAVEFORMATEX wf = {};
  wf.wFormatTag = WAVE_FORMAT_PCM;
  wf.nChannels = 2;
  wf.nSamplesPerSec = 44100;
  wf.wBitsPerSample = 16;
  wf.nBlockAlign = 4;
  wf.nAvgBytesPerSec = 44100 * 4;
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2;
  desc.dwBufferBytes = wf.nAvgBytesPerSec;
  desc.lpwfxFormat = &wf;
  IDirectSoundBuffer *buffer = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

  DWORD play = 0, write = 0;
  for (int i = 0; i < 100 && play == 0; ++i) {
    Sleep(10);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
  }
  EXPECT_GT(play, 0u);
  buffer->Stop();
  buffer->Release();
  ds->Release();
}

// Fonts asked for by the Japanese system face name must give real glyphs for
// Shift-JIS characters.
TEST(WineRunner, JapaneseSystemFontHasGlyphs) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  HFONT font = CreateFontA(24, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           FIXED_PITCH | FF_MODERN, "ＭＳ ゴシック");
  ASSERT_NE(font, nullptr);
  HGDIOBJ old = SelectObject(dc, font);

  TEXTMETRICA tm = {};
  ASSERT_TRUE(GetTextMetricsA(dc, &tm));
  EXPECT_EQ(tm.tmCharSet, SHIFTJIS_CHARSET);

  const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm = {};
  const unsigned a = 0x82A0;  // "あ" in code page 932
  DWORD size = GetGlyphOutlineA(dc, a, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity);
  ASSERT_NE(size, GDI_ERROR);
  std::vector<unsigned char> bits(size);
  ASSERT_NE(GetGlyphOutlineA(dc, a, GGO_GRAY8_BITMAP, &gm, size, bits.data(), &identity), GDI_ERROR);
  unsigned inked = 0;
  for (unsigned char b : bits) inked += b != 0;
  EXPECT_GT(gm.gmBlackBoxX, 8u);
  EXPECT_GT(inked, 20u);

  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
}
