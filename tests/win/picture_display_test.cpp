// The picture box's drawing and its animation under Wine: what is painted, and that a playing GIF
// is stopped cleanly whatever happens to the box.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "AddressSpaceTaken.h"
#include "Canvas.h"
#include "JpegWriter.h"
#include "app/MainWindow.h"
#include "app/Placeholder.h"
#include "picture/Averaging.h"
#include "picture/Decoders.h"
#include "picture/win32/Owned.h"
#include "tests/picture/PictureFixtures.h"

namespace {

std::string fixture(const char* name) { return readFile(std::string(RETUSCAN_WIN_FIXTURES) + "/" + name); }

int threadsOfThisProcess() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
}

void pumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Pumps messages until `done` holds or about ten seconds have passed.
template <class Condition>
bool pumpUntil(Condition done) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < 10000;) {
    pumpMessages();
    if (done()) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return done();
}

const Rgb face = {240, 240, 240};

void paintInto(const Canvas& canvas, PictureDisplay& display) {
  const OwnedBrush brush(CreateSolidBrush(RGB(face.red, face.green, face.blue)));
  const RECT area = canvas.rect();
  display.paint(nullptr, canvas.dc(), area, face, brush.get());
}

TEST(PictureDrawing, ThePlaceholderIsTheAveragedPictureOverTheWholeBox) {
  const BytesRef placeholder = placeholderPicture(GetModuleHandleW(nullptr));
  PictureDisplay display;
  display.show(placeholder, true);
  ASSERT_TRUE(display.hasPicture());
  Canvas canvas(170, 220);
  paintInto(canvas, display);

  // The averaging itself is checked against a reference natively; here, that the box shows
  // exactly it, 1:1 from the top-left corner.
  DecodedPicture decoded;
  ASSERT_EQ(decodePicture(placeholder, true, decoded), DecodeStatus::decoded);
  PixelBuffer expected;
  ASSERT_TRUE(averagePixels(stillOf(decoded).view(), face, 170, 220, expected));
  int differing = 0;
  for (int y = 0; y < 220; ++y)
    for (int x = 0; x < 170; ++x) {
      const unsigned char* bgr = expected.data() + y * bgr24Stride(170) + x * 3;
      if (canvas.at(x, y) != RGB(bgr[2], bgr[1], bgr[0])) ++differing;
    }
  EXPECT_EQ(differing, 0);
}

TEST(PictureDrawing, APngShowsTheButtonFaceThroughItsTransparentPixelsByTheFormula) {
  const std::string png = fixture("alpha.png");
  PictureDisplay display;
  display.show(viewOf(png), true);
  Canvas canvas(170, 220);
  paintInto(canvas, display);
  // Each source pixel covers one quarter of the box exactly. Face 240: alpha 128 over 0 and 255
  // gives 119 and 247; alpha 64 of white gives 243.
  const struct {
    int x, y;
    COLORREF expected;
  } quarters[] = {{40, 50, RGB(240, 240, 240)},
                  {130, 50, RGB(119, 119, 247)},
                  {40, 170, RGB(0, 255, 0)},
                  {130, 170, RGB(243, 243, 243)}};
  for (const auto& q : quarters) EXPECT_EQ(canvas.at(q.x, q.y), q.expected) << q.x << "," << q.y;
}

TEST(PictureDrawing, AnIconIsDrawnWithItsMask) {
  const std::string icon = fixture("half.ico");
  PictureDisplay display;
  display.show(viewOf(icon), true);
  ASSERT_TRUE(display.hasPicture());
  Canvas canvas(170, 220);
  paintInto(canvas, display);
  EXPECT_EQ(canvas.at(20, 110), RGB(240, 240, 240));  // the transparent half
  EXPECT_EQ(canvas.at(150, 110), RGB(255, 0, 0));
}

TEST(PictureDrawing, BytesThatAreNoPictureLeaveTheBackground) {
  const char* texts[] = {"plain text, no picture", "BM\0\0\0\0\0\0"};
  for (const char* text : texts) {
    PictureDisplay display;
    display.show(BytesRef(text, 8), true);
    EXPECT_FALSE(display.hasPicture());
    Canvas canvas(170, 220);
    paintInto(canvas, display);
    EXPECT_TRUE(findInk(canvas, RGB(240, 240, 240)).empty());
  }
}

