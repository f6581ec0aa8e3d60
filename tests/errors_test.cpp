#include "host/display.h"
#include "host/headless/headless.h"
#include "platform/errors.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "test_support.h"

#include <cstring>
#include <string>

namespace {

class ErrorsTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        ErrorHook = EngineErrorHook;
        FatalText[0] = 0;
    }
    void TearDown() override {
        FatalText[0] = 0;
        HeadlessTest::TearDown();
    }
    // Runs the hook; answers the fatal text, or "" when it returned.
    std::string Raise(int code, ErrorDetail detail) {
        FatalText[0] = 0;
        try {
            EXPECT_EQ(ErrorHook(code, detail), 1);
        } catch (const FatalReturn& f) {
            EXPECT_EQ(f.value, 1);
            return FatalText;
        }
        return "";
    }
};

}  // namespace

TEST_F(ErrorsTest, CodeTableSlots) {
    EXPECT_EQ(FindErrorSlot(0x1000), 0);
    EXPECT_EQ(FindErrorSlot(0x1008), 8);
    EXPECT_EQ(FindErrorSlot(0x2003), 23);
    EXPECT_EQ(FindErrorSlot(0x2100), 30);
    EXPECT_EQ(FindErrorSlot(0x2108), 38);
    EXPECT_EQ(FindErrorSlot(0x3003), 43);
    EXPECT_EQ(FindErrorSlot(0x3100), 50);
    EXPECT_EQ(FindErrorSlot(0x1009), 0);  // absent
    EXPECT_EQ(FindErrorSlot(0x4000), 0);
    EXPECT_EQ(EngineErrorCodes[kEngineErrorCount], 0);
}

TEST_F(ErrorsTest, UnknownCodeIsTheSystemUnknownError) {
    EXPECT_EQ(Raise(0x1009, 0), "(system) Unknown error.");
    EXPECT_TRUE(host::headless::Boxes().empty());  // fatal: the box comes at the recovery point
}

TEST_F(ErrorsTest, EmptyTextGivesTheGenericTextWithSlotAndCode) {
    EXPECT_EQ(Raise(0x2108, 0), "(38) Software generic error 2108h");
}

TEST_F(ErrorsTest, NumberDetails) {
    EXPECT_EQ(Raise(0x1007, 4096), "Memory allocation failed (4096).");
    EXPECT_EQ(Raise(0x2101, 0x8876), "Couldn't create the primary video buffer. (8876)");
}

TEST_F(ErrorsTest, TextDetailsAndMissingDetail) {
    const char* name = "game.res";
    EXPECT_EQ(Raise(0x1003, reinterpret_cast<ErrorDetail>(name)), "Couldn't open resource file game.res.");
    EXPECT_EQ(Raise(0x1001, 0), "Bad resource file %s.");
}

TEST_F(ErrorsTest, LongDetailIsCutToTheMessageBuffer) {
    std::string longName(500, 'x');
    std::string text = Raise(0x1003, reinterpret_cast<ErrorDetail>(longName.c_str()));
    EXPECT_EQ(text.size(), 63u);
    EXPECT_EQ(text.rfind("Couldn't open resource file xxx", 0), 0u);
}

TEST_F(ErrorsTest, ExclamationTextAsksRetryOrCancel) {
    host::headless::QueueBoxAnswer(host::IDRETRY);
    EXPECT_EQ(Raise(0x3100, 0), "");  // Retry: back to the caller
    ASSERT_EQ(host::headless::Boxes().size(), 1u);
    const auto& box = host::headless::Boxes()[0];
    EXPECT_EQ(box.text, "Couldn't initialize DirectSound!");
    EXPECT_EQ(box.caption, EngineConfig.Title);
    EXPECT_EQ(box.flags, host::MB_RETRYCANCEL | host::MB_ICONINFORMATION);

    host::headless::QueueBoxAnswer(host::IDCANCEL);
    EXPECT_EQ(Raise(0x3100, 0), "Couldn't initialize DirectSound!");  // Cancel: fatal
    EXPECT_EQ(host::headless::Boxes().size(), 2u);
}

