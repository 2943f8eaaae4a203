#include "app/ui/measure_memo.h"

#include <QHash>

namespace vora {

namespace {

// Enough for every text of several screens; dropped whole when full (a language change renews
// most of them anyway).
constexpr qsizetype kMemoLimit = 4096;

}  // namespace

size_t qHash(const MeasureKey& k, size_t seed) {
  return qHashMulti(seed, k.text, k.font, k.flags, k.dpi, k.margin, k.indent, k.box.left(), k.box.top(), k.box.right(),
                    k.box.bottom(), k.width);
}

std::pair<QSize, QSize> remembered(const MeasureKey& key, const std::function<std::pair<QSize, QSize>()>& measure) {
  static QHash<MeasureKey, std::pair<QSize, QSize>> memo;
  if (auto found = memo.constFind(key); found != memo.cend()) return found.value();
  const std::pair<QSize, QSize> measured = measure();
  if (memo.size() >= kMemoLimit) memo.clear();
  memo.insert(key, measured);
  return measured;
}

}  // namespace vora
