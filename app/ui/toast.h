// A short notice at the bottom of the window that goes away by itself.
#pragma once

#include <QString>

class QWidget;

namespace vora {

// Shows `text` near the bottom of the window `near` sits in for a few seconds, replacing a notice
// still showing there. The notice is named "toast".
void showToast(QWidget* near, const QString& text);

}  // namespace vora