// A small JPEG whose frame header claims the given size: libjpeg fills in what the data lacks.
std::string jpegClaiming(int width, int height) {
  const std::vector<unsigned char> encoded = encodeJpeg(16, 16, 75, [](int, unsigned char* row) {
    for (int i = 0; i < 16 * 3; ++i) row[i] = 0;
  });
  std::string bytes(encoded.begin(), encoded.end());
  for (size_t i = 0; i + 8 < bytes.size(); ++i)
    if (bytes[i] == '\xFF' && bytes[i + 1] == '\xC0') {
      bytes[i + 5] = static_cast<char>(height >> 8);
      bytes[i + 6] = static_cast<char>(height & 0xFF);
      bytes[i + 7] = static_cast<char>(width >> 8);
      bytes[i + 8] = static_cast<char>(width & 0xFF);
      break;
    }
  return bytes;
}

bool holds(const PictureBox& box, const std::string& bytes) {
  const ByteSet held = box.getPicture();
  return bytesLength(held) == static_cast<int32_t>(bytes.size()) &&
         std::memcmp(bytes.data(), bytesData(held), bytes.size()) == 0;
}

TEST(PictureHolding, APictureTooLargeToShowShowsNothingAndKeepsItsBytes) {
  const std::string huge = jpegClaiming(20000, 20000);  // 1.2 GB of pixels
  PictureBox box;
  box.setPicture(viewOf(huge));
  EXPECT_FALSE(box.display().hasPicture());
  EXPECT_TRUE(holds(box, huge));
}

// A progressive fixture whose frame header declares another size; its scans run out early.
std::string progressiveClaiming(const char* name, uint16_t width, uint16_t height) {
  std::string bytes = readFixture(std::string("jpeg/") + name);
  const size_t frame = bytes.find("\xFF\xC2");
  if (frame == std::string::npos || frame + 8 >= bytes.size()) return std::string();
  bytes[frame + 5] = static_cast<char>(height >> 8);
  bytes[frame + 6] = static_cast<char>(height & 0xFF);
  bytes[frame + 7] = static_cast<char>(width >> 8);
  bytes[frame + 8] = static_cast<char>(width & 0xFF);
  return bytes;
}

// What one picture may cost is stated against the address space of this large-address-aware 32-bit
// program: the largest pictures that the cost admits are had and drawn here, not only natively.
TEST(PictureHolding, TheLargestPicturesThatTheCostAdmitsShowInThisProcess) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"progressive 4:4:4 at the pixel gate, 1.61 GB", progressiveClaiming("progressive.jpg", 13377, 13377)},
      {"progressive CMYK of 151 MP, 1.66 GB", progressiveClaiming("progressive_cmyk.jpg", 12300, 12300)},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.bytes.empty()) << c.what;
    PictureDisplay display;
    display.show(viewOf(c.bytes), true);
    EXPECT_TRUE(display.hasPicture()) << c.what;
    Canvas canvas(170, 220);
    paintInto(canvas, display);
    EXPECT_FALSE(findInk(canvas, RGB(240, 240, 240)).empty()) << c.what << ": something is drawn";
  }
}

TEST(PictureHolding, RunningOutOfMemoryForThePixelsShowsNothingAndKeepsTheBytes) {
  const std::string large = jpegClaiming(6000, 6000);  // 108 MB of pixels
  PictureBox box;
  {
    AddressSpaceTaken taken(size_t{64} << 20);
    box.setPicture(viewOf(large));
    EXPECT_FALSE(box.display().hasPicture());
    EXPECT_TRUE(holds(box, large));
  }
  box.setPicture(box.getPicture());  // the same bytes, with the memory back
  EXPECT_TRUE(box.display().hasPicture());
  EXPECT_TRUE(holds(box, large));
}

