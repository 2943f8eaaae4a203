#include <QAccessible>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPainter>
#include <QTextLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "app/core/vora_state.h"
#include "app/ui/app_frame.h"
#include "app/ui/entry.h"
#include "app/ui/kit/action_card.h"
#include "app/ui/kit/button.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/check_box.h"
#include "app/ui/kit/chips.h"
#include "app/ui/kit/field.h"
#include "app/ui/kit/note_edit.h"
#include "app/ui/kit/pressable.h"
#include "app/ui/kit/growing_column.h"
#include "app/ui/kit/money.h"
#include "app/ui/kit/qty_bar.h"
#include "app/ui/kit/text_stack.h"
#include "app/ui/kit/two_columns.h"
#include "app/ui/measure_memo.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/paragraph.h"
#include "app/ui/theme.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

using testing::named;
using testing::settle;

// A page that the cases fill with kit pieces.
class KitTest : public testing::PageTest {
 protected:
  QtyBar* qtyBar(int64_t max) {
    auto* bar = new QtyBar(*page_, max, [this](int64_t q) { reported_.push_back(q); });
    page_->addItem(bar);
    settle();
    return bar;
  }

  std::vector<int64_t> reported_;
};

TEST_F(KitTest, QtyBarBoundsWhatIsTyped) {
  struct Case {
    const char* name;
    const char* typed;
    const char* fieldAfter;
    int64_t quantity;
  } cases[] = {
      {"within the maximum", "7", "7", 7},
      {"above the maximum", "80", "50", 50},
      {"zero", "0", "1", 1},
      {"negative", "-3", "1", 1},
      {"letters change nothing", "ab", "ab", 1},
      {"spaces around a number", " 12 ", " 12 ", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reported_.clear();
    QtyBar* bar = qtyBar(50);
    bar->field()->clear();
    QTest::keyClicks(bar->field(), QString::fromLatin1(c.typed));
    EXPECT_EQ(bar->field()->text().toStdString(), c.fieldAfter);
    EXPECT_EQ(bar->quantity(), c.quantity);
    // Only changes are reported, and the last one is the quantity.
    if (c.quantity != 1) {
      ASSERT_FALSE(reported_.empty());
      EXPECT_EQ(reported_.back(), c.quantity);
    }
    for (size_t i = 1; i < reported_.size(); ++i) EXPECT_NE(reported_[i], reported_[i - 1]);
    delete bar;
  }
}

TEST_F(KitTest, QtyBarChipsStopAtTheMaximumAndSetTheField) {
  QtyBar* bar = qtyBar(50);
  ASSERT_EQ(bar->chips()->chips().size(), 2u);
  EXPECT_EQ(bar->chips()->chips()[1]->objectName(), QStringLiteral("qty_10"));
  EXPECT_TRUE(bar->chips()->chips()[0]->selected());

  QTest::mouseClick(bar->chips()->chips()[1], Qt::LeftButton);
  EXPECT_EQ(bar->quantity(), 10);
  EXPECT_EQ(bar->field()->text(), QStringLiteral("10"));
  EXPECT_EQ(bar->field()->cursorPosition(), 2);
  EXPECT_TRUE(bar->chips()->chips()[1]->selected());
  EXPECT_FALSE(bar->chips()->chips()[0]->selected());
  // The same chip again reports nothing new.
  QTest::mouseClick(bar->chips()->chips()[1], Qt::LeftButton);
  EXPECT_EQ(reported_, std::vector<int64_t>{10});

  EXPECT_EQ(qtyBar(1000000)->chips()->chips().size(), 6u);
}

TEST_F(KitTest, TwoColumnsFoldIntoOneBelowTheirWidth) {
  auto* columns = new TwoColumns;
  auto* main = new QLabel(QStringLiteral("main"));
  auto* side = new QLabel(QStringLiteral("side"));
  columns->main()->addWidget(main);
  columns->side()->addWidget(side);
  page_->addItem(columns);

  frame_->resize(1200, 720);
  settle();
  EXPECT_FALSE(columns->folded());
  EXPECT_GT(side->mapTo(columns, QPoint()).x(), main->mapTo(columns, QPoint()).x());
  EXPECT_EQ(side->mapTo(columns, QPoint()).y(), main->mapTo(columns, QPoint()).y());

  frame_->resize(600, 720);
  settle();
  EXPECT_TRUE(columns->folded());
  EXPECT_EQ(side->mapTo(columns, QPoint()).x(), main->mapTo(columns, QPoint()).x());
  EXPECT_GT(side->mapTo(columns, QPoint()).y(), main->mapTo(columns, QPoint()).y());
}

// Makes rows of type `Row`, `height` pixels tall, each showing and named by its key, and notes the
// keys in `made`.
template <typename Row>
kit::GrowingColumn::Maker notingRows(std::vector<std::string>& made, int height) {
  return [&made, height](const std::string& key, QWidget* parent) -> QWidget* {
    made.push_back(key);
    auto* row = new Row(QString::fromStdString(key), parent);
    row->setObjectName(QString::fromStdString(key));
    row->setFixedHeight(height);
    return row;
  };
}

// A long list makes a screenful first and the rest as the view reaches the end, each row once and
// in the listed order; a narrower list reuses rows and a dropped list makes them anew.
TEST_F(KitTest, GrowingColumnMakesRowsAsTheViewNearsTheEnd) {
  std::vector<std::string> made;
  auto* column = new kit::GrowingColumn(notingRows<QLabel>(made, 50), 50, 4);
  page_->addItem(column);
  std::vector<std::string> keys;
  for (int i = 0; i < 100; ++i) keys.push_back("row_" + std::to_string(i));
  column->setKeys(keys);
  settle();
  const auto shownNames = [column] {
    std::vector<std::string> out;
    for (QWidget* w : column->shownRows()) out.push_back(w->objectName().toStdString());
    return out;
  };
  ASSERT_LT(made.size(), keys.size()) << "only what comes near the view is made at first";
  ASSERT_FALSE(column->shownRows().empty());
  const QWidget* lastMade = column->shownRows().back();
  EXPECT_GE(lastMade->mapTo(frame_.get(), QPoint(0, lastMade->height())).y() + 4, frame_->height())
      << "the first rows fill the window: another would start below its bottom edge";

  auto* scroll = page_->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  for (int i = 0; i < 50 && made.size() < keys.size(); ++i) {
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
  }
  EXPECT_EQ(made, keys) << "every row made once, in order, by scrolling to the end";
  EXPECT_EQ(shownNames(), keys);

  const std::vector<std::string> some = {"row_7", "row_3", "row_0"};
  column->setKeys(some);
  settle();
  EXPECT_EQ(shownNames(), some);
  EXPECT_EQ(made.size(), keys.size()) << "a narrower list reuses the rows made";
  EXPECT_FALSE(column->findChild<QLabel*>(QStringLiteral("row_50"))->isVisible());

  column->dropRows();
  settle();
  EXPECT_EQ(made.size(), keys.size() + some.size());
  EXPECT_EQ(shownNames(), some);
  EXPECT_EQ(column->madeRows().size(), some.size());
}

TEST_F(KitTest, MoneyAndAmountLinesInBothLanguages) {
  EXPECT_EQ(kit::usdKhrText(2.25), QStringLiteral("$2.25 · ៛9225"));
  auto* money = new kit::MoneyLabel;
  money->setUsd(2.5);
  EXPECT_EQ(money->text(), QStringLiteral("$2.50 · ៛10250"));
  auto* line = new kit::AmountLine(*page_, Text{"អាហារ", "Food"});
  page_->addItem(money);
  page_->addItem(line);
  line->setUsd(4);
  const bool khmer = frame_->app().state().locale == "km";
  EXPECT_EQ(line->text(), khmer ? QStringLiteral("អាហារ  $4.00") : QStringLiteral("Food  $4.00"));
  frame_->app().state().toggleLocale();
  settle();
  EXPECT_EQ(line->text(), khmer ? QStringLiteral("Food  $4.00") : QStringLiteral("អាហារ  $4.00"));
}

TEST_F(KitTest, ListCardPutsARuleBetweenRowsOnly) {
  auto* card = new kit::ListCard;
  page_->addItem(card);
  for (int i = 0; i < 3; ++i) card->addRow(new QLabel(QString::number(i)));
  const auto rules = [card] {
    int n = 0;
    for (QFrame* f : card->findChildren<QFrame*>()) n += f->property("rule").toBool() ? 1 : 0;
    return n;
  };
  EXPECT_EQ(card->rowCount(), 3);
  EXPECT_EQ(rules(), 2);
  card->clear();
  settle();
  EXPECT_EQ(card->rowCount(), 0);
  EXPECT_EQ(rules(), 0);
  card->addRow(new QLabel(QStringLiteral("alone")));
  EXPECT_EQ(rules(), 0);
}

// A column completed after painting opens with the rows that show above the window's bottom edge, and
// makes the others right after its first frame, each after the one above in tab order; a list
// given while it shows is made whole.
TEST_F(KitTest, GrowingColumnCompletedAfterPaintingFillsTheFirstFrameOnly) {
  std::vector<std::string> made;
  auto* page = new Page(frame_->context(), Text{"ទំព័រ", "Page"});
  auto* column = new kit::GrowingColumn(notingRows<QLineEdit>(made, 90), 10, 6);
  column->completeAfterPainting();
  page->addItem(column);
  page->addItem(new QLineEdit);  // made before most rows, and below them
  std::vector<std::string> keys;
  for (int i = 0; i < 30; ++i) keys.push_back("row_" + std::to_string(i));
  column->setKeys(keys);
  EXPECT_EQ(made.size(), 1u) << "one row before the column knows where it stands";

  frame_->navigator().push(page);
  const std::vector<QWidget*> first = column->shownRows();
  ASSERT_FALSE(first.empty());
  EXPECT_LT(first.size(), keys.size());
  const QWidget* last = first.back();
  const int bottom = last->mapTo(frame_.get(), QPoint(0, last->height())).y();
  EXPECT_GE(bottom + 6, frame_->height()) << "the first frame's rows fill the window";
  EXPECT_LT(bottom - last->height(), frame_->height()) << "and no row is made that starts below it";

  settle();
  EXPECT_EQ(made, keys) << "the others follow the first frame, each made once";
  std::vector<std::string> tabbed;
  for (QWidget* w = column->shownRows().front(); tabbed.size() < keys.size(); w = w->nextInFocusChain())
    if (w->focusPolicy() & Qt::TabFocus) tabbed.push_back(w->objectName().toStdString());
  EXPECT_EQ(tabbed, keys) << "Tab goes through the rows in order, with nothing between them";

  made.clear();
  const std::vector<std::string> fewer(keys.begin(), keys.begin() + 12);
  column->renew(fewer);
  EXPECT_EQ(made, fewer) << "a list given while shown is made at once";
}

// A row that takes its height as it shows, as one whose texts come in then: the layouts made
// before have it shorter.
class TallOnceShown : public QLineEdit {
 public:
  TallOnceShown(int height, QWidget* parent) : QLineEdit(parent), height_(height) {}
  QSize sizeHint() const override { return {QLineEdit::sizeHint().width(), shown_ ? height_ : 30}; }

 protected:
  void showEvent(QShowEvent* event) override {
    shown_ = true;
    updateGeometry();
    QLineEdit::showEvent(event);
  }

 private:
  int height_;
  bool shown_ = false;
};

// Rows are measured at the height they ask for, not at the one they were last laid out with: a
// first row that reaches below the window's bottom edge makes no second one, and a short one does.
TEST_F(KitTest, GrowingColumnFillsTheWindowByTheHeightsRowsAskFor) {
  for (const int height : {700, 400}) {
    std::vector<std::string> made;
    auto* page = new Page(frame_->context(), Text{"ទំព័រ", "Page"});
    auto* column = new kit::GrowingColumn(
        [&made, height](const std::string& key, QWidget* parent) -> QWidget* {
          made.push_back(key);
          return new TallOnceShown(height, parent);
        },
        90, 6);
    column->completeAfterPainting();
    page->addItem(column);
    column->setKeys({"first", "second", "third"});
    frame_->navigator().push(page);
    EXPECT_EQ(made.size(), height == 700 ? 1u : 2u) << "rows " << height << " px tall";
    settle();
    EXPECT_EQ(made.size(), 3u);
    frame_->navigator().pop();
    settle();
  }
}

// Paragraphs share what they measured. Whatever one of them was asked before, each measures as
// a plain label of the same text, font, wrapping and margins does now.
TEST_F(KitTest, ParagraphsMeasureAsLabelsDoWhateverWasMeasuredBefore) {
  const QString khmer = QStringLiteral("ការកក់របស់អ្នកត្រូវបានរក្សាទុក ហើយអ្នកបើកបរនឹងមកដល់ឆាប់ៗ");
  const QString english = QStringLiteral("Your booking is kept and the driver comes soon to the pick-up point.");
  struct Case {
    const char* name;
    std::function<void(QLabel&)> set;
  } cases[] = {
      {"Khmer, wrapping", [&](QLabel& l) { l.setText(khmer); }},
      {"the same text again", [&](QLabel& l) { l.setText(khmer); }},
      {"English", [&](QLabel& l) { l.setText(english); }},
      {"one line", [&](QLabel& l) {
         l.setText(english);
         l.setWordWrap(false);
       }},
      {"a larger font", [&](QLabel& l) {
         l.setText(english);
         l.setFont(theme::appFont(theme::kTitlePixels, QFont::Bold));
       }},
      {"contents margins", [&](QLabel& l) {
         l.setText(khmer);
         l.setContentsMargins(10, 6, 10, 6);
       }},
      {"a margin", [&](QLabel& l) {
         l.setText(khmer);
         l.setMargin(3);
       }},
      {"centred", [&](QLabel& l) {
         l.setText(english);
         l.setAlignment(Qt::AlignCenter);
       }},
      {"selectable", [&](QLabel& l) {
         l.setText(khmer);
         l.setTextInteractionFlags(Qt::TextSelectableByMouse);
       }},
      {"rich text", [&](QLabel& l) { l.setText(QStringLiteral("<b>%1</b> %1").arg(english)); }},
  };
  // A paragraph that changes from one text and look to the next, beside fresh ones.
  auto* changing = new Paragraph;
  page_->addItem(changing);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* fresh = new Paragraph;
    auto* label = new QLabel;
    label->setWordWrap(true);
    page_->addItem(fresh);
    page_->addItem(label);
    c.set(*fresh);
    c.set(*label);
    // Everything the case sets, over whatever the last case set.
    changing->setFont(QFont());
    changing->setContentsMargins(0, 0, 0, 0);
    changing->setMargin(0);
    changing->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    changing->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    changing->setWordWrap(true);
    c.set(*changing);
    settle();
    for (QLabel* p : {static_cast<QLabel*>(fresh), static_cast<QLabel*>(changing)}) {
      EXPECT_EQ(p->sizeHint(), label->sizeHint());
      EXPECT_EQ(p->minimumSizeHint(), label->minimumSizeHint());
      for (int width : {120, 260, 600}) EXPECT_EQ(p->heightForWidth(width), label->heightForWidth(width)) << width;
    }
    delete fresh;
    delete label;
  }
}

