// The payment code as painted on screen is read back by a QR reader.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include "app/pay/khqr.h"
#include "app/ui/pay/qr_view.h"
#include "tests/support/qr_scan.h"
#include "tests/support/image_compare.h"

namespace vora {
namespace {

QApplication& app() {
  static int argc = 1;
  static char arg0[] = "qr_view_test";
  static char* argv[] = {arg0, nullptr};
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  return *new QApplication(argc, argv);
}

// What a camera reads off the widget painted at `side` pixels.
std::optional<std::string> scanned(QrView& view, int side) {
  // Sizing the widget first makes the grabbed image exactly side by side pixels, so the decoder
  // sees the same layout the widget uses at that size.
  view.resize(side, side);
  // The conversion gives one luminance byte per pixel, which is the buffer form testing::scanQr
  // takes along with width and height.
  const QImage grey = view.grab().toImage().convertToFormat(QImage::Format_Grayscale8);
  std::vector<unsigned char> pixels;
  // Rows are copied one by one because a QImage scanline can be padded past its width; taking only
  // width bytes per row gives a tightly packed width×height buffer.
  pixels.reserve(static_cast<size_t>(grey.width()) * grey.height());
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* row = grey.constScanLine(y);
    pixels.insert(pixels.end(), row, row + grey.width());
  }
  return testing::scanQr(std::move(pixels), grey.width(), grey.height());
}

// Two payloads are used: a KHQR one with a merchant, bank and amount 7.25, and a generic one whose
// table name is in Khmer script. Each must decode to its exact text at 400 pixels and at the
// widget's minimum width.
TEST(QrView, ThePaintedCodeScansBackToThePayload) {
  app();
  const std::string khqr = QrFactory::build("Phnom Penh", "Table 4", "VORA0101120000A1B2C3D4",
                                            {RailKind::khqr, {"vora@aba", "ABA Bank"}}, "Pork rice", 7.25)
                               .text;
  const std::string generic =
      QrFactory::build("Kep", "តុលេខ ៤", "VORA0101120000A1B2C3D5", {RailKind::generic, {}}, "", 12).text;
  for (const std::string& payload : {khqr, generic}) {
    SCOPED_TRACE(payload);
    QrView view;
    view.setPayload(payload);
    // A null matrix would mean the payload was not encoded; ASSERT ends the loop here rather than
    // scanning a blank widget.
    ASSERT_TRUE(view.matrix());
    // minimumWidth is the smallest size the widget allows, so this checks that the code still
    // scans at its tightest packing.
    for (int side : {400, view.minimumWidth()}) {
      SCOPED_TRACE(side);
      const std::optional<std::string> read = scanned(view, side);
      ASSERT_TRUE(read);
      EXPECT_EQ(*read, payload);
    }
  }
  // The KHQR read back carries its amount and a valid checksum.
  QrView view;
  view.setPayload(khqr);
  // value_or("") turns a failed scan into an empty string, so the checks below fail instead of
  // dereferencing an empty optional.
  const std::string read = scanned(view, 400).value_or("");
  // The amount 7.25 passed to build must appear in the decoded text, preceded by the two-digit
  // length 04 for its four characters.
  EXPECT_NE(read.find("54047.25"), std::string::npos);
  // This guards the substr calls below, which need at least four characters.
  ASSERT_GE(read.size(), 4u);
  // The last four characters are the checksum; recomputing Khqr::crc16 over everything before them
  // must give the same four characters.
  EXPECT_EQ(read.substr(read.size() - 4), Khqr::crc16(read.substr(0, read.size() - 4)));
}

// The painted code is the symbol drawn module by module, each a square of whole pixels, in the
// rounded box: at sizes that leave room around the box and at the smallest.
TEST(QrView, ModulesAreWholePixelSquaresInTheBox) {
  app();
  QrView view;
  view.setPayload(QrFactory::build("Kep", "", "VORA0101120000A1B2C3D6", {RailKind::generic, {}}, "", 3).text);
  // The matrix is taken once, because the payload stays the same for every size in the loop.
  const QrMatrix& m = *view.matrix();
  // 301 and 517 leave pixels that do not divide evenly into modules, which exercises the centring
  // of the box.
  for (int side : {view.minimumWidth(), 301, 400, 517}) {
    SCOPED_TRACE(side);
    view.resize(side, side);
    const QImage shown = view.grab().toImage();
    // The reference image is painted independently from the widget's constants and compared pixel
    // by pixel with what the widget shows.
    QImage drawn(shown.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(view.palette().color(QPalette::Window));
    QPainter p(&drawn);
    // The quiet zone is counted on both sides of the symbol.
    const int modules = m.size() + 2 * QrView::kQuietModules;
    // Integer division keeps every module a whole number of pixels; any remainder stays outside
    // the box.
    const int module = (side - 2 * QrView::kBorder) / modules;
    const int box = modules * module + 2 * QrView::kBorder;
    // The box is centred, so any odd spare pixel falls on the right and bottom. For example, 7
    // spare pixels give an offset of 3, with 4 pixels left on the far side.
    const QRect at((side - box) / 2, (side - box) / 2, box, box);
    // A pen is stroked centred on its path, so insetting the rectangle by half the pen width keeps
    // the whole border inside the box.
    const qreal half = QrView::kBorder / 2.0;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(at).adjusted(half, half, -half, -half), 12, 12);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, QrView::kBorder));
    p.setBrush(Qt::white);
    p.drawPath(outline);
    // Modules start after the border and the quiet-zone modules, measured from the box's top-left
    // corner.
    const int origin = QrView::kBorder + QrView::kQuietModules * module;
    for (int y = 0; y < m.size(); ++y)
      for (int x = 0; x < m.size(); ++x)
        if (m.dark(x, y))
          p.fillRect(at.left() + origin + x * module, at.top() + origin + y * module, module, module, Qt::black);
    p.end();
    // The box's antialiased edge, copied from a picture, may round a unit apart.
    EXPECT_LE(testing::largestChannelDifference(shown, drawn), 2);
  }
}

TEST(QrView, SmallestSizeKeepsFourPixelModulesAndNoPayloadPaintsNothing) {
  app();
  QrView view;
  view.setPayload("VORA");
  // The quiet zone is added on both sides, as in the widget's layout.
  const int modules = view.matrix()->size() + 2 * QrView::kQuietModules;
  EXPECT_EQ(view.minimumWidth(), modules * QrView::kMinModulePixels + 2 * QrView::kBorder);
  // An empty payload clears the matrix.
  view.setPayload("");
  EXPECT_FALSE(view.matrix());
  view.resize(200, 200);
  const QImage blank = view.grab().toImage().convertToFormat(QImage::Format_Grayscale8);
  bool anyBlack = false;
  // Any pixel darker than 64 counts as painted. The outer loop stops at the first one found, so a
  // blank widget means no border and no modules either.
  for (int y = 0; y < blank.height() && !anyBlack; ++y) {
    const uchar* row = blank.constScanLine(y);
    for (int x = 0; x < blank.width(); ++x) anyBlack = anyBlack || row[x] < 64;
  }
  EXPECT_FALSE(anyBlack);
}

}  // namespace
}  // namespace vora