TEST_F(ErrorsTest, Bit0x200RoutesToTheWarning) {
    host::headless::QueueBoxAnswer(host::IDRETRY);
    EXPECT_EQ(Raise(0x2200, 0), "");  // unknown code, but bit 0x200 of its low 12 bits
    ASSERT_EQ(host::headless::Boxes().size(), 1u);
    EXPECT_EQ(host::headless::Boxes()[0].text, "(system) Unknown error.");
}

TEST_F(ErrorsTest, FatalTextWithPercentSignsStaysUnchanged) {
    try {
        FatalError("%s", "100% of %d and %s");
    } catch (const FatalReturn&) {
    }
    EXPECT_STREQ(FatalText, "100% of %d and %s");
    EXPECT_EQ(ReadFile("debug.txt"), "100% of %d and %s\n");
}

TEST_F(ErrorsTest, DebugLogAppendsOneLineEachAndEchoesTheDebugger) {
    DebugLog("first %d", 1);
    DebugLog("second %s", "line");
    EXPECT_EQ(ReadFile("debug.txt"), "first 1\nsecond line\n");
    const auto& out = host::headless::DebugOutput();
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], "first 1");
    EXPECT_EQ(out.back(), "second line");
}

TEST_F(ErrorsTest, DebugLogLinesAreCutAt127Characters) {
    DebugLog("%s", std::string(300, 'y').c_str());
    EXPECT_EQ(ReadFile("debug.txt"), std::string(127, 'y') + "\n");
}

TEST_F(ErrorsTest, DebugLogWithoutAWritableFileLosesTheLine) {
    std::filesystem::create_directory(dir_ / "debug.txt");  // a directory never opens as a file
    size_t before = host::headless::DebugOutput().size();
    DebugLog("lost");
    EXPECT_EQ(host::headless::DebugOutput().size(), before);
}

TEST_F(ErrorsTest, WarningBoxCutsLongTextsAndCancelIsFatal) {
    host::headless::QueueBoxAnswer(host::IDCANCEL);
    std::string text(400, 'w');
    EXPECT_THROW(WarningBox("%s", text.c_str()), FatalReturn);
    EXPECT_EQ(std::strlen(FatalText), 127u);
    EXPECT_EQ(host::headless::Boxes().back().text.size(), 127u);
}

TEST_F(ErrorsTest, DialogAskMapsTheAnswers) {
    DialogTable table{};
    EXPECT_EQ(FillDialogTable(&table), &table);
    host::headless::QueueBoxAnswer(host::IDYES);
    host::headless::QueueBoxAnswer(host::IDNO);
    host::headless::QueueBoxAnswer(host::IDCANCEL);
    EXPECT_EQ(table.Ask("Save?"), 0);
    EXPECT_EQ(table.Ask("Save?"), 1);
    EXPECT_EQ(table.Ask("Save?"), 2);
    EXPECT_EQ(host::headless::Boxes().back().flags, host::MB_YESNOCANCEL | host::MB_ICONINFORMATION);
    EXPECT_NE(FillDialogTable(nullptr), nullptr);
}

