/*
 * Tests the scene art by painting scenes both into a recording paint engine, which keeps each
 * filled or stroked shape's device bounds and colours, and into plain images whose pixels are
 * checked. record() runs AnimePainter on a RecordingDevice. faces() picks the skin-filled shapes
 * of the face's proportions from what was recorded, and the scene cases compare their size and
 * centre with each figure's unit and place. Further cases check that VoraArt repaints only on a
 * new scene and clips to its radius, and they check the Facebook mark's path and pixels, the app
 * icon, and a screenshot sheet of every scene.
 */
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "app/ui/art/anime_painter.h"
#include "app/ui/art/app_icon.h"
#include "app/ui/art/facebook_mark.h"
#include "app/ui/art/vora_art.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

// Records every filled or stroked shape with its colours, in device pixels.
class RecordingEngine : public QPaintEngine {
 public:
  struct Shape {
    QRectF bounds;
    QColor fill;    // invalid when not filled
    QColor stroke;  // invalid when not stroked
    double strokeWidth = 0;
  };

  // Declaring every feature keeps QPainter from emulating any of them, so shapes reach drawPath
  // directly, with the painter's transform, brush and pen delivered through updateState.
  RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return User; }

  // Only the parts marked dirty are replaced, so the transform, brush and pen kept from earlier
  // calls apply to each later shape.
  void updateState(const QPaintEngineState& s) override {
    if (s.state() & DirtyTransform) transform_ = s.transform();
    if (s.state() & DirtyBrush) brush_ = s.brush();
    if (s.state() & DirtyPen) pen_ = s.pen();
  }
  void drawPath(const QPainterPath& path) override {
    Shape shape;
    // Bounds are taken after the transform, in device pixels: a 58 by 64 path at scale 1.25
    // records as 72.5 by 80.
    shape.bounds = transform_.map(path).boundingRect();
    if (brush_.style() != Qt::NoBrush) shape.fill = brush_.color();
    if (pen_.style() != Qt::NoPen) {
      shape.stroke = pen_.color();
      // The square root of the determinant is the linear scale of a uniform transform: scale 2
      // gives a determinant of 4, so a 1-unit pen records as 2 pixels wide.
      shape.strokeWidth = pen_.widthF() * std::sqrt(std::abs(transform_.determinant()));
    }
    shapes.push_back(shape);
  }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
    QPainterPath path;
    // Polygons are turned into paths, so they are recorded like any other shape.
    path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
    drawPath(path);
  }
  // Pixmaps are drawn to nothing and leave no shape.
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}

  std::vector<Shape> shapes;

 private:
  QTransform transform_;
  QBrush brush_;
  QPen pen_;
};

class RecordingDevice : public QPaintDevice {
 public:
  explicit RecordingDevice(QSize size) : size_(size) {}
  // The engine is mutable because paintEngine is const, yet the painter draws into it.
  QPaintEngine* paintEngine() const override { return &engine; }
  mutable RecordingEngine engine;

 protected:
  // At 96 dpi and a pixel ratio of 1, one logical unit is one device pixel, so recorded bounds
  // compare directly with widget sizes.
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      default: return QPaintDevice::metric(m);
    }
  }

 private:
  QSize size_;
};

std::vector<RecordingEngine::Shape> record(VoraScene scene, QSize size) {
  RecordingDevice device(size);
  {
    QPainter p(&device);
    AnimePainter(scene).paint(p, QSizeF(size));
  }
  return device.engine.shapes;
}

// Faces are the skin-coloured ovals 58 by 64 units.
std::vector<QRectF> faces(const std::vector<RecordingEngine::Shape>& shapes) {
  std::vector<QRectF> out;
  for (const auto& s : shapes) {
    if (s.fill != QColor::fromRgba(palette::kSkin)) continue;
    // 64/58 is about 1.1034, and the ratio holds at any uniform scale, so a face at unit 1.25
    // (72.5 by 80) still matches.
    if (std::abs(s.bounds.height() / s.bounds.width() - 64.0 / 58.0) < 1e-6) out.push_back(s.bounds);
  }
  return out;
}

QImage render(VoraScene scene, QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  // Starting transparent leaves every pixel the scene does not paint at alpha 0.
  image.fill(Qt::transparent);
  QPainter p(&image);
  AnimePainter(scene).paint(p, QSizeF(size));
  return image;
}