// A kit button takes the room a style-sheet push button of its look takes, in each font and
// text, fills with its look's colour by state, and reads and clicks as a push button.
TEST_F(KitTest, ButtonsMeasureAsStyleSheetButtonsAndPaintTheirLook) {
  struct Case {
    const char* name;
    kit::Button::Look look;
    const char* property;  // the style sheet's look, or none
    QRgb fill;
    QRgb hoverFill;
  } cases[] = {
      {"filled", kit::Button::Look::filled, nullptr, theme::kPrimary, theme::kPrimaryHover},
      {"outline", kit::Button::Look::outline, "outline", theme::kCard, theme::kInkHover},
      {"text", kit::Button::Look::text, "text_button", 0, theme::kPrimaryTintHover},
      {"accept", kit::Button::Look::accept, "accept", theme::kSuccess, theme::kSuccessPressed},
  };
  const QString texts[] = {QStringLiteral("បញ្ជាទិញ"), QStringLiteral("Order"), QStringLiteral("+"), QString()};
  for (const Case& c : cases) {
    for (const QString& text : texts) {
      SCOPED_TRACE(std::string(c.name) + " " + text.toStdString());
      auto* ours = new kit::Button(c.look);
      auto* theirs = new QPushButton;
      if (c.property) theirs->setProperty(c.property, true);
      ours->setText(text);
      theirs->setText(text);
      page_->addItem(ours);
      page_->addItem(theirs);
      settle();
      EXPECT_EQ(ours->sizeHint(), theirs->sizeHint());
      delete theirs;
    }
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* button = new kit::Button(c.look);
    button->setText(QStringLiteral("Order"));
    page_->addItem(button);
    settle();
    // The middle of the left end: inside the rounded fill, clear of the text.
    const QPoint inside(6, button->height() / 2);
    auto fillAt = [&] { return button->grab().toImage().pixel(inside); };
    auto expected = [&](QRgb fill) {
      // A translucent fill is seen over the page.
      const QColor under = QColor::fromRgba(theme::kBackground);
      const QColor over = QColor::fromRgba(fill);
      const double a = over.alphaF();
      return qRgb(qRound(over.red() * a + under.red() * (1 - a)), qRound(over.green() * a + under.green() * (1 - a)),
                  qRound(over.blue() * a + under.blue() * (1 - a)));
    };
    auto near = [](QRgb a, QRgb b) {
      return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 && std::abs(qBlue(a) - qBlue(b)) <= 2;
    };
    EXPECT_TRUE(near(fillAt(), expected(c.fill))) << std::hex << fillAt();
    QEnterEvent enter(inside, button->mapTo(button->window(), inside), button->mapToGlobal(inside));
    QApplication::sendEvent(button, &enter);
    button->setAttribute(Qt::WA_UnderMouse, true);
    EXPECT_TRUE(near(fillAt(), expected(c.hoverFill))) << std::hex << fillAt();
    button->setAttribute(Qt::WA_UnderMouse, false);

    int clicked = 0;
    QObject::connect(button, &kit::Button::clicked, [&] { ++clicked; });
    QTest::mouseClick(button, Qt::LeftButton);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicked, 2);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::Button);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Order"));
  }
}