namespace {

// A visible 200 x 100 main window for the dialog routines, and a bold face
// for their text.
class DialogTest : public ErrorsTest {
protected:
    static constexpr int kWidth = 200, kHeight = 100;
    void SetUp() override {
        ErrorsTest::SetUp();
        savedWindow_ = MainWindow;
        host::WindowClass wc{};
        wc.proc = host::DefWindowProc;
        wc.className = "dialogs";
        ASSERT_TRUE(host::RegisterClass(wc));
        MainWindow = host::CreateWindowEx(0, "dialogs", "dialogs", host::WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr);
        ASSERT_NE(MainWindow, nullptr);
        ASSERT_EQ(host::AddFontResource(host::ToSystemPath("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf").c_str()), 1);
        FillDialogTable(&table_);
        host::headless::ClearTextLog();
    }
    void TearDown() override {
        host::DestroyWindow(MainWindow);
        MainWindow = savedWindow_;
        host::UnregisterClass("dialogs");
        host::ClearFonts();
        ErrorsTest::TearDown();
    }
    // The window's picture as last shown, 0x00RRGGBB.
    static uint32_t Pixel(int x, int y) {
        const host::headless::CapturedFrame& f = host::headless::LastFrame();
        return f.xrgb[size_t(y) * f.width + x];
    }
    // The size of a text in the dialog font of that height.
    static host::Size Measure(const char* text, int height) {
        uint32_t pixel = 0;
        host::DC* dc = host::CreatePixelDC({reinterpret_cast<uint8_t*>(&pixel), 1, 1, 4, {32, 0xFF0000, 0xFF00, 0xFF, 0}, nullptr});
        host::Font* font = host::CreateFont(height, host::FW_BOLD, false, false, false, "Arial");
        host::SelectFont(dc, font);
        host::Size size{};
        host::GetTextExtentPoint32(dc, text, int(std::strlen(text)), &size);
        host::DeletePixelDC(dc);
        host::DeleteFont(font);
        return size;
    }

    host::HWND savedWindow_ = nullptr;
    DialogTable table_{};
};

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

}  // namespace

// The text lands where its flags say, in its font and colour, over a band of
// window colour when asked.
TEST_F(DialogTest, TextIsPlacedFilledSizedAndColouredByItsFlags) {
    struct Case {
        const char* name;
        int flags;
        bool centreX, centreY, band, tall;
        uint32_t colour;  // COLORREF
    };
    const Case cases[] = {
        {"plain", 0, false, false, false, false, 0},
        {"centred across", 2, true, false, false, false, 0},
        {"centred down", 4, false, true, false, false, 0},
        {"band filled first", 1, false, false, true, false, 0},
        {"tall font", 8, false, false, false, true, 0},
        {"plain colour", 16, false, false, false, false, 128},
        {"all of them", 31, true, true, true, true, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table_.Clear();
        host::headless::ClearTextLog();
        table_.Text("Loading", c.flags, 10, 20);
        const host::Size size = Measure("Loading", c.tall ? 16 : 12);
        ASSERT_EQ(host::headless::TextLog().size(), 1u);
        const host::headless::TextRecord& t = host::headless::TextLog()[0];
        EXPECT_EQ(t.text, "Loading");
        EXPECT_EQ(t.x, c.centreX ? (kWidth - size.cx) / 2 : 10);
        EXPECT_EQ(t.y, c.centreY ? (kHeight - size.cy) / 2 : 20);
        EXPECT_EQ(t.colour, c.colour);
        EXPECT_EQ(size.cy, c.tall ? 16 : 12);
        // The band runs across the whole client area at the text's rows;
        // without it the cleared window's white shows beside the text.
        // Either way the outline of the cleared window stays at the edge.
        const int row = t.y + size.cy / 2;
        EXPECT_EQ(Pixel(0, row), c.band ? kWhite : kBlack);
        EXPECT_EQ(Pixel(kWidth - 1, row), c.band ? kWhite : kBlack);
        // Some of the text's own pixels are drawn, none outside its cell.
        int inked = 0;
        for (int y = t.y; y < t.y + size.cy; ++y)
            for (int x = t.x; x < t.x + size.cx; ++x) inked += Pixel(x, y) != kWhite;
        EXPECT_GT(inked, 20);
        EXPECT_EQ(Pixel(t.x + size.cx + 2, row), kWhite);
    }
    table_.Text(nullptr, 0, 0, 0);  // no text: nothing drawn
    EXPECT_EQ(host::headless::TextLog().size(), 1u);
}

// The bar sits 8 in from the left and above the bottom, 12 narrower than
// the window and a scroll bar's height plus 4 high, filled as far as the
// position goes through the range.
TEST_F(DialogTest, TheProgressBarFillsItsShareOfTheRange) {
    struct Case {
        int position, range;
        int filled;  // pixels of the 184 inside the frame
    };
    const Case cases[] = {{0, 10, 0}, {5, 10, 92}, {10, 10, 184}, {20, 10, 184}, {-3, 10, 0}, {1, 3, 61}, {5, 0, 0}};
    const uint32_t highlight = 0x000080, face = 0xC0C0C0;
    const int top = kHeight - 8 - (16 + 4), middle = top + 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " of " << c.range);
        table_.Progress(c.position, c.range);
        int filled = 0;
        for (int x = 0; x < kWidth; ++x) filled += Pixel(x, middle) == highlight;
        EXPECT_EQ(filled, c.filled);
        EXPECT_EQ(Pixel(10, middle), c.filled ? highlight : face);
        EXPECT_EQ(Pixel(8, middle), 0x808080u);   // the frame's shadow side
        EXPECT_EQ(Pixel(195, middle), kWhite);    // and its lit side
        EXPECT_NE(Pixel(100, top - 1), face);     // nothing above the frame
        EXPECT_EQ(Pixel(100, kHeight - 8), Pixel(100, kHeight - 7));  // nor below
    }
}