class PlayingGif : public testing::Test {
 protected:
  void SetUp() override {
    gif = fixture("playing.gif");
    ASSERT_FALSE(gif.empty());
    threadsBefore = threadsOfThisProcess();
    ASSERT_TRUE(window.create(GetModuleHandleW(nullptr)));
    window.showAfterCreated();
  }
  void TearDown() override {
    if (window.window()) DestroyWindow(window.window());
    pumpMessages();
  }
  // Left of the middle, where the icon fixture is transparent and every frame of the GIF is not.
  COLORREF boxColour() {
    const WindowDc dc(window.imageBox.window());
    return GetPixel(dc.get(), 40, 110);
  }
  bool boxShowsAFrame() {
    const COLORREF colour = boxColour();
    return colour == RGB(255, 0, 0) || colour == RGB(0, 0, 255) || colour == RGB(0, 255, 0);
  }
  // Waits for each of the fixture GIF's frames in turn.
  void expectEveryFrameShows(const char* context = "") {
    for (COLORREF frame : {RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 255, 0)})
      EXPECT_TRUE(pumpUntil([&] { return boxColour() == frame; })) << context << " " << std::hex << frame;
  }
  // Hundreds of assignments of an icon, the GIF and a PNG while the GIF plays, each followed by its
  // paints; `kept` is told of each assignment once painted.
  template <class Kept>
  void assignHundredsWhilePlaying(Kept kept) {
    const std::string icon = fixture("half.ico");
    const std::string png = fixture("alpha.png");
    window.imageBox.setPicture(viewOf(gif));
    ASSERT_TRUE(pumpUntil([&] { return window.imageBox.display().animationPlaying(); }));
    // One GIF is replaced once it has shown a frame, the other straight after its worker starts, so
    // the stops meet the worker both in its wait and at the start of its first frame.
    const std::string* pictures[] = {&icon, &gif, &png, &gif};
    for (int i = 0; i < 400; ++i) {
      window.imageBox.setPicture(viewOf(*pictures[i % 4]));
      pumpMessages();  // paints: each GIF starts playing, each icon and PNG is drawn and kept
      if (i % 4 == 1) {
        ASSERT_TRUE(pumpUntil([&] { return boxShowsAFrame(); })) << i;
      }
      kept();
    }
    // The same bytes again, given as a view of what the box holds.
    window.imageBox.setPicture(window.imageBox.heldBytesView());
    ASSERT_TRUE(pumpUntil([&] { return window.imageBox.display().animationPlaying(); }));
    EXPECT_EQ(bytesLength(window.imageBox.getPicture()), static_cast<int32_t>(gif.size()));
  }
  std::string gif;
  int threadsBefore = 0;
  MainWindow window;
};

TEST_F(PlayingGif, PlaysFromTheFirstPaintAndShowsEveryFrame) {
  window.imageBox.setPicture(viewOf(gif));
  EXPECT_FALSE(window.imageBox.display().animationPlaying());  // not before the first paint
  ASSERT_TRUE(pumpUntil([&] { return window.imageBox.display().animationPlaying(); }));
  expectEveryFrameShows();
}