// A paragraph selectable on press lays out no document until pressed; a drag from the first
// press selects.
TEST_F(KitTest, AParagraphBecomesSelectableAtTheFirstPress) {
  auto* proof = new Paragraph;
  proof->setWordWrap(false);
  proof->setText(QStringLiteral("Proof 3f9a0c2d71be"));
  proof->setSelectableOnPress();
  page_->addItem(proof);
  settle();
  EXPECT_FALSE(proof->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(proof->cursor().shape(), Qt::IBeamCursor);
  const QPoint from(1, proof->height() / 2);
  QTest::mousePress(proof, Qt::LeftButton, {}, from);
  QTest::mouseMove(proof, QPoint(proof->width() - 1, proof->height() / 2));
  QTest::mouseRelease(proof, Qt::LeftButton, {}, QPoint(proof->width() - 1, proof->height() / 2));
  EXPECT_TRUE(proof->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_TRUE(proof->hasSelectedText());
}

// A paragraph paints its kept shaping as a label paints its text, whatever size it is given, and
// in its own colour: paragraphs showing the same text share the shaping, not the look. Its glyphs
// come from a kept picture, which may round a pixel a unit apart (with a bold the font lacks).
TEST_F(KitTest, ParagraphsPaintAsLabelsDo) {
  const QString khmer = QStringLiteral("ការកក់របស់អ្នកត្រូវបានរក្សាទុក ហើយអ្នកបើកបរនឹងមកដល់ឆាប់ៗ");
  const QString english = QStringLiteral("Your booking is kept and the driver comes soon to the pick-up point.");
  struct Case {
    const char* name;
    QSize size;
    std::function<void(QLabel&)> set;
  } cases[] = {
      {"Khmer, wrapping", {220, 120}, [&](QLabel& l) { l.setText(khmer); }},
      {"English, one line, clipped", {180, 30}, [&](QLabel& l) {
         l.setText(english);
         l.setWordWrap(false);
       }},
      {"faint, bold, a larger font", {300, 140}, [&](QLabel& l) {
         l.setText(english);
         theme::makeFaint(&l);
         l.setFont(theme::appFont(theme::kTitlePixels, QFont::Bold));
       }},
      {"centred both ways", {260, 160}, [&](QLabel& l) {
         l.setText(khmer);
         l.setAlignment(Qt::AlignCenter);
       }},
      {"right and bottom, with a margin", {260, 160}, [&](QLabel& l) {
         l.setText(english);
         l.setAlignment(Qt::AlignRight | Qt::AlignBottom);
         l.setMargin(5);
       }},
      {"an indent and contents margins", {240, 120}, [&](QLabel& l) {
         l.setText(khmer);
         l.setIndent(9);
         l.setContentsMargins(4, 2, 8, 6);
       }},
      {"lines of its own", {240, 120}, [&](QLabel& l) {
         l.setText(QStringLiteral("ថ្ងៃនេះ\nToday"));
         l.setWordWrap(false);
       }},
      {"a colour of its own", {240, 120}, [&](QLabel& l) {
         l.setText(khmer);
         theme::setTextColour(&l, theme::kPrimary);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage first;
    for (int round = 0; round < 2; ++round) {
      Paragraph paragraph(page_);
      QLabel label(page_);
      label.setWordWrap(true);
      for (QLabel* l : {static_cast<QLabel*>(&paragraph), &label}) {
        c.set(*l);
        l->setFixedSize(c.size);
        l->show();
      }
      settle();
      const QImage painted = paragraph.grab().toImage();
      EXPECT_LE(testing::largestChannelDifference(painted, label.grab().toImage()), 1) << "round " << round;
      if (round == 0) first = painted;
      else EXPECT_EQ(painted, first);
    }
  }
}

// A note paints its hint as a plain text edit does, wrapped over lines, in either language and
// at any width; typed in, emptied and focused it is a plain text edit.
TEST_F(KitTest, NotesPaintTheirHintAsPlainTextEditsDo) {
  kit::NoteEdit note(page_);
  QPlainTextEdit plain(page_);
  const struct {
    const char* name;
    std::function<void(QPlainTextEdit&)> set;
  } steps[] = {
      {"an English hint", [](QPlainTextEdit& e) {
         e.setPlaceholderText(QStringLiteral("e.g. no soy sauce, extra chilli"));
         e.setFixedSize(320, 70);
       }},
      {"a Khmer hint over two lines", [](QPlainTextEdit& e) {
         e.setPlaceholderText(QStringLiteral("ឧ. គ្មានទឹកស៊ីអ៊ីវ ម្ទេសបន្ថែម សូមកុំដាក់ស្ករ"));
         e.setFixedSize(160, 70);
       }},
      {"typed in", [](QPlainTextEdit& e) { e.setPlainText(QStringLiteral("ring twice")); }},
      {"emptied", [](QPlainTextEdit& e) { e.clear(); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.set(note);
    step.set(plain);
    note.show();
    plain.show();
    settle();
    EXPECT_LE(testing::largestChannelDifference(note.grab().toImage(), plain.grab().toImage()), 1);
  }
  // Focused, it paints as the plain text edit does, cursor and all.
  plain.setFocus();
  settle();
  ASSERT_TRUE(plain.hasFocus());
  const QImage plainFocused = plain.grab().toImage();
  note.setFocus();
  settle();
  ASSERT_TRUE(note.hasFocus());
  EXPECT_LE(testing::largestChannelDifference(note.grab().toImage(), plainFocused), 1);
}

// A note box paints as an empty, unfocused note until it is used; clicked it makes its editor,
// named as the box and focused, which takes the typing; a text given makes it too.
TEST_F(KitTest, NoteBoxesPaintAsEmptyNotesUntilUsed) {
  const struct {
    const char* name;
    QString hint;
    QSize size;
  } looks[] = {
      {"an English hint", QStringLiteral("e.g. no soy sauce, extra chilli"), {320, 70}},
      {"a Khmer hint over two lines", QStringLiteral("ឧ. គ្មានទឹកស៊ីអ៊ីវ ម្ទេសបន្ថែម សូមកុំដាក់ស្ករ"), {160, 70}},
  };
  for (const auto& look : looks) {
    SCOPED_TRACE(look.name);
    kit::NoteBox box(page_);
    kit::NoteEdit note(page_);
    box.setPlaceholderText(look.hint);
    note.setPlaceholderText(look.hint);
    box.setFixedSize(look.size);
    note.setFixedSize(look.size);
    box.show();
    note.show();
    settle();
    EXPECT_LE(testing::largestChannelDifference(box.grab().toImage(), note.grab().toImage()), 1);
    EXPECT_FALSE(box.hasEditor()) << "painting makes no editor";
  }

  kit::NoteBox box(page_);
  box.setObjectName(QStringLiteral("a_note"));
  box.setFixedSize(320, 70);
  box.setPlainText(QString());
  box.show();
  settle();
  EXPECT_FALSE(box.hasEditor()) << "an empty text is no use of the box";
  QSignalSpy changed(&box, &kit::NoteBox::textChanged);
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(40, 20));
  settle();
  ASSERT_TRUE(box.hasEditor());
  QPlainTextEdit* editor = box.editor();
  EXPECT_EQ(editor->objectName(), "a_note");
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->geometry(), box.rect());
  EXPECT_TRUE(editor->hasFocus());
  QTest::keyClicks(QApplication::focusWidget(), "ring twice");
  EXPECT_EQ(box.toPlainText(), "ring twice");
  EXPECT_EQ(changed.count(), 10);

  kit::NoteBox given(page_);
  given.setPlainText(QStringLiteral("gate 3"));
  ASSERT_TRUE(given.hasEditor());
  EXPECT_EQ(given.toPlainText(), "gate 3");
  EXPECT_EQ(given.editor()->textCursor().position(), 6) << "the cursor at the end";
}

// A field box paints the picture an empty field of its look keeps, and makes its field only when
// used; with no such picture it makes the field at once. Clicked, its field is named as the box,
// focused, and takes the typing; Enter in it is the box's.
TEST_F(KitTest, FieldBoxesPaintAsEmptyFieldsUntilUsed) {
  // As tall as a field is: a box takes a field's room. The mouse is away: a field under it keeps
  // the picture of that look.
  const QSize size(220, kit::Field().sizeHint().height());
  QTest::mouseMove(page_, QPoint(page_->width() - 2, page_->height() - 2));
  kit::FieldBox fresh(page_);
  fresh.setObjectName(QStringLiteral("a_price"));
  fresh.setPlaceholderText(QStringLiteral("No field of this look has painted"));
  fresh.setFixedSize(size);
  fresh.show();
  settle();
  EXPECT_TRUE(fresh.hasField()) << "no picture to paint: the field is made";
  EXPECT_EQ(fresh.field()->objectName(), "a_price");

  kit::Field field(page_);
  field.setObjectName(QStringLiteral("a_price"));
  field.setPlaceholderText(QStringLiteral("Customer price"));
  field.setFixedSize(size);
  field.show();
  settle();
  kit::FieldBox box(page_);
  box.setObjectName(QStringLiteral("a_price"));
  box.setPlaceholderText(QStringLiteral("Customer price"));
  box.setFixedSize(size);
  box.show();
  settle();
  ASSERT_FALSE(box.hasField()) << "the look is kept: no field until used";
  EXPECT_EQ(box.sizeHint(), field.sizeHint());
  EXPECT_EQ(box.accessibleName(), "Customer price");
  // As each shows on the page (a widget's own picture has its corners in its own palette).
  field.move(0, 0);
  box.move(0, size.height() + 10);
  settle();
  EXPECT_LE(testing::largestChannelDifference(page_->grab(box.geometry()).toImage(),
                                             page_->grab(field.geometry()).toImage()),
            1);

  QSignalSpy entered(&box, &kit::FieldBox::returnPressed);
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(30, 20));
  settle();
  ASSERT_TRUE(box.hasField());
  QLineEdit* made = box.field();
  EXPECT_EQ(made->objectName(), "a_price");
  EXPECT_EQ(made->accessibleName(), "Customer price");
  EXPECT_EQ(made->geometry(), box.rect());
  EXPECT_TRUE(made->hasFocus());
  QTest::keyClicks(QApplication::focusWidget(), "4.5");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(box.text(), "4.5");
  EXPECT_EQ(entered.count(), 1);
}

// An empty field paints from its kept picture as a line edit paints, and as one once typed in;
// a change of placeholder, size or focus is painted anew.
TEST_F(KitTest, FieldsPaintAsLineEditsDo) {
  kit::Field field(page_);
  QLineEdit plain(page_);
  const auto difference = [&] {
    return testing::largestChannelDifference(field.grab().toImage(), plain.grab().toImage());
  };
  const struct {
    const char* name;
    std::function<void(QLineEdit&)> set;
  } steps[] = {
      {"a Khmer placeholder", [](QLineEdit& e) {
         e.setPlaceholderText(QStringLiteral("តម្លៃរបស់អ្នកបើកបរ"));
         e.setFixedSize(220, 44);
       }},
      {"painted again from its picture", [](QLineEdit&) {}},
      {"another placeholder", [](QLineEdit& e) { e.setPlaceholderText(QStringLiteral("Customer's price")); }},
      {"wider", [](QLineEdit& e) { e.setFixedSize(300, 44); }},
      {"typed in", [](QLineEdit& e) { e.setText(QStringLiteral("4.50")); }},
      {"emptied", [](QLineEdit& e) { e.clear(); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.set(field);
    step.set(plain);
    field.show();
    plain.show();
    settle();
    EXPECT_LE(difference(), 2);
  }
  // A focused field shows its cursor as a line edit does.
  field.setFocus();
  settle();
  const QImage focused = field.grab().toImage();
  field.clearFocus();
  settle();
  EXPECT_NE(field.grab().toImage(), focused);
}

// A kit check box measures and paints as a plain one under the application's style, through its
// states, whatever boxes of the same text measured or painted before it.
TEST_F(KitTest, CheckBoxesMeasureAndPaintAsPlainOnesDo) {
  const QString khmer = QStringLiteral("មានអ្នកបើក");
  const struct {
    const char* name;
    std::function<void(QCheckBox&)> set;
  } steps[] = {
      {"a Khmer text", [&](QCheckBox& b) { b.setText(khmer); }},
      {"checked", [](QCheckBox& b) { b.setChecked(true); }},
      {"painted again from its picture", [](QCheckBox&) {}},
      {"another text", [](QCheckBox& b) { b.setText(QStringLiteral("Self-drive")); }},
      {"a larger font", [](QCheckBox& b) { b.setFont(theme::appFont(theme::kTitlePixels, QFont::Medium)); }},
      {"unchecked", [](QCheckBox& b) { b.setChecked(false); }},
      {"disabled", [](QCheckBox& b) { b.setEnabled(false); }},
  };
  for (int round = 0; round < 2; ++round) {
    kit::CheckBox kit(page_);
    QCheckBox plain(page_);
    for (const auto& step : steps) {
      SCOPED_TRACE(::testing::Message() << step.name << ", round " << round);
      step.set(kit);
      step.set(plain);
      kit.show();
      plain.show();
      settle();
      EXPECT_EQ(kit.sizeHint(), plain.sizeHint());
      EXPECT_EQ(kit.minimumSizeHint(), plain.minimumSizeHint());
      kit.resize(plain.sizeHint());
      plain.resize(plain.sizeHint());
      EXPECT_LE(testing::largestChannelDifference(kit.grab().toImage(), plain.grab().toImage()), 2);
    }
  }
  kit::CheckBox box(page_);
  box.setText(khmer);
  box.show();
  settle();
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
  EXPECT_TRUE(box.isChecked()) << "a click checks it";
}

// A card paints its box as a rounded rectangle with a hairline is drawn, at every size.
TEST_F(KitTest, CardsPaintARoundedBoxWithAHairline) {
  for (const QSize size : {QSize(300, 200), QSize(34, 34), QSize(35, 90), QSize(20, 60), QSize(640, 33)}) {
    SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height());
    QFrame card(page_);
    theme::makeCard(&card);
    card.setFixedSize(size);
    card.show();
    settle();
    const QColor under(236, 229, 218);
    QImage painted(size, QImage::Format_ARGB32_Premultiplied);
    painted.fill(under);
    card.render(&painted, QPoint(), QRegion(), QWidget::RenderFlags());
    QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(under);
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::color(theme::kCardBorder), 1));
    p.setBrush(theme::color(theme::kCard));
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), theme::kCardRadius - 0.5,
                      theme::kCardRadius - 0.5);
    p.end();
    EXPECT_LE(testing::largestChannelDifference(painted, drawn), 1);
  }
}