// The window takes the size, sits centred on the screen or at its corner,
// keeps only the frame styles asked for, and shows the desktop colour.
TEST_F(DialogTest, TheFrameSizesPlacesAndStylesTheWindow) {
    struct Case {
        int width, height, flags;
        int x, y;        // where the client area lands on the 640 x 480 screen
        uint32_t style;  // the window's frame styles
    };
    const Case cases[] = {
        {320, 240, 0, 160, 120, 0},
        {320, 240, 1, 160, 120, host::WS_BORDER},
        {300, 200, 2, 170, 140, host::WS_CAPTION},
        {300, 200, 4, 0, 0, 0},
        {100, 60, 7, 0, 0, host::WS_CAPTION | host::WS_BORDER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " flags " << c.flags);
        host::ShowWindow(MainWindow, host::SW_HIDE);
        table_.Frame(c.width, c.height, c.flags);
        host::Rect client{};
        ASSERT_TRUE(host::GetClientRect(MainWindow, &client));
        EXPECT_EQ(client.right, c.width);
        EXPECT_EQ(client.bottom, c.height);
        host::Point corner{0, 0};
        ASSERT_TRUE(host::ClientToScreen(MainWindow, &corner));
        EXPECT_EQ(corner.x, c.x);
        EXPECT_EQ(corner.y, c.y);
        EXPECT_EQ(host::GetWindowLong(MainWindow, host::GWL_STYLE) & (host::WS_CAPTION | host::WS_BORDER), c.style);
        EXPECT_TRUE(host::IsWindowVisible(MainWindow));
        EXPECT_EQ(host::headless::LastFrame().width, c.width);
        EXPECT_EQ(Pixel(c.width / 2, c.height / 2), 0x008080u);
    }
}

// Clearing draws one rectangle over the client area: a black outline
// around white.
TEST_F(DialogTest, ClearingDrawsAnOutlinedRectangleOverTheWindow) {
    table_.Frame(kWidth, kHeight, 0);
    table_.Clear();
    const struct {
        int x, y;
        uint32_t colour;
    } points[] = {{0, 0, kBlack}, {kWidth - 1, kHeight - 1, kBlack}, {kWidth / 2, 0, kBlack}, {0, kHeight / 2, kBlack},
                  {1, 1, kWhite}, {kWidth - 2, kHeight - 2, kWhite}, {kWidth / 2, kHeight / 2, kWhite}};
    for (const auto& p : points) EXPECT_EQ(Pixel(p.x, p.y), p.colour) << p.x << ", " << p.y;
}
