// Readers' view of widgets that are not standard controls. A widget that acts as one button
// without being one (a tile, a row): its role is a button, its name is its accessible name or
// else the texts of its shown labels, the reader's press action reaches it as the Enter key
// would, and with the focus it is outlined in the primary colour (a rule of the theme's style
// sheet).
// A picture that only decorates: readers pass over it and what it holds.
#pragma once

class QWidget;

namespace vora::kit {

// Call from the widget's constructor; the widget handles Enter in keyPressEvent.
void makePressable(QWidget* widget);
// Call from the picture's constructor.
void hideFromReaders(QWidget* widget);

}  // namespace vora::kit
