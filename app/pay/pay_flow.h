// Every decision of the pay screen: one order id for the screen's whole life, the payment code
// built again after each choice, and the confirmation that records the payment.
//
//   start ──► loading ──(build wait, then build)──► ready | error
//               ▲                                      │
//               └── rail, tip, settled note, try again ┘
//
// The build waits a little first, so a burst of choices builds one code, for the last of them;
// a choice made while a build waits restarts the wait. The code is worked out on a worker thread
// while the wait runs and taken when it ends, if what it was made of is still what the order
// says: the wait then costs the screen nothing more. The note settles a while after its last
// keystroke. "I have paid":
//
//   asksTip? ──yes──► tip question ──(a tip now set)──► rebuilt: the user confirms again
//      │no                   │ no tip
//      ▼                     ▼
//   record(): posted (signed in) or not posted (signed out) ──► receipt ──► finish()
//            └─ the service refused it: ledgerFailed, the same order id on the next try
#pragma once

#include <QObject>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>

#include "app/pay/khqr.h"
#include "app/pay/qr_matrix.h"

namespace vora {

class VoraState;
struct PaymentRail;

// What the bank rails hand the code builder.
QrRail qrRailOf(const PaymentRail& rail);

// How long a build waits for further choices, and the note for further keystrokes.
struct PayTiming {
  std::chrono::milliseconds buildWait{280};
  std::chrono::milliseconds noteWait{450};
};

class PayFlow : public QObject {
  Q_OBJECT

 public:
  enum class Phase { loading, ready, error };
  // What the code side of the screen shows, in the order the conditions are checked.
  enum class Pane { emptyCart, loading, error, code };
  enum class Recorded {
    recorded,     // posted, or nothing to post while signed out: show the receipt
    notRecorded,  // the service refused the line: the screen says so, the user can retry
    unsent,       // the service could not be reached: nothing changes
  };
  using Timing = PayTiming;

  explicit PayFlow(VoraState& state, Timing timing = {}, QObject* parent = nullptr);

  // The first look at the state: makes the order id, takes the note, brings the ride match up
  // to date and builds the first code. Later calls do nothing.
  void start();
  bool started() const { return started_; }

  // Builds the code again after the wait.
  void rebuild();
  // A keystroke in the note field: the state has the text at once, the code waits for the note
  // to settle.
  void noteChanged(const std::string& text);
  void chooseRail(std::string_view id);
  // Builds again when the total changed since the last code was built (a fare agreed in a
  // room while the screen waits); nothing while a build is on its way.
  void follow();
  // Takes the price agreed under the booking's fare key as the booking's amount; a changed
  // amount gets a new code. Answers whether a price was agreed.
  bool takeAgreedFare();
  // The tip changed through the chooser.
  void tipChosen() { rebuild(); }

  Pane pane() const;
  Phase phase() const { return phase_; }
  const std::optional<PayPayload>& payload() const { return payload_; }
  // The payload's QR symbol; nothing for cash.
  const std::optional<QrMatrix>& matrix() const { return matrix_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::string& orderId() const { return orderId_; }
  const std::string& note() const { return note_; }
  // Rebuilds started, and codes actually built (the cash rail builds none).
  int generation() const { return generation_; }
  int codesBuilt() const { return codesBuilt_; }
  bool ledgerFailed() const { return ledgerFailed_; }
  bool noteSettling() const { return noteTimer_.isActive(); }

  // Whether "I have paid" asks for a tip first.
  bool asksTip() const;
  // The tip question closed, with "Add this tip" or not. True when a tip is now set: the code is
  // built again with it and the user confirms once more.
  bool tipAnswered(bool addTip);
  // Posts the order's ledger line while signed in (the same order id on every try).
  QCoro::Task<Recorded> record();
  // The receipt was seen: the purchase is over and the cart empty.
  void finish();

 signals:
  // The phase, the code or the ledger failure changed.
  void changed();

 private:
  // What a code is made of, and the code made of it.
  struct CodeOrder {
    std::string city;
    std::string note;
    std::string orderId;
    QrRail rail;
    std::string label;
    double totalUsd = 0;
    int64_t createdMs = 0;
    // The same code but for its creation time.
    bool sameCode(const CodeOrder& other) const;
  };
  struct Code {
    std::optional<PayPayload> payload;
    std::optional<QrMatrix> matrix;
    std::optional<std::string> error;
  };
  static Code makeCode(const CodeOrder& order);
  // The order for a code now, created at `createdMs`; nothing when no code is built (nothing to
  // pay, or cash).
  std::optional<CodeOrder> codeOrder(int64_t createdMs) const;
  void build();

  VoraState& state_;
  Timing timing_;
  bool started_ = false;
  Phase phase_ = Phase::loading;
  std::optional<PayPayload> payload_;
  std::optional<QrMatrix> matrix_;
  // The code being made ahead while the wait runs, and what it is made of.
  std::optional<CodeOrder> aheadOrder_;
  std::future<Code> ahead_;
  std::optional<std::string> error_;
  // The total, in cents, the last build was for.
  int64_t builtCents_ = 0;
  std::string orderId_;
  std::string note_;
  int generation_ = 0;
  int codesBuilt_ = 0;
  bool ledgerFailed_ = false;
  QTimer buildTimer_;
  QTimer noteTimer_;
};

}  // namespace vora