// A pressable card shows the style sheet's focus outline in the brand colour only while it has
// the focus.
TEST_F(KitTest, APressableCardOutlinesItsFocus) {
  QFrame card(page_);
  theme::makeCard(&card);
  kit::makePressable(&card);
  card.setFixedSize(200, 80);
  card.show();
  settle();
  // The middle of the top edge, inside the outline's two pixels.
  const auto edge = [&] { return QColor(card.grab().toImage().pixel(100, 1)); };
  const QColor primary = theme::color(theme::kPrimary);
  const auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
  };
  EXPECT_FALSE(near(edge(), primary));
  card.setFocus();
  settle();
  ASSERT_TRUE(card.hasFocus());
  EXPECT_TRUE(near(edge(), primary)) << edge().name().toStdString();
}

// Shaped text painted from its kept picture shows what drawing its glyphs shows, wherever within
// a pixel it lands, in whichever colour and alignment, the first time and from the picture after.
TEST_F(KitTest, TextPicturesPaintAsGlyphsDo) {
  const QFont font = theme::appFont(theme::kBodyPixels);
  const QString khmer = QStringLiteral("ការកក់របស់អ្នកត្រូវបានរក្សាទុក ហើយអ្នកបើកបរនឹងមកដល់ឆាប់ៗ ក្រុមហ៊ុនស្រ្តី");
  const QString english = QStringLiteral("Your booking is kept and the driver comes soon.");
  const auto shaped = [&](const QString& text, int width) {
    const MeasureKey key{text, fontKey(font), Qt::LeftToRight << 24, page_->logicalDpiY(), 0, 0, {}, width};
    return shapedText(key, font, page_, LineRule::stacked);
  };
  struct Case {
    const char* name;
    std::shared_ptr<const ShapedText> text;
    QPointF origin;
    QPointF moved;  // the painter's translation
    QRgb colour;
    Qt::Alignment align;
  } cases[] = {
      {"Khmer, wrapped", shaped(khmer, 180), {4, 6}, {}, theme::kInk, Qt::AlignLeft},
      {"half a pixel over and down", shaped(khmer, 180), {4.5, 6.5}, {}, theme::kInk, Qt::AlignLeft},
      {"a quarter, in a painter moved", shaped(english, 150), {2.25, 1.75}, {10, 20}, theme::kPrimary, Qt::AlignLeft},
      {"right-aligned lines", shaped(english, 150), {3, 3}, {}, theme::kInkSecondary, Qt::AlignRight},
      {"centred lines, translucent", shaped(khmer, 160), {3, 3}, {}, qRgba(20, 40, 200, 128), Qt::AlignHCenter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto paint = [&](bool glyphs) {
      QImage image(240, 160, QImage::Format_ARGB32_Premultiplied);
      image.fill(QColor(250, 240, 230));
      QPainter p(&image);
      p.translate(c.moved);
      p.setPen(QColor::fromRgba(c.colour));
      if (!glyphs) {
        c.text->drawAt(p, c.origin, c.align);
        return image;
      }
      for (int i = 0; i < c.text->layout.lineCount(); ++i) {
        const QTextLine line = c.text->layout.lineAt(i);
        qreal x = 0;
        if (c.align & Qt::AlignRight) x = c.text->width - line.horizontalAdvance();
        if (c.align & Qt::AlignHCenter) x = (c.text->width - line.horizontalAdvance()) / 2;
        line.draw(&p, c.origin + QPointF(x, 0));
      }
      return image;
    };
    const QImage expected = paint(true);
    EXPECT_EQ(paint(false), expected) << "drawn into its picture";
    EXPECT_EQ(paint(false), expected) << "from its kept picture";
  }
}

}  // namespace
}  // namespace vora