// A GIF whose comment, of about a megabyte, is skipped at every round of the playing: a block this
// large is given back to the system when it is freed, so what reads it afterwards finds other bytes
// or none.
std::string withLargeComment(const std::string& gif) {
  const size_t colourTable = (gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0;
  const size_t blocksStart = 13 + colourTable;
  std::string comment = "\x21\xFE";
  for (int i = 0; i < 4096; ++i) comment += '\xFF' + std::string(255, 'c');
  comment += '\0';
  return gif.substr(0, blocksStart) + comment + gif.substr(blocksStart);
}

TEST_F(PlayingGif, AViewOfTheHeldBytesOrOfPartOfThemIsShownAsTheirCopy) {
  const std::string large = withLargeComment(gif);
  const std::string prefix = "not a picture: ";
  const struct {
    const char* name;
    std::string held;
    size_t viewStart;
    bool playsBefore;
  } cases[] = {
      {"the whole of a playing GIF", large, 0, true},
      {"the GIF after bytes that are no picture", prefix + large, prefix.size(), false},
  };
  for (const auto& c : cases) {
    window.imageBox.setPicture(viewOf(c.held));
    ASSERT_TRUE(pumpUntil([&] { return window.imageBox.display().animationPlaying() == c.playsBefore; })) << c.name;
    if (c.playsBefore) {
      ASSERT_TRUE(pumpUntil([&] { return boxShowsAFrame(); })) << c.name;
    }
    const BytesRef held = window.imageBox.heldBytesView();
    ASSERT_EQ(held.length, static_cast<int32_t>(c.held.size())) << c.name;
    window.imageBox.setPicture(BytesRef(held.data + c.viewStart, held.length - static_cast<int32_t>(c.viewStart)));
    EXPECT_TRUE(holds(window.imageBox, large)) << c.name;
    EXPECT_TRUE(pumpUntil([&] { return window.imageBox.display().animationPlaying(); })) << c.name;
    expectEveryFrameShows(c.name);
  }
}

double millisecondsNow() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

TEST_F(PlayingGif, ShowsEachFrameForItsDelay) {
  // Red for 100 ms, blue for 300, green for 600, as the box shows them in the window.
  const std::string timed = fixture("timed.gif");
  const struct {
    COLORREF colour;
    double milliseconds;
  } frames[] = {{RGB(255, 0, 0), 100}, {RGB(0, 0, 255), 300}, {RGB(0, 255, 0), 600}};
  window.imageBox.setPicture(viewOf(timed));
  ASSERT_TRUE(pumpUntil([&] { return window.imageBox.display().animationPlaying(); }));
  ASSERT_TRUE(pumpUntil([&] { return boxColour() == frames[0].colour; }));

  // The moments at which the box changed colour, looked at every millisecond or so, over three
  // rounds after the first frame seen, which may have begun before the looking did.
  std::vector<std::pair<COLORREF, double>> changes;
  COLORREF shown = boxColour();
  const double start = millisecondsNow();
  while (changes.size() < 10 && millisecondsNow() - start < 10000) {
    const COLORREF now = boxColour();
    if (now != shown) changes.push_back({shown = now, millisecondsNow()});
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    pumpMessages();
  }
  ASSERT_EQ(changes.size(), 10u);
  std::vector<double> lasted[std::size(frames)];
  for (size_t i = 0; i + 1 < changes.size(); ++i) {
    const auto frame = std::find_if(std::begin(frames), std::end(frames),
                                    [&](const auto& f) { return f.colour == changes[i].first; });
    ASSERT_NE(frame, std::end(frames)) << std::hex << changes[i].first;
    lasted[frame - frames].push_back(changes[i + 1].second - changes[i].second);
  }
  // Measured under Wine on Xvfb: each frame lasts its delay plus -1 to 6 ms (the worker's drawing,
  // and the looking, which can only see a change late). With every processor kept busy besides, a
  // length came out up to 42 ms off, but never two of one frame's three. So the middle one of each
  // frame's three lengths is held within 25 ms of its delay: that takes the lateness and still tells
  // 100 ms from 50 (what a delay of 0 gives), and 300 from 100 or 600.
  const double tolerance = 25;
  for (size_t f = 0; f < std::size(frames); ++f) {
    std::vector<double>& lengths = lasted[f];
    ASSERT_EQ(lengths.size(), 3u) << frames[f].milliseconds;
    std::sort(lengths.begin(), lengths.end());
    EXPECT_NEAR(lengths[1], frames[f].milliseconds, tolerance)
        << "lengths " << lengths[0] << ", " << lengths[1] << ", " << lengths[2];
  }
}

// The display's colour depth as a program sets it: under Wine the X screen keeps its own depth while
// what GetDeviceCaps answers follows the mode set. Put back when it goes.
class DisplayDepth {
 public:
  DisplayDepth(const DisplayDepth&) = delete;
  DisplayDepth& operator=(const DisplayDepth&) = delete;
  explicit DisplayDepth(int bitsPerPixel) {
    DEVMODEW mode = {};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return;
    mode.dmBitsPerPel = bitsPerPixel;
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    changed_ = ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
  }
  ~DisplayDepth() {
    if (changed_) ChangeDisplaySettingsW(nullptr, 0);
  }
  bool changed() const { return changed_; }

 private:
  bool changed_ = false;
};

int screenBitsPerPixel() {
  const WindowDc screen(nullptr);
  return GetDeviceCaps(screen.get(), BITSPIXEL) * GetDeviceCaps(screen.get(), PLANES);
}

TEST_F(PlayingGif, FollowsAChangeOfTheColourDepthWhilePlaying) {
  // Black and white pixels in a checkerboard of twice the box's size: averaged, the box is grey;
  // with rows and columns dropped, black or white. The worker draws the quick one anew every 50 ms;
  // the slow one, whose frames last 30 s, is drawn again meanwhile only by a paint.
  const auto averaged = [&] {
    const int red = GetRValue(boxColour());
    return red > 64 && red < 192;
  };
  const auto dropped = [&] { return boxColour() == RGB(0, 0, 0) || boxColour() == RGB(255, 255, 255); };
  const auto repainted = [&](auto shows) {
    InvalidateRect(window.imageBox.window(), nullptr, FALSE);
    return pumpUntil(shows);
  };
  ASSERT_GT(screenBitsPerPixel(), 16);
  for (const char* name : {"checkered.gif", "checkered_slow.gif"}) {
    const std::string checkered = fixture(name);
    window.imageBox.setPicture(viewOf(checkered));
    ASSERT_TRUE(pumpUntil([&] { return window.imageBox.display().animationPlaying(); })) << name;
    EXPECT_TRUE(pumpUntil(averaged)) << name;
    {
      const DisplayDepth depth(16);
      ASSERT_TRUE(depth.changed());
      ASSERT_EQ(screenBitsPerPixel(), 16);
      EXPECT_TRUE(repainted(dropped)) << name;
    }
    ASSERT_GT(screenBitsPerPixel(), 16);
    EXPECT_TRUE(repainted(averaged)) << name;
  }
}

// Two images on a side × side screen whose header's background index is red: the first covers the
// screen, its data a red pixel and an end code, then zeros that back the image's size; the second is
// a pixel. Playing, the canvas is the box's background with a red pixel at the corner; still, the
// picture is all red.
std::string redScreenOfTwoImages(uint16_t side) {
  std::string gif = "GIF89a";
  const auto u16 = [&](uint16_t value) {
    gif += static_cast<char>(value & 0xFF);
    gif += static_cast<char>(value >> 8);
  };
  u16(side);
  u16(side);
  gif += std::string("\x81\x00\x00", 3);  // four colours, background index 0
  gif += std::string("\xFF\x00\x00\x00\x00\xFF\x00\x00\x00\x00\x00\x00", 12);
  const auto image = [&](uint16_t width, uint16_t height, int zeroBlocks) {
    gif += ',';
    u16(0);
    u16(0);
    u16(width);
    u16(height);
    gif += std::string("\x00\x02\x02\x44\x01", 5);  // no table, code size 2; clear, 0, end
    for (int block = 0; block < zeroBlocks; ++block) gif += '\xFA' + std::string(250, '\0');
    gif += '\0';
  };
  // 16 blocks of zeros: at 3 bits a code, strings up to the table's length, 35 MP backed.
  image(side, side, 16);
  image(1, 1, 0);
  return gif + ';';
}

// The decoding finds room for the canvas, but the first paint does not: the box shows the still
// picture, which needs a third as much, and no worker is left.
TEST_F(PlayingGif, ACanvasNotToBeHadAtTheFirstPaintGivesTheStillPicture) {
  const std::string large = redScreenOfTwoImages(5200);  // canvas 81 MB, still 27 MB
  const auto showsRed = [&] { return boxColour() == RGB(255, 0, 0); };
  window.imageBox.setPicture(viewOf(large));
  ASSERT_TRUE(pumpUntil([&] { return window.imageBox.display().animationPlaying(); }));
  EXPECT_FALSE(showsRed());

  window.imageBox.setPicture(viewOf(gif));  // the canvas goes
  {
    const AddressSpaceTaken taken(size_t{40} << 20);
    static_assert((size_t{40} << 20) + 2 * AddressSpaceTaken::chunk < size_t{5200} * 5200 * 3);
    window.imageBox.setPicture(viewOf(large));
    ASSERT_TRUE(window.imageBox.display().hasPicture());
    EXPECT_TRUE(pumpUntil(showsRed));
    EXPECT_FALSE(window.imageBox.display().animationPlaying());
  }
  EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
  EXPECT_TRUE(holds(window.imageBox, large));
}

TEST_F(PlayingGif, StopsBeforeANewPictureAndWhenTheWindowCloses) {
  window.imageBox.setPicture(viewOf(gif));
  ASSERT_TRUE(pumpUntil([&] { return window.imageBox.display().animationPlaying(); }));
  EXPECT_EQ(threadsOfThisProcess(), threadsBefore + 1);

  window.imageBox.setPicture(placeholderPicture(GetModuleHandleW(nullptr)));
  EXPECT_FALSE(window.imageBox.display().animationPlaying());
  EXPECT_EQ(threadsOfThisProcess(), threadsBefore);

  window.imageBox.setPicture(viewOf(gif));
  ASSERT_TRUE(pumpUntil([&] { return window.imageBox.display().animationPlaying(); }));
  DestroyWindow(window.window());
  EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
}

TEST_F(PlayingGif, AnimateOffShowsTheFirstFrameStill) {
  window.imageBox.setPicture(viewOf(gif));
  ASSERT_TRUE(pumpUntil([&] { return window.imageBox.display().animationPlaying(); }));
  window.imageBox.setAnimate(false);
  EXPECT_FALSE(window.imageBox.display().animationPlaying());
  EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
  EXPECT_TRUE(pumpUntil([&] { return boxColour() == RGB(255, 0, 0); }));
  EXPECT_EQ(bytesLength(window.imageBox.getPicture()), static_cast<int32_t>(gif.size()));
}

bool iconIsAlive(HICON icon) {
  ICONINFO info = {};
  if (!GetIconInfo(icon, &info)) return false;
  const OwnedBitmap colour(info.hbmColor), mask(info.hbmMask);
  return true;
}

TEST_F(PlayingGif, HundredsOfAssignmentsWhilePlayingNeitherHangNorLeak) {
  std::set<HICON> icons;
  std::set<HBITMAP> drawings;
  assignHundredsWhilePlaying([&] {
    if (window.imageBox.display().icon()) icons.insert(window.imageBox.display().icon());
    if (window.imageBox.display().keptDrawing()) drawings.insert(window.imageBox.display().keptDrawing());
  });
  ASSERT_FALSE(HasFatalFailure());

  EXPECT_EQ(threadsOfThisProcess(), threadsBefore + 1);
  EXPECT_GE(icons.size(), 90u);
  EXPECT_GE(drawings.size(), 90u);
  int aliveIcons = 0, aliveDrawings = 0;
  for (HICON kept : icons) aliveIcons += iconIsAlive(kept);
  for (HBITMAP kept : drawings) aliveDrawings += GetObjectType(kept) != 0;
  EXPECT_EQ(aliveIcons, 0);
  EXPECT_EQ(aliveDrawings, 0);
}

bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Windows only: Wine counts no GDI or USER objects (GetGuiResources answers 0 whatever is held), so
// there the test above, which follows each icon and drawing through the display, finds the leaks.
TEST_F(PlayingGif, OnWindowsHundredsOfAssignmentsLeaveTheProcessAsManyGdiAndUserObjects) {
  if (underWine()) GTEST_SKIP() << "GetGuiResources answers 0 under Wine";
  window.imageBox.setPicture(viewOf(gif));
  ASSERT_TRUE(pumpUntil([&] { return window.imageBox.display().animationPlaying(); }));
  const DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  const DWORD userBefore = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  ASSERT_GT(gdiBefore, 0u);
  assignHundredsWhilePlaying([] {});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdiBefore);
  EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), userBefore);
}

}  // namespace
