// Flat vector scenes painted in code: a backdrop, a few shapes and, in most scenes, a cartoon
// bust. The app carries no bitmap artwork; every illustration is one of these scenes.
#pragma once

#include <QRgb>
#include <QSizeF>

class QPainter;

namespace vora {

enum class VoraScene { bus, air, fiber, call, market, seal, care, bowl, shop, map };

inline constexpr VoraScene kAllScenes[] = {VoraScene::bus,  VoraScene::air,    VoraScene::fiber,
                                           VoraScene::call, VoraScene::market, VoraScene::seal,
                                           VoraScene::care, VoraScene::bowl,   VoraScene::shop,
                                           VoraScene::map};

// "bus", "air", ... as the scene is named.
const char* sceneName(VoraScene scene);

namespace palette {
inline constexpr QRgb kRed = 0xFFB42318;
inline constexpr QRgb kGreen = 0xFF2F6B4F;
inline constexpr QRgb kGold = 0xFFC6A15B;
inline constexpr QRgb kInk = 0xFF1A1410;
inline constexpr QRgb kCream = 0xFFFFF8F2;
inline constexpr QRgb kSky = 0xFFD7E6F2;
inline constexpr QRgb kGround = 0xFFF6F0E6;
inline constexpr QRgb kSun = 0xFFFFE3A3;
inline constexpr QRgb kSkin = 0xFFF6C7A8;
inline constexpr QRgb kCheek = 0xFFE8837A;
inline constexpr QRgb kIris = 0xFF5C3317;
inline constexpr QRgb kSoup = 0xFFE7B15A;
}  // namespace palette

class AnimePainter {
 public:
  explicit AnimePainter(VoraScene scene) : scene_(scene) {}

  VoraScene scene() const { return scene_; }
  // Fills the area (0, 0) to `size` with the scene.
  void paint(QPainter& painter, QSizeF size) const;
  // A painter for another scene than `old` has to paint again; one for the same scene does not.
  bool shouldRepaint(const AnimePainter& old) const { return old.scene_ != scene_; }

 private:
  VoraScene scene_;
};

}  // namespace vora