TEST(SceneTest, BusFigureOnA160SquareHasAFaceOf58By64AtItsPlace) {
  const auto found = faces(record(VoraScene::bus, {160, 160}));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0].width(), 58, 1e-9);
  EXPECT_NEAR(found[0].height(), 64, 1e-9);
  // The figure stands at (0.28w, 0.62h); the face is centred 16 units above it.
  EXPECT_NEAR(found[0].center().x(), 0.28 * 160, 1e-9);
  // 0.62 × 160 = 99.2, and 16 units higher is 83.2.
  EXPECT_NEAR(found[0].center().y(), 0.62 * 160 - 16, 1e-9);
}

TEST(SceneTest, EachSceneDrawsItsFiguresAtTheirUnit) {
  // On a 160 square the base unit is 1; each case scales it. For seal, 160/220 ≈ 0.727 gives a
  // face about 42.2 wide.
  const double u = 1;  // a 160 square
  struct Case {
    VoraScene scene;
    size_t figures;
    double unit;
  } cases[] = {
      {VoraScene::bus, 1, u},           {VoraScene::air, 1, 0.9 * u},
      {VoraScene::fiber, 1, u},         {VoraScene::call, 2, 0.95 * u},
      {VoraScene::market, 2, 0.9 * u},  {VoraScene::seal, 1, 160.0 / 220},
      {VoraScene::care, 1, u},          {VoraScene::bowl, 1, 160.0 / 280},
      {VoraScene::shop, 1, u},          {VoraScene::map, 0, u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(sceneName(c.scene));
    const auto found = faces(record(c.scene, {160, 160}));
    ASSERT_EQ(found.size(), c.figures);
    // Every face found must be 58 times its scene's unit wide.
    for (const QRectF& face : found) EXPECT_NEAR(face.width(), 58 * c.unit, 1e-9);
  }
}

TEST(SceneTest, UnitFollowsTheShorterSide) {
  // 320 × 200: s = 200, so the bus figure's unit is 1.25 and it stands at (0.28w, 0.62h).
  const auto found = faces(record(VoraScene::bus, {320, 200}));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0].width(), 58 * 1.25, 1e-9);
  EXPECT_NEAR(found[0].center().x(), 0.28 * 320, 1e-9);
  // 0.62 × 200 = 124, and 16 × 1.25 = 20, so the centre is at y = 104.
  EXPECT_NEAR(found[0].center().y(), 0.62 * 200 - 16 * 1.25, 1e-9);
}

TEST(SceneTest, SealAndCareHaveNoSkyGroundOrSun) {
  const std::set<QRgb> outdoor{palette::kSky, palette::kGround, palette::kSun};
  for (VoraScene scene : kAllScenes) {
    SCOPED_TRACE(sceneName(scene));
    const QImage image = render(scene, {160, 160});
    // Seal and care paint a red background; every other scene paints sky over ground.
    const bool red = scene == VoraScene::seal || scene == VoraScene::care;
    if (red) {
      EXPECT_EQ(image.pixel(1, 1), palette::kRed);
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          // ASSERT stops the scan at the first outdoor-coloured pixel rather than reporting
          // thousands.
          ASSERT_FALSE(outdoor.count(image.pixel(x, y))) << x << "," << y;
        }
      }
    } else {
      EXPECT_EQ(image.pixel(1, 1), palette::kSky);
      // The ground starts at 160 × 0.72 = 115.2, so row 158 lies in it and row 114 lies just above
      // it.
      EXPECT_EQ(image.pixel(1, 158), palette::kGround);  // the ground band, bottom 28 %
      EXPECT_EQ(image.pixel(1, 114), palette::kSky);
    }
  }
}

TEST(SceneTest, OnlyAChangedSceneRepaints) {
  // Painters differ only by scene, so the same scene needs no repaint.
  EXPECT_TRUE(AnimePainter(VoraScene::bus).shouldRepaint(AnimePainter(VoraScene::air)));
  EXPECT_FALSE(AnimePainter(VoraScene::bus).shouldRepaint(AnimePainter(VoraScene::bus)));

  testing::uiApp();
  VoraArt art(VoraScene::bus, 12);
  art.resize(88, 72);
  art.grab();
  EXPECT_EQ(art.scenePaints(), 1);
  // A new radius and a repeat of the current scene must not add a scene paint; only the change to
  // seal does.
  art.setRadius(30);
  art.grab();
  art.setScene(VoraScene::bus);
  art.grab();
  EXPECT_EQ(art.scenePaints(), 1);
  art.setScene(VoraScene::seal);
  art.grab();
  EXPECT_EQ(art.scenePaints(), 2);
}