namespace vora {
namespace {

// A text stack is as tall as its lines at its width, with the spacing only between lines that
// show; new lines are measured anew; readers get the lines as one text.
TEST_F(KitTest, TextStackWrapsItsLinesAndReadsAsOneText) {
  const QFont lead = theme::appFont(theme::kLeadPixels, QFont::Bold);
  const QFont body = theme::appFont(theme::kBodyPixels);
  const kit::TextStack::Line name{QStringLiteral("នំបញ្ចុក"), lead, theme::kInk};
  const kit::TextStack::Line story{QStringLiteral("នំបញ្ចុកសម្លការីសាច់មាន់ ជាមួយបន្លែស្រស់ និងស្លឹកជីពីផ្សារព្រឹក"),
                                   body, theme::kInkSecondary};
  const kit::TextStack::Line price{QStringLiteral("$2.50 · ៛10250"), body, theme::kInk};
  // Each line alone, at a width.
  auto alone = [](const kit::TextStack::Line& line, int width) {
    kit::TextStack one(4);
    one.setLines({line});
    return one.heightForWidth(width);
  };
  auto* stack = new kit::TextStack(4);
  page_->addItem(stack);
  stack->setLines({name, story, price});

  const int wide = stack->sizeHint().width();
  EXPECT_NEAR(wide, QFontMetrics(body).horizontalAdvance(story.text), 2) << "the widest line, unwrapped";
  EXPECT_EQ(stack->heightForWidth(wide), alone(name, wide) + 4 + alone(story, wide) + 4 + alone(price, wide));
  EXPECT_GT(alone(story, 120), alone(story, wide)) << "the description wraps";
  const int narrow = stack->heightForWidth(120);
  EXPECT_EQ(narrow, alone(name, 120) + 4 + alone(story, 120) + 4 + alone(price, 120));
  EXPECT_LE(stack->minimumSizeHint().width(), wide);

  // Without a description: no room for it, nor a second spacing.
  stack->setLines({name, {QString(), body, theme::kInkSecondary}, price});
  EXPECT_EQ(stack->heightForWidth(120), alone(name, 120) + 4 + alone(price, 120));
  EXPECT_EQ(stack->text(), name.text + QLatin1Char('\n') + price.text);

  settle();
  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(stack);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->role(), QAccessible::StaticText);
  EXPECT_EQ(reader->text(QAccessible::Name), name.text + QLatin1Char('\n') + price.text);
}

// An action card keeps its actions at the right edge, centred on its lines, and its lines beside
// them: as tall as the lines are at the width the actions leave. An action hidden leaves its room
// to the lines.
TEST_F(KitTest, AnActionCardKeepsItsLinesBesideItsActions) {
  const QFont body = theme::appFont(theme::kBodyPixels);
  const kit::TextStack::Line name{QStringLiteral("នំបញ្ចុក"), theme::appFont(theme::kLeadPixels, QFont::Bold),
                                  theme::kInk};
  frame_->resize(520, 720);
  const QMargins margins(18, 14, 14, 14);
  auto* card = new kit::ActionCard(margins, 4);
  auto* add = new kit::Button(card);
  add->setText(QStringLiteral("Add"));
  card->addAction(add);
  card->setLines({name});
  page_->addItem(card);
  settle();

  // The hairline takes a pixel on each side; the lines and the action are 12 pixels apart.
  const int inner = card->width() - 2 - margins.left() - margins.right();
  const int beside = inner - add->width() - 12;
  // A story that fits on one line across the card, but not beside the action.
  QString words;
  while (QFontMetrics(body).horizontalAdvance(words) <= beside + 8) words += QStringLiteral("rice ");
  const kit::TextStack::Line story{words.trimmed(), body, theme::kInkSecondary};
  ASSERT_LT(QFontMetrics(body).horizontalAdvance(story.text), inner - 8);
  card->setLines({name, story});
  settle();
  const auto linesAt = [&](int width) {
    kit::TextStack alone(4);
    alone.setLines({name, story});
    return alone.heightForWidth(width);
  };
  ASSERT_GT(linesAt(beside), linesAt(inner)) << "the story wraps beside the action";

  EXPECT_EQ(add->geometry().right(), card->width() - 2 - margins.right());
  EXPECT_NEAR(add->geometry().center().y(), card->height() / 2, 1);
  EXPECT_EQ(card->height(), linesAt(beside) + 2 + margins.top() + margins.bottom());
  EXPECT_EQ(card->text(), name.text + QLatin1Char('\n') + story.text);

  add->hide();
  settle();
  EXPECT_EQ(card->height(), linesAt(inner) + 2 + margins.top() + margins.bottom());
}

// An action card paints as a card with its lines painted over it would on the page, whatever it
// showed before at that size; its corners show the page whatever lies under it.
TEST_F(KitTest, AnActionCardPaintsAsACardOfItsLines) {
  const QFont lead = theme::appFont(theme::kLeadPixels, QFont::Bold);
  const QFont body = theme::appFont(theme::kBodyPixels);
  const std::vector<std::vector<kit::TextStack::Line>> shown = {
      {{QStringLiteral("នំបញ្ចុកសម្លខ្មែរ"), lead, theme::kInk}, {QStringLiteral("ប្រហិតស្រស់ ត្រកួន"), body, theme::kInkSecondary}},
      {{QStringLiteral("Nom banh chok"), lead, theme::kInk}, {QStringLiteral("Fresh noodles"), body, theme::kInkSecondary}},
      {{QStringLiteral("Nom banh chok"), lead, theme::kInk}, {QStringLiteral("Fresh noodles"), body, theme::kInk}},
  };
  const QMargins margins(18, 14, 14, 14);
  kit::ActionCard card(margins, 4, page_);
  card.setFixedSize(360, 90);
  card.show();
  for (const auto& lines : shown) {
    SCOPED_TRACE(lines.front().text.toStdString() + " " + QString::number(lines.back().colour, 16).toStdString());
    card.setLines(lines);
    settle();
    QImage painted(card.size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::red);  // not what the card lies on
    card.render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);

    QWidget plain(page_);
    theme::makeCard(&plain);
    plain.setFixedSize(card.size());
    kit::TextStack text(4, &plain);
    text.setLines(lines);
    text.setGeometry(QRect(QPoint(1 + margins.left(), 1 + margins.top()),
                           QSize(card.width() - 2 - margins.left() - margins.right(), text.heightForWidth(300))));
    plain.show();
    settle();
    QImage drawn(card.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(theme::color(theme::kBackground));
    plain.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    // A card box blended onto the page rounds its antialiased edge a unit or two away from one
    // drawn on the page.
    EXPECT_LE(testing::largestChannelDifference(painted, drawn), 2);
  }
}

// The kit's own widgets skip the style sheet's polish: they paint as they do once the sheet has
// worked them out, and a sheet set above one still reaches it.
TEST_F(KitTest, WidgetsPolishedAloneLookAsTheSheetHasThem) {
  const QString text = QStringLiteral("បញ្ជាទិញ Order");
  struct Case {
    const char* name;
    std::function<QWidget*(QWidget*)> make;
  } cases[] = {
      {"filled button", [&](QWidget* p) {
         auto* b = new kit::Button(kit::Button::Look::filled, p);
         b->setText(text);
         return b;
       }},
      {"outlined button", [&](QWidget* p) {
         auto* b = new kit::Button(kit::Button::Look::outline, p);
         b->setText(text);
         return b;
       }},
      {"selected chip", [&](QWidget* p) {
         auto* c = new Chip(p);
         c->setText(text);
         c->setSelected(true);
         return c;
       }},
      {"faint paragraph", [&](QWidget* p) {
         auto* l = new Paragraph(p);
         l->setText(text);
         theme::makeFaint(l);
         return l;
       }},
      {"text stack", [&](QWidget* p) {
         auto* t = new kit::TextStack(4, p);
         t->setLines({{text, theme::appFont(theme::kLeadPixels, QFont::Bold), theme::kInk}});
         return t;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* widget = c.make(page_->itemParent());
    page_->addItem(widget);
    settle();
    const QImage alone = widget->grab().toImage();
    widget->style()->polish(widget);
    settle();
    EXPECT_EQ(widget->grab().toImage(), alone);
  }

  // A label made in a box that was shown before its sheet was set.
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  page_->addItem(box);
  settle();
  box->setStyleSheet(QStringLiteral("QLabel { color: rgb(255, 0, 0); }"));
  auto* inBox = new Paragraph(box);
  inBox->setText(QStringLiteral("Red"));
  column->addWidget(inBox);
  settle();
  const QImage painted = inBox->grab().toImage();
  bool red = false;
  for (int y = 0; y < painted.height() && !red; ++y) {
    for (int x = 0; x < painted.width() && !red; ++x) {
      const QColor px = painted.pixelColor(x, y);
      red = px.red() > 200 && px.green() < 80 && px.blue() < 80;
    }
  }
  EXPECT_TRUE(red);
}

// Chips that do not fit the width go on to another row at their own size; none is squeezed.
TEST_F(KitTest, ChoiceChipsWrapInsteadOfSqueezing) {
  auto* chips = new ChoiceChips({});
  for (int i = 0; i < 10; ++i) chips->add(QStringLiteral("chip_%1").arg(i))->setText(QStringLiteral("Choice number %1").arg(i));
  page_->addItem(chips);
  for (const int width : {1000, 420}) {
    SCOPED_TRACE(width);
    frame_->resize(width, 720);
    settle();
    std::set<int> rows;
    for (Chip* chip : chips->chips()) {
      EXPECT_EQ(chip->size(), chip->sizeHint());
      EXPECT_LE(chip->geometry().right(), chips->width());
      rows.insert(chip->y());
    }
    if (width == 420) {
      EXPECT_GE(rows.size(), 3u);
    }
    EXPECT_GE(chips->height(), chips->chips().back()->geometry().bottom());
  }
}

}  // namespace
}  // namespace vora
