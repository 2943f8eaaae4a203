// The smallest Qt Widgets window worth comparing the app's cold start with: one line of Khmer
// text in the app's face, from the same font folder when one is given.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QStringList families;
  const QString folder = qEnvironmentVariable("VORA_FONT_DIR");
  for (const QFileInfo& f : QDir(folder).entryInfoList({QStringLiteral("KantumruyPro-khmer-*.ttf")}, QDir::Files)) {
    families << QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(f.absoluteFilePath()));
  }
  families << QStringLiteral("Khmer OS");
  QLabel line(QStringLiteral("សួស្តី វ៉ោរ៉ា"));
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(16);
  line.setFont(font);
  line.setWindowTitle(QStringLiteral("Khmer line"));
  line.resize(1024, 720);
  line.show();
  return app.exec();
}