TEST(SceneTest, ArtClipsToItsCornerRadius) {
  testing::uiApp();
  VoraArt art(VoraScene::bus, 12);
  art.resize(88, 72);
  auto corner = [&art] {
    QImage image(art.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Rendering without the window background keeps pixels outside the rounded clip transparent.
    art.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return std::pair(image.pixel(0, 0), image.pixel(44, 36));
  };
  auto [rounded, middle] = corner();
  EXPECT_EQ(qAlpha(rounded), 0);
  EXPECT_EQ(qAlpha(middle), 255);
  art.setRadius(0);
  // With no radius, the corner pixel shows the scene's sky.
  EXPECT_EQ(corner().first, palette::kSky);
}

TEST(FacebookMarkTest, FillsTheRoundLogoWithTheLetterCutOut) {
  const VectorPath& path = facebookPath();
  // The same address from a second call shows the path is kept and shared.
  EXPECT_EQ(&path, &facebookPath());  // built once
  const QRectF box = toPainterPath(path).boundingRect();
  EXPECT_NEAR(box.left(), 0, 0.05);
  EXPECT_NEAR(box.top(), 0, 0.05);
  EXPECT_NEAR(box.right(), 24, 0.05);
  // The bottom edge is allowed a looser tolerance than the other three.
  EXPECT_NEAR(box.bottom(), 24, 0.2);

  QImage image(48, 48, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    // At 48 pixels the 24-unit box is drawn at twice its size, so each sampled pixel is twice a
    // path coordinate.
    FacebookMarkPainter().paint(p, QSizeF(48, 48));
  }
  EXPECT_EQ(image.pixel(6, 24), 0xFF0866FFu);   // the disc, left of the letter
  EXPECT_EQ(image.pixel(40, 30), 0xFF0866FFu);  // the disc, right of the stem
  EXPECT_EQ(qAlpha(image.pixel(24, 40)), 0);    // the stem
  EXPECT_EQ(qAlpha(image.pixel(18, 27)), 0);    // the cross bar
  EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);      // outside the disc
}

TEST(FacebookMarkTest, MarkIsSixteenPixelsAndTakesNoFocus) {
  testing::uiApp();
  FacebookMark mark;
  EXPECT_EQ(mark.size(), QSize(16, 16));
  EXPECT_EQ(mark.focusPolicy(), Qt::NoFocus);
  const QImage image = mark.grab().toImage();
  EXPECT_EQ(image.pixel(3, 8), 0xFF0866FFu);
}

TEST(AppIconTest, IsTheSealSceneWithRoundedCorners) {
  const QImage icon = paintAppIcon(64);
  EXPECT_EQ(icon.size(), QSize(64, 64));
  // The rounded corner leaves the icon's first pixel transparent.
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
  EXPECT_EQ(icon.pixel(32, 2), palette::kRed);
  EXPECT_EQ(icon.pixel(32, 8), palette::kGold);  // the seal's disc, outside its ring
}

TEST(SceneScreenshots, AllScenes) {
  testing::uiApp();
  QWidget sheet;
  sheet.setStyleSheet(QStringLiteral("background: #F6F0E6;"));
  // Five columns and two rows of 160-pixel cells, 10 pixels apart with a 10-pixel margin, give 860
  // by 350.
  sheet.resize(5 * 170 + 10, 2 * 170 + 10);
  int i = 0;
  for (VoraScene scene : kAllScenes) {
    auto* art = new VoraArt(scene, 16, &sheet);
    // The column is i % 5 and the row is i / 5: scene 7 lands at (350, 180).
    art->setGeometry(10 + (i % 5) * 170, 10 + (i / 5) * 170, 160, 160);
    ++i;
  }
  testing::screenshot(&sheet, "scenes");
}

}  // namespace
}  // namespace vora
